/*
 * Carries out motion-module requests by writing each addressed axis's output block and recording
 * them in MotionModuleState. Every action walks target.axes with forEachAxis. It writes command
 * fields through ModuleAxisBlock, updates module->axisState, and sets the axis's bit in the
 * module->requests masks. Some actions vet every axis before writing any: allAtRest, allIn and
 * readiness. Others vet axis by axis and stop at the first failure: stopAxes, loadEncoder and
 * loadPosition. In those, axes handled before a failure keep their changes. start is the common
 * last step of every move: it sets the new state, the start bit and startPending.
 */
#include "api/motion_module_actions.h"

#include <cstdlib>

#include "api/motion_module_block.h"
#include "api/return_codes.h"

namespace orvx {
namespace {

// moduleHome accepts only these four mode numbers. The two limit modes run a homing search, and
// the other two load the counters at the current place.
constexpr uint16_t kHomeOnNegativeLimit = 17;
constexpr uint16_t kHomeOnPositiveLimit = 18;
constexpr uint16_t kHomeHere = 35;
constexpr uint16_t kHomeHereAlternative = 37;

uint8_t bitOf(size_t axis) {
  return static_cast<uint8_t>(1u << axis);
}

ModuleAxisBlock blockOf(Library& library, const MotionTarget& target, size_t axis) {
  return moduleAxisBlock(library, target.device, axis);
}

// Every addressed axis in one of the states before Homing (NotReady, Ready, Error, Stopping).
bool allAtRest(const MotionTarget& target) {
  bool rest = true;
  forEachAxis(target.axes, [&](size_t axis) {
    rest = rest && target.module->axisState[axis] <= AxisState::Stopping;
  });
  return rest;
}

// Passing the same state twice tests for that one state alone.
bool allIn(const MotionTarget& target, AxisState wanted, AxisState alternative) {
  bool all = true;
  forEachAxis(target.axes, [&](size_t axis) {
    const AxisState state = target.module->axisState[axis];
    all = all && (state == wanted || state == alternative);
  });
  return all;
}

// The checks before a move or homing, axis by axis, the first failure ending them.
int16_t readiness(Library& library, const MotionTarget& target) {
  // Nothing is written here, so a refusal leaves every axis as it was. Once result is set, the
  // remaining axes are skipped, since forEachAxis cannot break. Each axis is tested in this order:
  // Error, then busy, then servo not ready, then the blocked bit in status byte A.
  int16_t result = status(ReturnCode::Ok);
  forEachAxis(target.axes, [&](size_t axis) {
    if (result != 0) return;
    const ModuleAxisBlock block = blockOf(library, target, axis);
    if (target.module->axisState[axis] == AxisState::Error) {
      result = status(ReturnCode::AxisInError);
    } else if (block.busy()) {
      result = status(ReturnCode::AxisBusy);
    } else if (!block.servoReady()) {
      result = status(ReturnCode::AxisNotReady);
    } else if (block.inByte(module_in::kStatusA) & kStatusABlocked) {
      result = status(ReturnCode::AxisFault);
    }
  });
  return result;
}

void start(ModuleAxisBlock& block, MotionModuleState& module, size_t axis, AxisState state) {
  // The state is set before the start bit, so axisState already shows the move on the same call.
  module.axisState[axis] = state;
  block.setBits(module_out::kMotionControl, kStartBit);
  module.requests.startPending |= bitOf(axis);
}

int16_t loadEncoder(Library& library, const MotionTarget& target, int32_t value) {
  int16_t result = status(ReturnCode::Ok);
  forEachAxis(target.axes, [&](size_t axis) {
    if (result != 0) return;
    // An axis in Error ends the loop: axes before it are already loaded, and axes after it are
    // not.
    if (target.module->axisState[axis] == AxisState::Error) {
      result = status(ReturnCode::AxisInError);
      return;
    }
    ModuleAxisBlock block = blockOf(library, target, axis);
    block.putI32(module_out::kEncoderValue, value);
    block.setBits(module_out::kCounterControl, kLoadEncoder);
    target.module->requests.encoderLoad |= bitOf(axis);
  });
  return result;
}

// A busy axis keeps its count; the others are still loaded, and the busy one reported after.
int16_t loadPosition(Library& library, const MotionTarget& target, int32_t value) {
  // Example: axis 0 busy and axis 1 idle. Axis 1 is loaded, and the call returns AxisBusy. An
  // Error on any axis stops the loop and takes precedence over busy.
  int16_t result = status(ReturnCode::Ok);
  bool busy = false;
  forEachAxis(target.axes, [&](size_t axis) {
    if (result != 0) return;
    ModuleAxisBlock block = blockOf(library, target, axis);
    if (target.module->axisState[axis] == AxisState::Error) {
      result = status(ReturnCode::AxisInError);
    } else if (block.busy()) {
      busy = true;
    } else {
      block.putI32(module_out::kPositionValue, value);
      block.setBits(module_out::kCounterControl, kLoadPosition);
      target.module->requests.positionLoad |= bitOf(axis);
    }
  });
  if (result == 0 && busy) result = status(ReturnCode::AxisBusy);
  return result;
}

int32_t magnitude(int32_t value) {
  // Widens to 64 bits before taking the absolute value, so INT32_MIN does not overflow. Its
  // magnitude 2147483648 is capped to INT32_MAX.
  return static_cast<int32_t>(std::min<int64_t>(std::llabs(int64_t{value}), INT32_MAX));
}

void putRamps(ModuleAxisBlock& block, uint32_t acceleration, uint32_t deceleration) {
  block.putU16(module_out::kAcceleration, moduleRampField(acceleration));
  block.putU16(module_out::kDeceleration, moduleRampField(deceleration));
}

// Stop and quick stop, axis by axis: an axis in Error ends the loop, the ones before it stay
// stopped.
int16_t stopAxes(Library& library, const MotionTarget& target, bool quick) {
  int16_t result = status(ReturnCode::Ok);
  MotionModuleState& module = *target.module;
  forEachAxis(target.axes, [&](size_t axis) {
    if (result != 0) return;
    if (module.axisState[axis] == AxisState::Error) {
      result = status(ReturnCode::AxisInError);
      return;
    }
    ModuleAxisBlock block = blockOf(library, target, axis);
    // Both stop kinds set the stop request, cancel a pending start and mark the axis Stopping. A
    // quick stop sets the stop bit, while a normal stop only drops the start bit.
    module.requests.stop |= bitOf(axis);
    if (quick) {
      block.setBits(module_out::kMotionControl, kStopBit);
      module.requests.quickStop |= bitOf(axis);
    } else {
      block.clearBits(module_out::kMotionControl, kStartBit);
    }
    module.requests.startPending &= static_cast<uint8_t>(~bitOf(axis));
    module.axisState[axis] = AxisState::Stopping;
  });
  return result;
}

void fillHomingRecord(MotionModuleState& module, size_t axis, const HomeArguments& home) {
  HomingRecord& record = module.homing[axis];
  record.mode = static_cast<int16_t>(home.mode);
  // The negative-limit mode searches with direction 1, and the other accepted limit mode with -1.
  // step 0 starts the search from its first step.
  record.direction = home.mode == kHomeOnNegativeLimit ? 1 : -1;
  record.searchSpeed = home.searchSpeed;
  record.creepSpeed = home.creepSpeed;
  record.accelerationField = moduleRampField(home.acceleration);
  record.decelerationField = moduleRampField(home.deceleration);
  record.homeOffset = home.offset;
  record.loadEncoder = home.loadEncoder;
  record.ratio = home.ratio;
  record.step = 0;
  module.requests.homing |= bitOf(axis);
  module.axisState[axis] = AxisState::Homing;
}

}  // namespace

void resetModuleAxisError(Library& library, uint16_t device, MotionModuleState& module,
                          size_t axis) {
  ModuleAxisBlock block = moduleAxisBlock(library, device, axis);
  // An axis without a valid block is skipped silently, with no error returned.
  if (!block.valid()) return;
  // Start and stop are both cleared so that no motion resumes when the alarm clears. The new state
  // then follows servoReady: Ready if set, NotReady if not.
  block.clearBits(module_out::kMotionControl, kStartBit | kStopBit);
  block.setBits(module_out::kServoControl, kAlarmReset);
  module.requests.alarmReset |= bitOf(axis);
  module.axisState[axis] = block.servoReady() ? AxisState::Ready : AxisState::NotReady;
}

int16_t moduleServo(Library& library, const MotionTarget& target, bool on) {
  // Refused as a whole if any addressed axis is homing or moving. Turning the servo off does not
  // clear alarms.
  if (!allAtRest(target)) return status(ReturnCode::AxisBusy);
  forEachAxis(target.axes, [&](size_t axis) {
    ModuleAxisBlock block = blockOf(library, target, axis);
    if (on) {
      block.setBits(module_out::kServoControl, kServoOn);
    } else {
      block.clearBits(module_out::kServoControl, kServoOn);
    }
  });
  if (!on) return status(ReturnCode::Ok);
  forEachAxis(target.axes, [&](size_t axis) {
    // An axis with DI bit 0x08 set (named alarm) or in Error is reset after servo on. This reset
    // happens only when turning on.
    const bool alarm = moduleAxisDi(blockOf(library, target, axis)) & 0x08;
    if (alarm || target.module->axisState[axis] == AxisState::Error) {
      resetModuleAxisError(library, target.device, *target.module, axis);
    }
  });
  return status(ReturnCode::Ok);
}

int16_t moduleResetError(Library& library, const MotionTarget& target) {
  if (!allAtRest(target)) return status(ReturnCode::AxisBusy);
  forEachAxis(target.axes, [&](size_t axis) {
    resetModuleAxisError(library, target.device, *target.module, axis);
  });
  return status(ReturnCode::Ok);
}

int16_t moduleMove(Library& library, const MotionTarget& target, uint16_t command,
                   const MoveArguments& move, int32_t position) {
  if (int16_t failed = readiness(library, target); failed != 0) return failed;
  forEachAxis(target.axes, [&](size_t axis) {
    ModuleAxisBlock block = blockOf(library, target, axis);
    block.putU16(module_out::kMoveCommand, command);
    block.putI32(module_out::kVelocity, move.velocity);
    putRamps(block, move.acceleration, move.deceleration);
    block.putI32(module_out::kTargetPosition, position);
    start(block, *target.module, axis, AxisState::MovingPosition);
  });
  return status(ReturnCode::Ok);
}

int16_t moduleMoveVelocity(Library& library, const MotionTarget& target,
                           const MoveArguments& move) {
  // Only Ready or an existing velocity move may start one, so a running velocity move can be
  // retargeted. Any other state, including a position move, is reported as AxisInError.
  if (!allIn(target, AxisState::Ready, AxisState::MovingVelocity)) {
    return status(ReturnCode::AxisInError);
  }
  forEachAxis(target.axes, [&](size_t axis) {
    ModuleAxisBlock block = blockOf(library, target, axis);
    // A velocity move is an absolute move to a far target in the direction of the velocity's sign,
    // sent with the velocity's magnitude. Zero counts as negative here, but the checks refuse a
    // zero velocity.
    block.putI32(module_out::kTargetPosition, farTarget(block.position(), move.velocity > 0));
    block.putI32(module_out::kVelocity, magnitude(move.velocity));
    putRamps(block, move.acceleration, move.deceleration);
    block.putU16(module_out::kMoveCommand, kChangeFlag | kMoveAbsolute);
    start(block, *target.module, axis, AxisState::MovingVelocity);
  });
  return status(ReturnCode::Ok);
}

int16_t moduleChangePosition(Library& library, const MotionTarget& target, int32_t position) {
  // Only a position move can be changed. The new target is always sent as an absolute change, even
  // when the running move was relative.
  if (!allIn(target, AxisState::MovingPosition, AxisState::MovingPosition)) {
    return status(ReturnCode::AxisInError);
  }
  forEachAxis(target.axes, [&](size_t axis) {
    ModuleAxisBlock block = blockOf(library, target, axis);
    block.putI32(module_out::kTargetPosition, position);
    block.putU16(module_out::kMoveCommand, kChangeFlag | kMoveAbsolute);
    start(block, *target.module, axis, AxisState::MovingPosition);
  });
  return status(ReturnCode::Ok);
}

int16_t moduleChangeVelocity(Library& library, const MotionTarget& target, int32_t velocity) {
  if (!allIn(target, AxisState::MovingPosition, AxisState::MovingPosition)) {
    return status(ReturnCode::AxisInError);
  }
  forEachAxis(target.axes, [&](size_t axis) {
    ModuleAxisBlock block = blockOf(library, target, axis);
    block.putI32(module_out::kVelocity, magnitude(velocity));
    // Keeps the running move's command. Only a plain absolute or relative command gains the change
    // flag, and a command that already has it stays as it is.
    const uint16_t command = block.outU16(module_out::kMoveCommand);
    if (command == kMoveAbsolute || command == kMoveRelative) {
      block.putU16(module_out::kMoveCommand, static_cast<uint16_t>(kChangeFlag | command));
    }
    start(block, *target.module, axis, AxisState::MovingPosition);
  });
  return status(ReturnCode::Ok);
}

int16_t moduleStop(Library& library, const MotionTarget& target) {
  return stopAxes(library, target, false);
}

int16_t moduleQuickStop(Library& library, const MotionTarget& target) {
  return stopAxes(library, target, true);
}

int16_t moduleHome(Library& library, const MotionTarget& target, const HomeArguments& home) {
  const bool here = home.mode == kHomeHere || home.mode == kHomeHereAlternative;
  const bool search = home.mode == kHomeOnNegativeLimit || home.mode == kHomeOnPositiveLimit;
  // The mode is checked before readiness, so a wrong mode is reported even while an axis is busy.
  if (!here && !search) return status(ReturnCode::InvalidHomingMode);
  if (int16_t failed = readiness(library, target); failed != 0) return failed;
  if (search) {
    forEachAxis(target.axes, [&](size_t axis) { fillHomingRecord(*target.module, axis, home); });
    return status(ReturnCode::Ok);
  }
  // Loads the position counter with the offset first. If that fails, including the busy case where
  // other axes were loaded, no encoder is loaded on any axis.
  if (int16_t failed = loadPosition(library, target, home.offset); failed != 0) return failed;
  // With loadEncoder set, the encoder gets the offset scaled by ratio; without it, the encoder is
  // zeroed.
  const int32_t encoder = home.loadEncoder ? scaledOffset(home.offset, home.ratio) : 0;
  return loadEncoder(library, target, encoder);
}

int16_t moduleResetCounter(Library& library, const MotionTarget& target, bool position,
                           bool encoder) {
  if (!allAtRest(target)) return status(ReturnCode::AxisBusy);
  if (position) {
    if (int16_t failed = loadPosition(library, target, 0); failed != 0) return failed;
  }
  // With both flags clear, the call still requires every addressed axis at rest and then returns
  // Ok.
  return encoder ? loadEncoder(library, target, 0) : status(ReturnCode::Ok);
}

}  // namespace orvx
