/*
 * Implements the platform clock on POSIX clocks: monotonic microseconds for timing and the
 * real-time clock for wall time. The system clock waits in two steps. A coarse nanosleep of the
 * whole milliseconds comes first, then a busy spin with the x86 pause hint up to the exact
 * microsecond. Each coarse sleep is counted for tests.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>

namespace orvx {
namespace {

std::atomic<uint64_t> coarseSleeps{0};

uint64_t readClockMicros(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  // Nanoseconds are truncated, so 2 s and 1 500 999 ns give 2 001 500 µs.
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void sleepWholeMilliseconds(uint64_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal may cut the sleep short; the spin that follows makes up for it.
  nanosleep(&remaining, nullptr);
  coarseSleeps.fetch_add(1, std::memory_order_relaxed);
}

class SystemClock final : public Clock {
 public:
  uint64_t nowMicros() override { return readClockMicros(CLOCK_MONOTONIC); }
  void sleepUntil(uint64_t micros) override {
    const uint64_t now = nowMicros();
    if (micros <= now) return;
    // For example, 2 700 µs left gives a 2 ms sleep and then about 700 µs of spin; under 1 000 µs
    // only the spin runs.
    if (micros - now >= 1000) sleepWholeMilliseconds((micros - now) / 1000);
    while (nowMicros() < micros) {
      __builtin_ia32_pause();
    }
  }
};

}  // namespace

Clock& systemClock() {
  // Never destroyed: threads that outlive main may still wait on it.
  static SystemClock* clock = new SystemClock();
  return *clock;
}

uint64_t monotonicMicros() {
  return systemClock().nowMicros();
}

void sleepMicroseconds(uint32_t microseconds) {
  systemClock().sleepFor(microseconds);
}

uint64_t coarseSleepCount() {
  return coarseSleeps.load(std::memory_order_relaxed);
}

WallTime currentTime() {
  const uint64_t micros = readClockMicros(CLOCK_REALTIME);
  // For example, a reading of 1 234 567 µs splits into 1 s and 234 567 µs.
  return WallTime{static_cast<uint32_t>(micros / 1000000u),
                  static_cast<uint32_t>(micros % 1000000u)};
}

}  // namespace orvx
