// Faults the virtual segment shows on request: lost requests and lost replies, replies that come
// twice or late, foreign or broken frames towards the master and a cut cable. Their state lives
// here in one place; the segment consults it for every frame and the control channel and tests
// change it through the segment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvx::sim {

enum class InjectKind : uint8_t {
  kForeign,  // a non-EtherCAT frame (another EtherType)
  kShort,    // EtherType 0x88A4 but cut off inside the EtherCAT header
  kGarbage,  // EtherCAT header and datagram whose lengths run far past the frame's end
};

// Picks the frames a fault acts on: the next N of those it counts, and/or every K-th.
struct FaultTrigger {
  uint32_t next = 0;     // frames still to take
  uint32_t every = 0;    // take every k-th frame counted; 0 = off
  uint64_t counted = 0;  // frames counted for `every`

  // Counts one frame. True when the fault takes it.
  bool claim();
  void off() { next = every = 0; }
};

struct FaultState {
  FaultTrigger dropRequests;      // lost on the way in, before any slave sees them
  FaultTrigger dropReplies;       // processed by the slaves, then lost on the way back
  FaultTrigger duplicateReplies;  // delivered twice
  FaultTrigger lateReplies;       // held back `lateUs`, overtaken by the frames after them
  uint32_t lateUs = 0;
  uint32_t delayUs = 0;   // hold every frame leaving the segment this long (order kept)
  int32_t cutAfter = -1;  // the link after slave k (1-based; 0 = the master's own cable) is
                          // cut; -1 = intact
};

// Builds the `sequence`-th injected frame of a burst of `kind` into `out` (at least 64 bytes).
// Returns its length.
size_t buildInjectedFrame(InjectKind kind, unsigned sequence, uint8_t* out, size_t capacity);

// A well-formed EtherCAT frame of one datagram from another station on the network, as another
// master (or a forger) would put it on the wire: any index, command, address and length, its
// data filled with one byte and the working counter set. Padded to the Ethernet minimum.
struct ForeignDatagram {
  uint8_t index = 0;
  uint8_t command = 0;
  uint32_t address = 0;  // ADP in the low word, ADO in the high word (a logical address)
  uint16_t length = 0;   // data bytes, up to 1486
  uint8_t fill = 0;
  uint16_t workingCounter = 0;
};
// Builds it into `out` (at least 1518 bytes); returns its length, 0 when it does not fit.
size_t buildForeignDatagram(const ForeignDatagram& datagram, uint8_t* out, size_t capacity);

}  // namespace orvx::sim
