/*
 * Brings a segment to OP so the process-data benchmarks can cycle it. mapSegment points the
 * context at its own port, then opens the adapter, scans, maps group 0 into the image, waits for
 * SAFE-OP, derives the expected working counter, requests OP, runs warm-up cycles and checks OP.
 * After that, cycle sends group 0's frames and compares the returned working counter.
 * releaseSegment requests INIT and closes the port. cycle is only meaningful after mapSegment has
 * returned true.
 */
#include "mapped_segment.h"

#include <algorithm>
#include <cstdio>

#include "master/config_map.h"
#include "master/master_timing.h"
#include "master/process_data.h"
#include "master/scan.h"
#include "master/state.h"

namespace orvx::bench {
namespace {

constexpr uint32_t kCycleTimeout = 100000;
constexpr int kWarmUpCycles = 100;

bool failed(const char* who, const char* step) {
  std::fprintf(stderr, "%s: %s\n", who, step);
  return false;
}

}  // namespace

int MappedSegment::frames() const {
  // Counts at least one frame, even when the group reports zero segments.
  return std::max<int>(1, context->groups[0].segmentCount);
}

bool MappedSegment::cycle() {
  sendProcessData(*context, 0, false);
  return receiveProcessData(*context, 0, kCycleTimeout) >= expectedWkc;
}

bool mapSegment(const std::string& adapter, MappedSegment& m, const char* who) {
  m.context->port = m.port.get();
  if (openPort(*m.port, adapter.c_str(), false) != 1) return failed(who, "cannot open the adapter");
  if (configInit(*m.context, false) < 1) return failed(who, "no slaves");
  const int mapped = configMapGroup(*m.context, m.image.data(), m.image.size(), 0);
  if (mapped <= 0) return failed(who, "no process data mapped");
  m.imageBytes = static_cast<uint32_t>(mapped);
  if (stateCheck(*m.context, 0, ecat::al::kSafeOp, timeoutState) != ecat::al::kSafeOp) {
    return failed(who, "SAFE-OP not reached");
  }
  const GroupRecord& group = m.context->groups[0];
  // Expected outputs count twice and expected inputs once: for example, 3 output and 2 input
  // counts give 2*3+2 = 8.
  m.expectedWkc = 2 * group.expectedOutputWkc + group.expectedInputWkc;
  writeState(*m.context, 0, ecat::al::kOp);
  // These cycles run before the OP check, and their results are ignored.
  for (int i = 0; i < kWarmUpCycles; ++i) m.cycle();
  if (stateCheck(*m.context, 0, ecat::al::kOp, timeoutState) != ecat::al::kOp) {
    return failed(who, "OP not reached");
  }
  return true;
}

void releaseSegment(MappedSegment& m) {
  writeState(*m.context, 0, ecat::al::kInit);
  closePort(*m.port);
}

}  // namespace orvx::bench
