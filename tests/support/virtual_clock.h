// A clock that moves only when the test's own code makes it: every reading moves it on by a small
// step (the time a look at the clock takes, so that a loop that waits on readings comes to an
// end) and every sleep jumps straight to its end. Timeouts, repeats and polls of the master and
// the library then run as fast as the code runs, and the time they took can be checked exactly.
//
// Threads may share it; one thread's sleep then moves the time of all of them.
//
//   VirtualClock clock;
//   port.clock = &clock;
//   const uint64_t before = clock.peek();
//   ... mailboxReceive(context, 1, mailbox, 700000) ...
//   EXPECT_NEAR(clock.peek() - before, 700000, 2000);
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace orvx::testing {

class VirtualClock final : public Clock {
 public:
  static constexpr uint64_t kStart = 1000000000;  // far from 0, so no deadline wraps

  explicit VirtualClock(uint32_t readStep = 1) : step_(readStep) {}

  uint64_t nowMicros() override { return now_.fetch_add(step_, std::memory_order_relaxed) + step_; }
  void sleepUntil(uint64_t micros) override {
    sleeps_.fetch_add(1, std::memory_order_relaxed);
    uint64_t current = now_.load(std::memory_order_relaxed);
    while (current < micros && !now_.compare_exchange_weak(current, micros)) {
    }
  }

  // The time now, without moving it.
  uint64_t peek() const { return now_.load(std::memory_order_relaxed); }
  // Moves the time on, as if the test had waited.
  void advance(uint64_t micros) { now_.fetch_add(micros, std::memory_order_relaxed); }
  // Number of sleeps so far.
  uint64_t sleeps() const { return sleeps_.load(std::memory_order_relaxed); }

 private:
  const uint32_t step_;
  std::atomic<uint64_t> now_{kStart};
  std::atomic<uint64_t> sleeps_{0};
};

}  // namespace orvx::testing
