// Where one frame is in time on its way through the segment: it enters at the segment's clock
// time, every cable and every ESC it passes adds its delay, and the moment it enters each port of
// each slave is kept until the next frame, so that the ESCs which saw a write to 0x0900 can latch
// their other ports once the frame has come back through them. Preallocated per slave; nothing
// on the frame path allocates.
//
// The delays a slave's config gives (segment_config.h), and where they apply:
//   cable  the cable into the slave's port 0, the same time in both directions (out into port
//          0, and back from it to the parent's port).
//   fwd    every pass through the ESC from the port a frame enters to the next open port, on
//          the way out (port 0 -> 3/1/2) as on the way back (port 1/2/3 -> next port -> 0).
//   proc   added to fwd on a pass through the processing unit, which only a frame from port 0
//          takes: the way out, or the turn at the end of a line (port 0 -> unit -> closed ports
//          -> port 0, fwd + proc once). The way back never passes the unit.
// A receive-time latch (0x0900-0x090C) takes the moment the frame enters that port.
//
// So a frame takes fwd + proc out through a slave and fwd back. A master that halves the round
// trip behind a slave (port 1 time - port 0 time, less the same of the next slave) gets the
// one-way time (Segment::trueDelay, `dc SLAVE`) exactly only when out and back take the same:
// for a slave A and the slave B behind it, the estimate of the hop is off by
// (back through B - out through A) / 2 = (fwd_B - fwd_A - proc_A) / 2, and for a B at the end of
// a line by ((fwd_B + proc_B) - (fwd_A + proc_A)) / 2. Equal fwd and proc=0 everywhere give an
// exact measurement; with equal fwd and proc > 0, every hop into a slave that has more slaves
// behind it looks proc / 2 shorter than it is (a hop to the end of a line stays exact).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvx::sim {

class FrameTiming {
 public:
  // Room for `slaves` slaves; forgets everything.
  void resize(size_t slaves);
  // A new frame enters the segment at host time `hostNs`.
  void begin(uint64_t hostNs);
  void advance(uint64_t ns) { offsetNs_ += ns; }
  // Host time of the frame's current position.
  uint64_t now() const { return startNs_ + offsetNs_; }
  // Nanoseconds since the frame entered the segment.
  uint64_t elapsed() const { return offsetNs_; }
  // Host time `elapsed` nanoseconds after the frame entered.
  uint64_t hostTime(uint64_t elapsed) const { return startNs_ + elapsed; }

  // The frame enters `port` of `slave` now.
  void arrive(size_t slave, uint8_t port);
  // When the current frame entered that port (elapsed nanoseconds), if it did.
  std::optional<uint64_t> arrival(size_t slave, uint8_t port) const;

  // `slave` saw a write to 0x0900 in this frame.
  void requestLatch(size_t slave) { latches_.push_back(static_cast<uint32_t>(slave)); }
  const std::vector<uint32_t>& latchRequests() const { return latches_; }

 private:
  struct Stamp {
    uint64_t serial = 0;
    uint8_t ports = 0;
    std::array<uint64_t, 4> at{};
  };
  std::vector<Stamp> stamps_;
  std::vector<uint32_t> latches_;
  uint64_t serial_ = 0;
  uint64_t startNs_ = 0;
  uint64_t offsetNs_ = 0;
};

}  // namespace orvx::sim
