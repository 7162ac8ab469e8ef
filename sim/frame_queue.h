// A fixed ring of frames on their way to a master end, each due at a point in time (a delay
// fault holds frames back). Preallocated: queueing copies, but never allocates.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "master/ethercat_protocol.h"

namespace orvx::sim {

class FrameQueue {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FrameQueue(size_t capacity = 256);

  // Appends a copy of `frame` due at `due`. False (frame dropped, as a full receive ring drops
  // it) when the queue is full or the frame is empty or longer than 1518 bytes.
  bool push(const uint8_t* frame, size_t length, Clock::time_point due);
  // The oldest frame, if it is due at `now`: copies at most `capacity` bytes, returns the full
  // length. 0 when the queue is empty or the oldest frame is not due yet.
  size_t pop(uint8_t* out, size_t capacity, Clock::time_point now);
  // When the oldest frame is due; Clock::time_point::max() when empty.
  Clock::time_point nextDue() const;
  size_t size() const { return count_; }
  uint64_t overflows() const { return overflows_; }

 private:
  struct Slot {
    std::array<uint8_t, ecat::kMaxFrameSize> bytes;
    size_t length;
    Clock::time_point due;
  };
  std::vector<Slot> slots_;
  size_t head_ = 0;
  size_t count_ = 0;
  uint64_t overflows_ = 0;
};

}  // namespace orvx::sim
