// orvx-sim: a virtual EtherCAT segment on raw network interfaces.
#include <cstdio>
#include <string>

#include "sim/daemon/daemon.h"
#include "sim/daemon/options.h"
#include "sim/segment_config.h"

// Parses the command line, prints the usage text on --help, loads the segment file, lets
// --fast-eeprom switch fast EEPROMs on over the file's setting, then runs the daemon and returns
// its exit code; bad arguments exit with 2, a segment file that fails to load with 1.
int main(int argc, char** argv) {
  orvx::sim::DaemonOptions options;
  std::string error;
  if (!orvx::sim::parseDaemonOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "orvx-sim: %s\nTry 'orvx-sim --help'.\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(orvx::sim::daemonUsage().c_str(), stdout);
    return 0;
  }
  orvx::sim::SegmentConfig config;
  if (!orvx::sim::loadSegmentConfig(options.config, config, error)) {
    std::fprintf(stderr, "orvx-sim: %s\n", error.c_str());
    return 1;
  }
  if (options.fastEeprom) config.fastEeprom = true;
  orvx::sim::Daemon daemon(options, config);
  return daemon.run();
}
