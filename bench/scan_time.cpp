// Time of a bus scan (configInit) for segments of 1, 10 and 100 slaves, next to the number of
// frames and datagrams it sends; in-process against the virtual segment, or over veth.
//
//   build/bench/scan_time                 in-process, 1, 10 and 100 slaves
//   sudo build/bench/scan_time orvx0 N    over veth against a running orvx-sim of N slaves
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "counting_link.h"
#include "master/master_context.h"
#include "master/port.h"
#include "master/scan.h"
#include "support/sim_link.h"

using namespace orvx;

namespace {

struct ScanResult {
  int slaves = 0;
  double milliseconds = 0;
  uint64_t frames = 0;
  uint64_t datagrams = 0;
};

ScanResult scanOnce(const std::string& adapter, bench::TrafficCount& count) {
  auto port = std::make_unique<NetPort>();
  auto context = std::make_unique<MasterContext>();
  context->port = port.get();
  ScanResult result;
  if (openPort(*port, adapter.c_str(), false) != 1) return result;
  count.reset();
  const auto start = std::chrono::steady_clock::now();
  result.slaves = configInit(*context, false);
  result.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  result.frames = count.frames;
  result.datagrams = count.datagrams;
  closePort(*port);
  return result;
}

// A segment file of `n` mailbox slaves of distinct identities (no twins to skip reading).
std::string segmentOf(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += "slave coe product=" + std::to_string(0x100 + i) + " name=s" + std::to_string(i) + "\n";
  }
  return text;
}

void print(const char* where, const ScanResult& r) {
  std::printf("%-10s %4d slaves  %9.1f ms  %7llu frames  %7llu datagrams  %6.1f us/datagram\n",
              where, r.slaves, r.milliseconds, static_cast<unsigned long long>(r.frames),
              static_cast<unsigned long long>(r.datagrams),
              r.datagrams ? 1000.0 * r.milliseconds / static_cast<double>(r.datagrams) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  bench::TrafficCount count;
  if (argc >= 2) {
    setLinkProvider(bench::countingProvider(pcapLinkProvider(), count));
    const ScanResult r = scanOnce(argv[1], count);
    if (r.slaves <= 0) {
      std::fprintf(stderr, "scan_time: no slaves on %s (root? segment up?)\n", argv[1]);
      return 1;
    }
    print("veth", r);
    return 0;
  }
  for (int n : {1, 10, 100}) {
    auto bus = testing::SimBus::fromText(segmentOf(n));
    setLinkProvider(bench::countingProvider(bus->provider(), count));
    print("in-process", scanOnce(testing::SimBus::kPrimaryName, count));
  }
  return 0;
}
