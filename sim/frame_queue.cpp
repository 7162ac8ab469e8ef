/*
 * A fixed pool of frame slots released by due time, where a slot of length 0 is free. push copies
 * a frame into a free slot and stamps it with a rising sequence number. first() picks the earliest
 * due time and breaks ties by push order, so frames due together keep their order while an earlier
 * due time overtakes. pop and nextDue search the slots each time.
 */
#include "sim/frame_queue.h"

#include <algorithm>
#include <cstring>

namespace orvx::sim {

// At least one slot, even for capacity 0.
FrameQueue::FrameQueue(size_t capacity) : slots_(std::max<size_t>(capacity, 1)) {}

bool FrameQueue::push(const uint8_t* frame, size_t length, Clock::time_point due) {
  // A full queue, an empty frame and an oversized frame are all refused and counted in overflows_.
  if (count_ == slots_.size() || length == 0 || length > ecat::kMaxFrameSize) {
    ++overflows_;
    return false;
  }
  // A free slot always exists here, since count_ is below the slot count.
  Slot& slot =
      *std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.length == 0; });
  std::memcpy(slot.bytes.data(), frame, length);
  slot.length = length;
  slot.due = due;
  slot.sequence = pushed_++;
  ++count_;
  return true;
}

size_t FrameQueue::first() const {
  size_t best = slots_.size();
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (s.length == 0) continue;
    if (best == slots_.size() || s.due < slots_[best].due ||
        (s.due == slots_[best].due && s.sequence < slots_[best].sequence)) {
      best = i;
    }
  }
  return best;
}

size_t FrameQueue::pop(uint8_t* out, size_t capacity, Clock::time_point now) {
  if (count_ == 0) return 0;
  Slot& slot = slots_[first()];
  // When the earliest frame is not yet due, the return is 0, just as for an empty queue.
  if (slot.due > now) return 0;
  // Copies at most `capacity` bytes but returns the full length. With capacity 0 the due frame is
  // discarded uncopied.
  if (capacity > 0) std::memcpy(out, slot.bytes.data(), std::min(capacity, slot.length));
  const size_t length = slot.length;
  slot.length = 0;
  --count_;
  return length;
}

FrameQueue::Clock::time_point FrameQueue::nextDue() const {
  // With nothing queued the result is the largest time point.
  return count_ == 0 ? Clock::time_point::max() : slots_[first()].due;
}

}  // namespace orvx::sim
