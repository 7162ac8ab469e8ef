// One process-data cycle (sendProcessData + receiveProcessData) through the master over veth
// to orvx-sim, against the floor of the same pair: a bare AF_PACKET ping-pong measured in the
// same run. The image size is the segment's: run once per segment file.
//
//   sudo scripts/vsegment.sh up SEGMENT
//   sudo build/bench/process_data_roundtrip [orvx0 orvx0s] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "master/config_map.h"
#include "master/master_context.h"
#include "master/master_timing.h"
#include "master/port.h"
#include "master/process_data.h"
#include "master/scan.h"
#include "master/state.h"
#include "raw_pingpong.h"

using namespace orvx;

namespace {

constexpr size_t kImageCapacity = 64 * 1466;
constexpr uint32_t kCycleTimeout = 100000;

struct Mapped {
  std::unique_ptr<NetPort> port = std::make_unique<NetPort>();
  std::unique_ptr<MasterContext> context = std::make_unique<MasterContext>();
  std::vector<uint8_t> image = std::vector<uint8_t>(kImageCapacity);
  uint32_t imageBytes = 0;
  int expectedWkc = 0;
};

bool failed(const char* step) {
  std::fprintf(stderr, "process_data_roundtrip: %s\n", step);
  return false;
}

// Scans, maps group 0 and takes the segment to OP. False (saying where) when a step fails.
bool mapSegment(const std::string& interface, Mapped& m) {
  m.context->port = m.port.get();
  if (openPort(*m.port, interface.c_str(), false) != 1) return failed("cannot open the adapter");
  if (configInit(*m.context, false) < 1) return failed("no slaves");
  const int mapped = configMapGroup(*m.context, m.image.data(), m.image.size(), 0);
  if (mapped <= 0) return failed("no process data mapped");
  m.imageBytes = static_cast<uint32_t>(mapped);
  if (stateCheck(*m.context, 0, ecat::al::kSafeOp, timeoutState) != ecat::al::kSafeOp) {
    return failed("SAFE-OP not reached");
  }
  const GroupRecord& group = m.context->groups[0];
  m.expectedWkc = 2 * group.expectedOutputWkc + group.expectedInputWkc;
  writeState(*m.context, 0, ecat::al::kOp);
  for (int i = 0; i < 100; ++i) {
    sendProcessData(*m.context, 0, false);
    receiveProcessData(*m.context, 0, kCycleTimeout);
  }
  if (stateCheck(*m.context, 0, ecat::al::kOp, timeoutState) != ecat::al::kOp) {
    return failed("OP not reached");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string master = argc > 1 ? argv[1] : "orvx0";
  const std::string sim = argc > 2 ? argv[2] : "orvx0s";
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5000;
  Mapped m;
  if (!mapSegment(master, m)) return 1;
  std::vector<double> cycles;
  int shortCycles = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sendProcessData(*m.context, 0, false);
    const int wkc = receiveProcessData(*m.context, 0, kCycleTimeout);
    const auto end = std::chrono::steady_clock::now();
    if (wkc < m.expectedWkc) {
      ++shortCycles;
      continue;
    }
    cycles.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  writeState(*m.context, 0, ecat::al::kInit);
  closePort(*m.port);

  std::vector<double> floor = bench::rawPingPong(master, sim, rounds);
  if (cycles.empty() || floor.empty()) {
    std::fprintf(stderr, "process_data_roundtrip: no complete cycle or no floor\n");
    return 1;
  }
  const bench::Summary c = bench::summarize(cycles);
  const bench::Summary f = bench::summarize(floor);
  const int frames = std::max<int>(1, m.context->groups[0].segmentCount);
  std::printf(
      "image %6u bytes in %d frame(s): cycle median %.1f us, p99 %.1f us; AF_PACKET floor "
      "median %.1f us -> ratio %.2f (p99 %.2f), per frame %.2f; %d short cycles of %d\n",
      m.imageBytes, frames, c.median, c.p99, f.median, c.median / f.median, c.p99 / f.p99,
      c.median / frames / f.median, shortCycles, rounds);
  return 0;
}
