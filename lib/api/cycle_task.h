// The cycle tick: every cyclePeriodMs on the periodic timer's thread it exchanges the process
// image with the slaves, watches the working counter and runs the per-device work.
//
// Threads: the tick holds libraryLock for its whole run and sets exchangeInProgress meanwhile;
// it waits for the lock asleep (the lock inherits priority, see CycleState). The timer is started
// and stopped from the caller's thread only.
#pragma once

#include <cstdint>

#include "api/library.h"

namespace orvx {

inline constexpr uint32_t kCycleReceiveTimeout = 2000;  // µs

// One tick (the timer's callback).
void cycleTick(Library& library);

// The working-counter watchdog of one tick: more than lowWkcTolerance short cycles in a row
// raise busFault, with faultEdge set in the raising tick only; one full cycle clears all three.
// Does nothing while a load-default sequence runs.
void watchWorkingCounter(Library& library);

// Counts, per channel of an absolute encoder module, cycles with state bit 3 set and cycles
// with state bit 2 clear (saturating). Channels whose block lies outside the inputs are skipped.
void updateAbsEncoderCheckCounts(Library& library, uint16_t device);

// Starts the cycle timer with `periodMs` (at least 1). Returns false when it could not start.
bool startCycleTimer(Library& library, uint16_t periodMs);
// Stops the cycle timer if one runs; no tick runs after the return.
void stopCycleTimer(Library& library);

}  // namespace orvx
