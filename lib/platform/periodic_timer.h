// A periodic timer that calls a callback on its own thread every whole number of milliseconds,
// on absolute deadlines so that the period does not drift. Timers are stopped by identifier.
#pragma once

#include <cstdint>
#include <functional>

namespace orvx {

// Starts a timer that calls `callback` every `periodMs` milliseconds (at least 1) on a thread of
// its own, at real-time priority where allowed. Returns its identifier (> 0), or 0 on failure.
// A late tick is not repeated: the next deadline is the next whole period after now.
uint32_t periodicTimerStart(uint32_t periodMs, std::function<void()> callback);

// Stops the timer and waits until its thread has ended, so no callback runs after the return
// (must not be called from the timer's own callback). Returns false for an unknown identifier.
bool periodicTimerStop(uint32_t timerId);

// Number of timers currently running in the process.
size_t periodicTimerCount();

}  // namespace orvx
