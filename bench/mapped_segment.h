// A segment taken to OP by the master alone (scan, mapping of group 0, SAFE-OP, OP), ready for
// process-data cycles: what the process-data benchmarks share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "master/master_context.h"
#include "master/port.h"

namespace orvx::bench {

struct MappedSegment {
  std::unique_ptr<NetPort> port = std::make_unique<NetPort>();
  std::unique_ptr<MasterContext> context = std::make_unique<MasterContext>();
  std::vector<uint8_t> image = std::vector<uint8_t>(64 * 1466);
  uint32_t imageBytes = 0;
  int expectedWkc = 0;

  int frames() const;
  // One cycle: the process-data frames out and back. True when every slave answered.
  bool cycle();
};

// Opens `adapter`, scans, maps group 0 and takes the segment to OP. False (saying on stderr
// which step failed, after `who`) when a step fails.
bool mapSegment(const std::string& adapter, MappedSegment& m, const char* who);
// Back to INIT and the adapter closed.
void releaseSegment(MappedSegment& m);

}  // namespace orvx::bench
