// Time services of the master: a monotonic microsecond counter, the wall clock, deadline timers
// and a microsecond sleep. All are safe to call from any thread.
#pragma once

#include <cstdint>

namespace orvx {

// Microseconds on a monotonic counter (arbitrary origin, never goes back).
uint64_t monotonicMicros();

// Seconds and microseconds since 1970-01-01 UTC.
struct WallTime {
  uint32_t seconds;
  uint32_t microseconds;
};
// Reads the system wall clock.
WallTime currentTime();

// A deadline on the monotonic counter.
struct DeadlineTimer {
  uint64_t deadline = 0;
};
// Sets the deadline `microseconds` from now.
void timerStart(DeadlineTimer& timer, uint32_t microseconds);
// True once the monotonic counter has reached the deadline.
bool timerExpired(const DeadlineTimer& timer);

// Waits at least `microseconds`: a coarse system sleep of microseconds / 1000 ms when that is at
// least 1 ms, then a spin on the monotonic counter to the exact deadline.
void sleepMicroseconds(uint32_t microseconds);

// Number of coarse system sleeps sleepMicroseconds has made in this process (for tests that pin
// when the system sleep is used).
uint64_t coarseSleepCount();

}  // namespace orvx
