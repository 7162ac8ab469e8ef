// A scripted frame link for port tests: records what the master sends and hands back whatever
// the test queued, so frame bytes and reply order are under the test's control.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "master/frame_link.h"
#include "platform/clock.h"

namespace orvx::testing {

using Frame = std::vector<uint8_t>;

class FakeLink : public FrameLink {
 public:
  // Called for every sent frame; may queue replies with queueReply().
  std::function<void(const Frame&)> onSend;

  int send(const uint8_t* frame, size_t length) override {
    Frame copy(frame, frame + length);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back(copy);
    }
    if (failSends) return -1;
    if (onSend) onSend(copy);
    return 0;
  }

  int receive(uint8_t* buffer, size_t capacity) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (replies_.empty()) return 0;
    Frame frame = std::move(replies_.front());
    replies_.pop_front();
    std::copy_n(frame.begin(), std::min(frame.size(), capacity), buffer);
    return static_cast<int>(frame.size());
  }

  // Sleeps as a real link would until a frame might be there (on `clock` when the test hands
  // one in), and counts the waits.
  void awaitFrame(uint32_t maxMicros) override {
    waits.fetch_add(1);
    longestWait.store(std::max(longestWait.load(), maxMicros));
    if (clock != nullptr) {
      clock->sleepFor(maxMicros);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(maxMicros));
    }
  }

  void queueReply(Frame frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.push_back(std::move(frame));
  }

  std::vector<Frame> sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

  bool failSends = false;
  Clock* clock = nullptr;
  std::atomic<int> waits{0};
  std::atomic<uint32_t> longestWait{0};

 private:
  std::mutex mutex_;
  std::vector<Frame> sent_;
  std::deque<Frame> replies_;
};

// A reply to `request`: the same frame with every datagram's working counter set to `wkc` and,
// optionally, the first datagram's data replaced.
inline Frame replyTo(const Frame& request, uint16_t wkc, const Frame& firstData = {}) {
  Frame reply = request;
  size_t at = 16;
  bool first = true;
  while (at + 12 <= reply.size()) {
    const size_t length = (reply[at + 6] | reply[at + 7] << 8) & 0x7FF;
    const bool more = reply[at + 7] & 0x80;
    if (first) std::copy_n(firstData.begin(), std::min(firstData.size(), length), &reply[at + 10]);
    reply[at + 10 + length] = static_cast<uint8_t>(wkc);
    reply[at + 11 + length] = static_cast<uint8_t>(wkc >> 8);
    at += 12 + length;
    first = false;
    if (!more) break;
  }
  return reply;
}

}  // namespace orvx::testing
