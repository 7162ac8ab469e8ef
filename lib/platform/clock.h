// Time services: a Clock tells monotonic microseconds and waits until a point on them. The
// master and the library take every timeout, retry pause and poll interval from the clock they
// are handed; the platform's system clock is the real one, tests hand in a virtual one.
#pragma once

#include <cstdint>

namespace orvx {

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds on a monotonic counter (arbitrary origin, never goes back). Safe from any thread.
  virtual uint64_t nowMicros() = 0;
  // Returns once nowMicros() has reached `micros` (at once when it already has).
  virtual void sleepUntil(uint64_t micros) = 0;
  // Waits at least `micros`.
  void sleepFor(uint32_t micros) { sleepUntil(nowMicros() + micros); }
};

// The operating system's monotonic clock. Its sleepUntil makes a coarse system sleep of the whole
// milliseconds when at least 1 ms is left, then spins on the counter to the exact point.
Clock& systemClock();

// The system clock's reading and wait, for code that has no clock handed to it.
uint64_t monotonicMicros();
void sleepMicroseconds(uint32_t microseconds);

// Number of coarse system sleeps the system clock has made in this process (for tests that pin
// when the system sleep is used).
uint64_t coarseSleepCount();

// Seconds and microseconds since 1970-01-01 UTC.
struct WallTime {
  uint32_t seconds;
  uint32_t microseconds;
};
// Reads the system wall clock.
WallTime currentTime();

// A deadline on a clock.
class DeadlineTimer {
 public:
  explicit DeadlineTimer(Clock& clock) : clock_(&clock) {}
  DeadlineTimer(Clock& clock, uint32_t microseconds) : clock_(&clock) { start(microseconds); }
  // Sets the deadline `microseconds` from now.
  void start(uint32_t microseconds) { deadline_ = clock_->nowMicros() + microseconds; }
  // True once the clock has reached the deadline.
  bool expired() const { return clock_->nowMicros() >= deadline_; }
  Clock& clock() const { return *clock_; }

 private:
  Clock* clock_;
  uint64_t deadline_ = 0;
};

// The same as free functions, as the master's wait loops read them.
inline void timerStart(DeadlineTimer& timer, uint32_t microseconds) {
  timer.start(microseconds);
}
inline bool timerExpired(const DeadlineTimer& timer) {
  return timer.expired();
}

}  // namespace orvx
