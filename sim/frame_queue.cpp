#include "sim/frame_queue.h"

#include <algorithm>
#include <cstring>

namespace orvx::sim {

FrameQueue::FrameQueue(size_t capacity) : slots_(std::max<size_t>(capacity, 1)) {}

bool FrameQueue::push(const uint8_t* frame, size_t length, Clock::time_point due) {
  if (count_ == slots_.size() || length == 0 || length > ecat::kMaxFrameSize) {
    ++overflows_;
    return false;
  }
  Slot& slot = slots_[(head_ + count_) % slots_.size()];
  std::memcpy(slot.bytes.data(), frame, length);
  slot.length = length;
  slot.due = due;
  ++count_;
  return true;
}

size_t FrameQueue::pop(uint8_t* out, size_t capacity, Clock::time_point now) {
  if (count_ == 0) return 0;
  const Slot& slot = slots_[head_];
  if (slot.due > now) return 0;
  if (capacity > 0) std::memcpy(out, slot.bytes.data(), std::min(capacity, slot.length));
  head_ = (head_ + 1) % slots_.size();
  --count_;
  return slot.length;
}

FrameQueue::Clock::time_point FrameQueue::nextDue() const {
  return count_ == 0 ? Clock::time_point::max() : slots_[head_].due;
}

}  // namespace orvx::sim
