/*
 * Turns argv into DaemonOptions and builds the --help text. A table pairs each flag that takes a
 * value with a pointer to the string member it fills, so one lookup handles both "--name=value"
 * and "--name value". --help and --fast-eeprom are the only switches without a value.
 */
#include "sim/daemon/options.h"

#include <string_view>

#include "sim/control.h"

namespace orvx::sim {
namespace {

// The member pointer lets the parsing loop assign any of the string fields through one statement,
// options.*field.
struct Flag {
  std::string_view name;
  std::string DaemonOptions::*field;
};

constexpr Flag kFlags[] = {
    {"--config", &DaemonOptions::config},       {"--primary", &DaemonOptions::primary},
    {"--secondary", &DaemonOptions::secondary}, {"--control", &DaemonOptions::control},
    {"--pidfile", &DaemonOptions::pidFile},
};

const Flag* findFlag(std::string_view name) {
  for (const Flag& flag : kFlags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

}  // namespace

bool parseDaemonOptions(int argc, const char* const* argv, DaemonOptions& options,
                        std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Returns at once, so arguments after --help are never checked and the required-option checks
    // below are skipped.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return true;
    }
    if (arg == "--fast-eeprom") {
      options.fastEeprom = true;
      continue;
    }
    std::string_view value;
    const size_t eq = arg.find('=');
    // With no '=', eq is npos and substr(0, npos) is the whole argument. For example,
    // "--config=a.seg" looks up "--config" and takes "a.seg"; "--config a.seg" looks up "--config"
    // and takes the next argv entry.
    const Flag* flag = findFlag(arg.substr(0, eq));
    if (!flag) {
      error = "unknown argument '" + std::string(arg) + "'";
      return false;
    }
    if (eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as the value whatever it looks like, so "--control --pidfile"
      // sets control to "--pidfile".
      value = argv[++i];
    }
    // Catches "--config=" and a flag given as the last argument with nothing after it.
    if (value.empty()) {
      error = std::string(flag->name) + " needs a value";
      return false;
    }
    // A repeated flag overwrites the earlier value.
    options.*(flag->field) = std::string(value);
  }
  // Config is checked first, and primary only while no error is set, so only the first missing
  // option is reported.
  if (options.config.empty()) error = "--config FILE is required";
  if (options.primary.empty() && error.empty()) error = "--primary IFACE is required";
  return error.empty();
}

std::string daemonUsage() {
  return "Usage: orvx-sim --config FILE --primary IFACE [--secondary IFACE] [--control SOCKET]\n"
         "                [--pidfile FILE] [--fast-eeprom]\n"
         "\n"
         "Answers EtherCAT frames on a network interface as a segment of virtual slaves, as\n"
         "described in the segment file FILE. Runs until SIGTERM or SIGINT; prints\n"
         "\"orvx-sim ready\" once it listens.\n"
         "\n"
         "  --config FILE       segment file (slave lines, 'ring on')\n"
         "  --primary IFACE     interface where the master's primary port is attached\n"
         "  --secondary IFACE   interface of the master's redundant port (needs 'ring on')\n"
         "  --control SOCKET    UNIX socket for line commands (see below)\n"
         "  --pidfile FILE      write the daemon's pid here\n"
         "  --fast-eeprom       EEPROM commands take no wall time (for fast tests), unless a\n"
         "                      slave sets eeprom-us or eeprom-write-us; as 'eeprom-time fast'\n"
         "                      in the segment file\n"
         "\n"
         "Examples:\n"
         "  orvx-sim --config sim/segments/three.seg --primary orvx0s --control "
         "/run/orvx-sim.sock\n"
         "  echo 'drop next 3' | socat - UNIX-CONNECT:/run/orvx-sim.sock\n"
         "\n"
         "Control commands (one per line, one reply line each):\n" +
         Control::usage();
}

}  // namespace orvx::sim
