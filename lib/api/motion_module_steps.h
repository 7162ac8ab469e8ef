// The tick's work on one motion module axis: its AxisState from the module's status, the
// follow-up of pending counter loads and alarm resets, the start handshake, stop and quick stop
// requests and software homing (modes 17 and 18).
//
// Threads: the tick, with libraryLock held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/library.h"
#include "api/motion_module_block.h"

namespace orvx {

// One axis of one module, as a tick step sees it.
struct ModuleAxis {
  Library& library;
  uint16_t device;
  MotionModuleState& module;
  size_t axis;
  ModuleAxisBlock block;

  uint8_t bit() const { return static_cast<uint8_t>(1u << axis); }
  AxisState& state() { return module.axisState[axis]; }
  HomingRecord& homing() { return module.homing[axis]; }
  ModuleAxisSequence& sequence() { return module.sequence[axis]; }
  uint16_t cycleMs() const;
};

// One cycle of the axis's sequencing.
void stepModuleAxis(ModuleAxis& axis);

// One cycle of software homing of an axis whose homing bit is set.
void stepModuleHoming(ModuleAxis& axis);

// A stop or quick stop cuts the axis's homing short: the homing bit and step go back to 0, and
// the module's settings the search had switched off are put back.
void abandonModuleHoming(ModuleAxis& axis);

}  // namespace orvx
