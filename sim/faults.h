// Faults the virtual segment shows on request: lost frames, late frames, foreign or broken
// frames towards the master and a cut cable. Their state lives here in one place; the segment
// consults it for every frame and the control channel and tests change it through the segment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvx::sim {

enum class InjectKind : uint8_t {
  kForeign,  // a non-EtherCAT frame (another EtherType)
  kShort,    // EtherType 0x88A4 but cut off inside the EtherCAT header
  kGarbage,  // EtherCAT header and datagram whose lengths run far past the frame's end
};

struct FaultState {
  uint32_t dropNext = 0;   // frames still to lose
  uint32_t dropEvery = 0;  // lose every k-th frame entering the segment; 0 = off
  uint32_t delayUs = 0;    // hold every frame leaving the segment this long
  int32_t cutAfter = -1;   // the link after slave k (1-based; 0 = the master's own cable) is
                           // cut; -1 = intact
  uint64_t entered = 0;    // frames counted for dropEvery

  // Counts one frame entering the segment. True when a drop fault claims it.
  bool claimDrop();
};

// Builds the `sequence`-th injected frame of a burst of `kind` into `out` (at least 64 bytes).
// Returns its length.
size_t buildInjectedFrame(InjectKind kind, unsigned sequence, uint8_t* out, size_t capacity);

}  // namespace orvx::sim
