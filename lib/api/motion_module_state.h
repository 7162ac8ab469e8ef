// The library's motion part: the per-module state of the motion modules (QM-7203, QM-7206).
//
// PLACEHOLDER: the motion work item replaces these records with the full layout the motion and
// axis-sequencing code needs. Until then a module's record carries only the two bytes that the
// cycle tick and the supervision thread already consult, so that initialisation can create one
// zero-filled record per module and the code paths that test them exist.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "api/library_parts.h"

namespace orvx {

struct MotionModuleState {
  // Set while a load-default sequence runs on the module; the tick then runs its step.
  uint8_t loadDefaultBusy = 0;
  // Set once that sequence has asked for OP again; until then the supervision leaves the
  // module below OP alone.
  uint8_t loadDefaultOpRequested = 0;
};

// Numbered by ORVX_Init in device order; the records live from a successful ORVX_Init to
// ORVX_Close.
struct MotionState {
  uint16_t moduleCount = 0;
  std::array<uint16_t, kMaxDevices> moduleIndex{};  // per device; meaningful for motion modules
  std::unique_ptr<MotionModuleState[]> modules;     // moduleCount records, or none
  std::atomic<int32_t> loadDefaultActive{0};

  // The record of a device's module, or nullptr when there is none.
  MotionModuleState* moduleOf(size_t device) {
    if (device >= kMaxDevices || !modules || moduleIndex[device] >= moduleCount) return nullptr;
    return &modules[moduleIndex[device]];
  }
};

}  // namespace orvx
