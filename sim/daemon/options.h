// Command line of the orvx-sim daemon.
#pragma once

#include <string>

namespace orvx::sim {

struct DaemonOptions {
  std::string config;
  std::string primary;
  std::string secondary;    // empty: no secondary interface
  std::string control;      // empty: no control socket
  std::string pidFile;      // empty: no pid file
  bool fastEeprom = false;  // EEPROMs without timing keys take no wall time
  bool help = false;
};

// Parses argv. Returns false with `error` naming the argument that was wrong.
bool parseDaemonOptions(int argc, const char* const* argv, DaemonOptions& options,
                        std::string& error);

// The --help text, with examples and the control commands.
std::string daemonUsage();

}  // namespace orvx::sim
