#include "platform/periodic_timer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/thread.h"

namespace orvx {
namespace {

using Clock = std::chrono::steady_clock;

struct PeriodicTimer {
  uint32_t periodMs = 0;
  std::function<void()> callback;
  std::mutex lock;
  std::condition_variable wake;
  bool stopRequested = false;
  ThreadHandle thread;
};

std::mutex registryLock;
std::map<uint32_t, std::unique_ptr<PeriodicTimer>> timers;
uint32_t lastTimerId = 0;

constexpr size_t kTimerStackSize = 256 * 1024;

// Waits until `deadline` or a stop request; returns false when asked to stop.
bool waitForTick(PeriodicTimer& timer, Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(timer.lock);
  timer.wake.wait_until(lock, deadline, [&timer] { return timer.stopRequested; });
  return !timer.stopRequested;
}

// Ticks on absolute deadlines; a tick that comes late is not made up for, the next deadline is
// the first whole period after now, so a long stall never produces a burst of ticks.
void runTimer(PeriodicTimer& timer) {
  const auto period = std::chrono::milliseconds(timer.periodMs);
  auto next = Clock::now() + period;
  while (waitForTick(timer, next)) {
    timer.callback();
    const auto now = Clock::now();
    next += period;
    if (next <= now) next += ((now - next) / period + 1) * period;
  }
}

}  // namespace

uint32_t periodicTimerStart(uint32_t periodMs, std::function<void()> callback) {
  if (periodMs == 0 || !callback) return 0;
  auto timer = std::make_unique<PeriodicTimer>();
  timer->periodMs = periodMs;
  timer->callback = std::move(callback);
  PeriodicTimer* raw = timer.get();
  std::lock_guard<std::mutex> lock(registryLock);
  if (!startThread(raw->thread, kTimerStackSize, [raw] { runTimer(*raw); })) return 0;
  uint32_t id = ++lastTimerId;
  if (id == 0) id = ++lastTimerId;
  timers.emplace(id, std::move(timer));
  return id;
}

bool periodicTimerStop(uint32_t timerId) {
  std::unique_ptr<PeriodicTimer> timer;
  {
    std::lock_guard<std::mutex> lock(registryLock);
    auto found = timers.find(timerId);
    if (found == timers.end()) return false;
    timer = std::move(found->second);
    timers.erase(found);
  }
  {
    std::lock_guard<std::mutex> lock(timer->lock);
    timer->stopRequested = true;
  }
  timer->wake.notify_all();
  joinThread(timer->thread);
  return true;
}

size_t periodicTimerCount() {
  std::lock_guard<std::mutex> lock(registryLock);
  return timers.size();
}

}  // namespace orvx
