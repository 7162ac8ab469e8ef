// orvx-probe's work: list the adapters, open one, count the slaves, give each a station address
// and print what their controllers answer. It talks to the master directly, without the device
// layer, so it also works on segments the device library would not initialise.
#pragma once

#include <ostream>
#include <string>

namespace orvx::cli {

struct ProbeOptions {
  std::string adapter;  // name or number; empty: list the adapters only
  uint32_t timeoutUs = 20000;
};

// Runs the probe and writes its report to `out`. Returns the process exit status: 0 when slaves
// answered, 1 when the adapter failed or nobody answered.
int runProbe(const ProbeOptions& options, std::ostream& out);

}  // namespace orvx::cli
