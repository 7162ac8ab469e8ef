#include "platform/clock.h"

#include <time.h>

#include <atomic>

namespace orvx {
namespace {

std::atomic<uint64_t> coarseSleeps{0};

uint64_t readClockMicros(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void sleepWholeMilliseconds(uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal may cut the sleep short; the spin that follows makes up for it.
  nanosleep(&remaining, nullptr);
  coarseSleeps.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

uint64_t monotonicMicros() {
  return readClockMicros(CLOCK_MONOTONIC);
}

WallTime currentTime() {
  const uint64_t micros = readClockMicros(CLOCK_REALTIME);
  return WallTime{static_cast<uint32_t>(micros / 1000000u),
                  static_cast<uint32_t>(micros % 1000000u)};
}

void timerStart(DeadlineTimer& timer, uint32_t microseconds) {
  timer.deadline = monotonicMicros() + microseconds;
}

bool timerExpired(const DeadlineTimer& timer) {
  return monotonicMicros() >= timer.deadline;
}

void sleepMicroseconds(uint32_t microseconds) {
  DeadlineTimer timer;
  timerStart(timer, microseconds);
  if (microseconds >= 1000) sleepWholeMilliseconds(microseconds / 1000);
  while (!timerExpired(timer)) {
    __builtin_ia32_pause();
  }
}

uint64_t coarseSleepCount() {
  return coarseSleeps.load(std::memory_order_relaxed);
}

}  // namespace orvx
