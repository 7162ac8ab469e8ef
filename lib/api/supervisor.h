// The supervision thread: every 10 ms, while cyclic operation runs and the working counter is
// short (or the last pass found work), it reads all states and brings slaves back to OP:
// acknowledging errors, requesting OP from SAFE-OP, reconfiguring slaves that fell further back
// and giving lost slaves their address back. Otherwise it only drains stale error records.
//
// Threads: the loop runs on its own thread (named kSupervisorThreadName); start and stop are
// called from the caller's thread.
#pragma once

#include <cstdint>

#include "api/library.h"

namespace orvx {

inline constexpr size_t kSupervisorStackSize = 128000;
inline constexpr const char* kSupervisorThreadName = "orvx-supervisor";
// Longest wait for the thread to end, or for a pass to finish; a pass is cut short between
// slaves once a stop is requested, so only one slave's recovery can still be under way.
inline constexpr uint32_t kSupervisorStopLimitMs = 10000;

// Counters that live as long as the thread.
struct SupervisorCounters {
  uint8_t reconfigurations = 0;  // reconfigurations since the last full recovery
  uint8_t idle = 0;              // passes with an error waiting and nothing to recover
};

// One pass of the loop.
void supervisePass(Library& library, SupervisorCounters& counters);

// Starts the thread unless it is meant to run already (then the remembered result of the last
// start counts). A thread asked to stop earlier is joined first. Returns true when it runs.
bool ensureSupervisor(Library& library);

// Asks the thread to end and wakes it; does not wait.
void requestSupervisorStop(Library& library);

// Requests the stop and waits up to kSupervisorStopLimitMs for the thread to end, then joins
// it. Returns true when no supervision thread is left.
bool stopSupervisor(Library& library);

// Waits up to kSupervisorStopLimitMs until no pass is touching the bus. Returns true when none
// is (the thread may go on running passes that find nothing to do).
bool waitForSupervisorPass(Library& library);

}  // namespace orvx
