// Where one frame is in time on its way through the segment: it enters at the segment's clock
// time, every cable and every ESC it passes adds its delay, and the moment it enters each port of
// each slave is kept until the next frame, so that the ESCs which saw a write to 0x0900 can latch
// their other ports once the frame has come back through them. Preallocated per slave; nothing
// on the frame path allocates.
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
