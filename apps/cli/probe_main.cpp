// orvx-probe: a low-level look at an EtherCAT segment.
#include <cstring>
#include <iostream>

#include "segment_probe.h"

namespace {

void printUsage(std::ostream& out) {
  out << "Usage: orvx-probe [ADAPTER]\n"
         "Lists the network adapters; with ADAPTER (a number from the list or an interface\n"
         "name) counts the EtherCAT slaves on it, gives each a station address and prints what\n"
         "their controllers answer. Needs the right to capture raw frames (root).\n"
         "Example: orvx-probe orvx0\n";
}

}  // namespace

int main(int argc, char** argv) {
  orvx::cli::ProbeOptions options;
  // More than one argument is a usage error (exit 2). The usage goes to the error stream in that
  // case, but to standard output when --help or -h asks for it.
  if (argc > 2) {
    printUsage(std::cerr);
    return 2;
  }
  if (argc == 2) {
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
      printUsage(std::cout);
      return 0;
    }
    // Any other single argument, even one starting with '-', is taken as the adapter; runProbe
    // matches a number against the listed adapters.
    options.adapter = argv[1];
  }
  return orvx::cli::runProbe(options, std::cout);
}
