// The per-cycle work of the motion modules and CiA 402 drives, called by the cycle tick at the
// places named below while it holds libraryLock.
#pragma once

#include <cstdint>

namespace orvx {

struct Library;

// The load-default step of a motion module whose load-default sequence is running; called for
// every such module in every tick, before the operation checks.
void runLoadDefaultStep(Library& library, uint16_t device);

// Copies each CiA 402 axis's input block into its record before the per-device steps run.
void snapshotAxisInputs(Library& library);

// Per-axis status, start, stop, homing and fault handling of one motion module; nothing while
// its load-default sequence runs.
void runMotionModuleStep(Library& library, uint16_t device);

// The CiA 402 command state machine of each axis of one listed drive.
void runDriveAxisStep(Library& library, uint16_t device);

// Copies each CiA 402 axis's output image into the process data after the per-device steps (and
// when a motion function posts a move or stop).
void writeBackAxisOutputs(Library& library);

}  // namespace orvx
