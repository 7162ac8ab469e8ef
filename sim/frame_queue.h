// Frames on their way to a master end, each due at a point in time: a delay fault holds every
// frame back, a late reply only itself. Frames leave in the order they are due (frames due at
// the same time in the order they came), so a late reply is overtaken by the frames after it.
// Preallocated: queueing copies, but never allocates.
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

  // Queues a copy of `frame` due at `due`. False (frame dropped, as a full receive ring drops
  // it) when the queue is full or the frame is empty or longer than 1518 bytes.
  bool push(const uint8_t* frame, size_t length, Clock::time_point due);
  // The frame due first, if it is due at `now`: copies at most `capacity` bytes, returns the
  // full length. 0 when the queue is empty or no frame is due yet.
  size_t pop(uint8_t* out, size_t capacity, Clock::time_point now);
  // When the next frame is due; Clock::time_point::max() when empty.
  Clock::time_point nextDue() const;
  size_t size() const { return count_; }
  uint64_t overflows() const { return overflows_; }

 private:
  struct Slot {
    std::array<uint8_t, ecat::kMaxFrameSize> bytes;
    size_t length = 0;  // 0: free
    Clock::time_point due;
    uint64_t sequence = 0;
  };
  // The used slot due first, or slots_.size() when empty.
  size_t first() const;

  std::vector<Slot> slots_;
  size_t count_ = 0;
  uint64_t pushed_ = 0;
  uint64_t overflows_ = 0;
};

}  // namespace orvx::sim
