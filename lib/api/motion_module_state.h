// The per-module state of a motion module (QM-7203, QM-7206).
//
// PLACEHOLDER: the motion work item replaces this record with the full layout the motion and
// axis-sequencing code needs. Until then it carries only the two bytes that the cycle tick and
// the supervision thread already consult, so that initialisation can allocate one zero-filled
// record per module and the code paths that test them exist.
#pragma once

#include <cstdint>

namespace orvx {

struct MotionModuleState {
  // Set while a load-default sequence runs on the module; the tick then runs its step.
  uint8_t loadDefaultBusy = 0;
  // Set once that sequence has asked for OP again; until then the supervision leaves the
  // module below OP alone.
  uint8_t loadDefaultOpRequested = 0;
};

}  // namespace orvx
