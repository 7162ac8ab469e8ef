// Moves, stops, homing and the axis readings: each function runs the checks in its order and
// hands the call to the motion module or the CiA 402 side.
#include "api/motion_api.h"

#include "api/drive_axis_actions.h"
#include "api/motion_module_actions.h"
#include "api/motion_module_block.h"
#include "api/return_codes.h"

namespace orvx {
namespace {

// With the family bits used in this file (module and drive, or drive alone), a target that passed
// its checks and is not a motion module is always a CiA 402 drive. That is why the other branches
// call the drive side.
bool isModule(const MotionTarget& target) {
  return target.family == MotionFamily::MotionModule;
}

// The acceleration and deceleration ramps count as zero arguments, as the velocity does.
bool anyZero(const MoveArguments& move) {
  return move.velocity == 0 || move.acceleration == 0 || move.deceleration == 0;
}

int16_t invalid() {
  return status(ReturnCode::InvalidArgument);
}

// zeroFirst decides whether a zero argument is reported before or after a bus fault. Absolute and
// relative moves pass false, so with both conditions present they return BusFault. A velocity move
// passes true and returns ZeroMotionArgument.
MotionCall moveCall(const MoveArguments& move, bool zeroFirst) {
  MotionCall call;
  call.zeroArgument = anyZero(move);
  call.zeroFirst = zeroFirst;
  return call;
}

// The module side gets the command word, and the drive side gets the relative flag. In both,
// position is the target or, when relative, the distance.
int16_t move(Library& library, uint32_t device, uint16_t axis, const MoveArguments& arguments,
             int32_t position, bool relative) {
  return withMotionTarget(library, device, axis, moveCall(arguments, false), [&](auto& target) {
    if (!isModule(target)) return driveMove(library, target, relative, arguments, position);
    const uint16_t command = relative ? kMoveRelative : kMoveAbsolute;
    return moduleMove(library, target, command, arguments, position);
  });
}

// A reading of a module axis's input block or of a CiA 402 axis's input image.
template <class Value, class FromModule, class FromDrive>
int16_t reading(Library& library, uint32_t device, uint16_t axis, Value* out, FromModule fromModule,
                FromDrive fromDrive) {
  // The null test runs before the lock and every check, so a null pointer gives InvalidArgument
  // even when the library is not initialised.
  if (out == nullptr) return invalid();
  MotionCall call;
  // Under UpTo3 a module reads exactly one axis. Axis 0 to 3 picks that axis, and any of them
  // picks the one axis of a kQm7203. Above 3 is refused. Drive targets test the axis against their
  // own count instead.
  call.axisRule = AxisRule::UpTo3;
  return withMotionTarget(library, device, axis, call, [&](const MotionTarget& target) {
    // The output is written only after all checks pass, so a failed call leaves the caller's value
    // as it was.
    if (isModule(target)) {
      *out = fromModule(moduleAxisBlock(library, target.device, target.firstAxis()));
    } else {
      *out = fromDrive(target.drive(library));
    }
    return status(ReturnCode::Ok);
  });
}

}  // namespace

// Any nonzero `on` turns the servo on.
int16_t mcSetAxisServoOn(Library& library, uint32_t device, uint16_t axis, uint8_t on) {
  return withMotionTarget(library, device, axis, MotionCall{}, [&](auto& target) {
    return isModule(target) ? moduleServo(library, target, on != 0)
                            : driveServo(library, target, on != 0);
  });
}

int16_t mcResetAxisError(Library& library, uint32_t device, uint16_t axis) {
  return withMotionTarget(library, device, axis, MotionCall{}, [&](auto& target) {
    return isModule(target) ? moduleResetError(library, target) : driveResetError(library, target);
  });
}

int16_t mcAxisMoveAbs(Library& library, uint32_t device, uint16_t axis, int32_t velocity,
                      uint32_t acceleration, uint32_t deceleration, int32_t position) {
  return move(library, device, axis, {velocity, acceleration, deceleration}, position, false);
}

int16_t mcAxisMoveRel(Library& library, uint32_t device, uint16_t axis, int32_t velocity,
                      uint32_t acceleration, uint32_t deceleration, int32_t distance) {
  return move(library, device, axis, {velocity, acceleration, deceleration}, distance, true);
}

int16_t mcAxisMoveVel(Library& library, uint32_t device, uint16_t axis, int32_t velocity,
                      uint32_t acceleration, uint32_t deceleration) {
  const MoveArguments arguments{velocity, acceleration, deceleration};
  return withMotionTarget(library, device, axis, moveCall(arguments, true), [&](auto& target) {
    return isModule(target) ? moduleMoveVelocity(library, target, arguments)
                            : driveMoveVelocity(library, target, arguments);
  });
}

// No bus-fault test and no zero test apply here, so a change to position 0 is accepted during a
// bus fault.
int16_t mcAxisChangePos(Library& library, uint32_t device, uint16_t axis, int32_t position) {
  MotionCall call;
  call.busFault = false;
  return withMotionTarget(library, device, axis, call, [&](auto& target) {
    return isModule(target) ? moduleChangePosition(library, target, position)
                            : driveChangePosition(library, target, position);
  });
}

int16_t mcAxisChangeVel(Library& library, uint32_t device, uint16_t axis, int32_t velocity) {
  MotionCall call;
  call.busFault = false;
  // Velocity 0 is refused. Because the bus-fault test is off, the zeroFirst order makes no
  // difference here.
  call.zeroArgument = velocity == 0;
  return withMotionTarget(library, device, axis, call, [&](auto& target) {
    return isModule(target) ? moduleChangeVelocity(library, target, velocity)
                            : driveChangeVelocity(library, target, velocity);
  });
}

int16_t mcAxisStop(Library& library, uint32_t device, uint16_t axis) {
  return withMotionTarget(library, device, axis, MotionCall{}, [&](auto& target) {
    return isModule(target) ? moduleStop(library, target) : driveStop(library, target);
  });
}

int16_t mcAxisQuickStop(Library& library, uint32_t device, uint16_t axis) {
  return withMotionTarget(library, device, axis, MotionCall{}, [&](auto& target) {
    return isModule(target) ? moduleQuickStop(library, target) : driveQuickStop(library, target);
  });
}

int16_t mcAxisHomeStart(Library& library, uint32_t device, uint16_t axis, uint16_t mode,
                        uint32_t searchSpeed, uint32_t creepSpeed, uint32_t acceleration,
                        uint32_t deceleration, int32_t offset, uint8_t loadEncoder, double ratio) {
  const HomeArguments home{mode,         searchSpeed, creepSpeed,  acceleration,
                           deceleration, offset,      loadEncoder, ratio};
  MotionCall call;
  call.zeroFirst = true;
  // The zero test covers the speeds and ramps only, so offset 0 and ratio 0 pass. It comes before
  // the bus-fault test. The mode itself is not checked here.
  call.zeroArgument = searchSpeed == 0 || creepSpeed == 0 || acceleration == 0 || deceleration == 0;
  return withMotionTarget(library, device, axis, call, [&](auto& target) {
    return isModule(target) ? moduleHome(library, target, home) : driveHome(library, target, home);
  });
}

int16_t mcResetAxisCounter(Library& library, uint32_t device, uint16_t axis, uint8_t resetPosition,
                           uint8_t resetEncoder) {
  return withMotionTarget(library, device, axis, MotionCall{}, [&](auto& target) {
    // The drive side ignores both reset flags.
    if (!isModule(target)) return driveResetCounter(library, target);
    return moduleResetCounter(library, target, resetPosition != 0, resetEncoder != 0);
  });
}

int16_t mcAxisMoveCia402Pv(Library& library, uint32_t device, uint16_t axis, int32_t velocity,
                           uint32_t acceleration, uint32_t deceleration) {
  MotionCall call;
  // Only the drive family is tried, so only a device with CiA 402 axes is accepted. Not
  // initialised is reported before the zero and bus-fault tests.
  call.families = kDriveFamily;
  call.initialisedFirst = true;
  return withMotionTarget(library, device, axis, call, [&](auto& target) {
    return driveProfileVelocity(library, target, velocity, acceleration, deceleration);
  });
}

int16_t mcAxisMoveCia402Pt(Library& library, uint32_t device, uint16_t axis, int16_t torque,
                           uint32_t slope) {
  MotionCall call;
  // Torque and slope are passed on as given, with no zero test.
  call.families = kDriveFamily;
  call.initialisedFirst = true;
  return withMotionTarget(library, device, axis, call, [&](auto& target) {
    return driveProfileTorque(library, target, torque, slope);
  });
}

int16_t mcGetAxisActualPos(Library& library, uint32_t device, uint16_t axis, int32_t* position) {
  return reading(
      library, device, axis, position, [](const ModuleAxisBlock& b) { return b.position(); },
      [](const DriveAxis& a) { return a.in.positionActual; });
}

int16_t mcGetAxisActualEnc(Library& library, uint32_t device, uint16_t axis, int32_t* encoder) {
  return reading(
      library, device, axis, encoder,
      [](const ModuleAxisBlock& b) { return b.inI32(module_in::kEncoder); },
      [](const DriveAxis& a) { return a.in.positionActual; });
}

int16_t mcGetAxisActualVel(Library& library, uint32_t device, uint16_t axis, int32_t* velocity) {
  return reading(
      library, device, axis, velocity,
      [](const ModuleAxisBlock& b) { return b.inI32(module_in::kVelocity); },
      [](const DriveAxis& a) { return a.in.velocityActual; });
}

int16_t mcGetAxisDi(Library& library, uint32_t device, uint16_t axis, uint16_t* di) {
  return reading(library, device, axis, di, moduleAxisDi, driveAxisDi);
}

int16_t mcGetAxisActualTor(Library& library, uint32_t device, uint16_t axis, int16_t* torque) {
  if (torque == nullptr) return invalid();
  MotionCall call;
  call.families = kDriveFamily;
  call.initialisedFirst = true;
  return withMotionTarget(library, device, axis, call, [&](auto& target) {
    const DriveKind kind = driveKindOf(library, target);
    // Position and Velocity drives are refused only after the checks pass, and *torque is then
    // left unchanged.
    if (kind == DriveKind::Position || kind == DriveKind::Velocity) {
      return status(ReturnCode::WrongDeviceKind);
    }
    *torque = target.drive(library).in.torqueActual;
    return status(ReturnCode::Ok);
  });
}

int16_t mcGetAxisState(Library& library, uint32_t device, uint16_t axis, uint8_t* state) {
  if (state == nullptr) return invalid();
  MotionCall call;
  // The state can be read during a bus fault. Exact refuses a module axis not below its count
  // (only axis 0 on a kQm7203) instead of falling back. A running load default is reported only
  // after the device checks.
  call.busFault = false;
  call.axisRule = AxisRule::Exact;
  call.loadDefault = MotionCall::LoadDefault::AfterDeviceChecks;
  return withMotionTarget(library, device, axis, call, [&](const MotionTarget& target) {
    // A module's state comes from its axisState table, at the one addressed axis. A drive's state
    // comes from its axis record.
    const AxisState value = isModule(target) ? target.module->axisState[target.firstAxis()]
                                             : target.drive(library).state;
    *state = static_cast<uint8_t>(value);
    return status(ReturnCode::Ok);
  });
}

}  // namespace orvx
