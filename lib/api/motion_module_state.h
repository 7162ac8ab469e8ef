// The library's motion part: the state of every motion module (QM-7203, QM-7206) and of every
// CiA 402 axis of the listed drives, which the motion functions post requests into and the cycle
// tick works off (see axis_steps.h).
//
// Threads: everything here except the two load-default flags the supervision thread reads is
// touched only while libraryLock is held (the caller's thread in a motion function, or the tick).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "api/drive_axis_state.h"
#include "api/library_parts.h"

namespace orvx {

inline constexpr size_t kModuleAxes = 4;

// What software homing of a motion module axis needs (modes 17 and 18).
struct HomingRecord {
  double ratio = 0;  // encoder counts per position count
  int32_t homeOffset = 0;
  uint32_t searchSpeed = 0;
  uint32_t creepSpeed = 0;
  uint16_t accelerationField = 0;  // acceleration / 128, as the module takes it
  uint16_t decelerationField = 0;
  int16_t mode = 0;            // 17 or 18
  int8_t direction = 0;        // +1 for mode 17, -1 for mode 18
  uint8_t savedLimitStop = 0;  // the module's settings the search switches off, put back after
  uint8_t savedHomeStop = 0;
  uint8_t loadEncoder = 0;
  uint8_t step = 0;
};

// The tick's own bookkeeping for one motion module axis.
struct ModuleAxisSequence {
  uint8_t handshake = 0;  // start handshake state 0 to 3
  uint16_t handshakeCycles = 0;
  uint16_t positionLoadCycles = 0;
  uint16_t homingCycles = 0;
  uint32_t homingSpeed = 0;  // present speed of the homing profile, counts/s
  uint32_t speedCarry = 0;   // thousandths of a count/s not yet added to it
  int32_t latchedPosition = 0;
  uint8_t diImage = 0;  // bit 0 negative limit, 1 positive limit, 3 alarm, 4 home, 5 servo ready
  uint8_t settingsOff = 0;  // bit 0 limit stop, bit 1 home stop: switched off by this homing run
};

// Bit a of each mask stands for axis a.
struct AxisRequests {
  uint8_t alarmReset = 0;
  uint8_t encoderLoad = 0;
  uint8_t positionLoad = 0;
  uint8_t startPending = 0;
  uint8_t stop = 0;
  uint8_t quickStop = 0;
  uint8_t homing = 0;
};

struct MotionModuleState {
  std::array<HomingRecord, kModuleAxes> homing{};
  std::array<AxisState, kModuleAxes> axisState{};
  AxisRequests requests;
  std::array<ModuleAxisSequence, kModuleAxes> sequence{};

  // The load-default sequence.
  uint16_t loadDefaultStatus = 0;
  uint8_t loadDefaultValue = 0;
  uint8_t loadDefaultStep = 0;
  uint8_t loadDefaultRetries = 0;
  uint32_t loadDefaultCycles = 0;
  uint16_t loadCounter = 0;  // the module's load counter before the triggered load
  // Set while a load-default sequence runs; the tick then runs its step.
  std::atomic<bool> loadDefaultBusy{false};
  // Set once that sequence has asked for OP again; until then the supervision leaves the
  // module below OP alone.
  std::atomic<bool> loadDefaultOpRequested{false};
};

// Numbered by ORVX_Init in device order; the module records live from a successful ORVX_Init to
// ORVX_Close, the axis records as long as the library.
struct MotionState {
  uint16_t moduleCount = 0;
  std::array<uint16_t, kMaxDevices> moduleIndex{};  // per device; meaningful for motion modules
  std::unique_ptr<MotionModuleState[]> modules;     // moduleCount records, or none
  std::atomic<int32_t> loadDefaultActive{0};
  std::array<DriveAxis, kMaxAxes> axes{};  // by global CiA 402 axis number
  uint16_t moveTimeout = kMinMoveTimeout;  // cycles; set by the last move, homing or change

  // The record of a device's module, or nullptr when there is none.
  MotionModuleState* moduleOf(size_t device) {
    if (device >= kMaxDevices || !modules || moduleIndex[device] >= moduleCount) return nullptr;
    return &modules[moduleIndex[device]];
  }
  // Everything back to the state before the first initialisation.
  void reset() {
    moduleCount = 0;
    moduleIndex.fill(0);
    modules.reset();
    loadDefaultActive.store(0);
    axes.fill(DriveAxis{});
    moveTimeout = kMinMoveTimeout;
  }
};

}  // namespace orvx
