/*
 * Carries out the motion functions on a CiA 402 axis: each one checks the axis state it reads,
 * fills the axis's output image and posts an AxisCommand, which the tick's step functions then
 * work off from step 0. A state that does not fit gives the rejected status and posts nothing.
 * Moves, position changes and homing also set library.motion.moveTimeout, the cycle count some of
 * those steps wait against.
 */
#include "api/drive_axis_actions.h"

#include <algorithm>
#include <cstdlib>

#include "api/axis_steps.h"
#include "api/cia402.h"
#include "api/motion_module_block.h"
#include "api/return_codes.h"

namespace orvx {
namespace {

using namespace cia402;

// Replaces the profile deceleration during a quick stop: the largest positive 32-bit value, so the
// drive gets the steepest ramp the object can hold. The old value is kept in savedQuickStop for
// the steps to put back.
constexpr uint32_t kFastestDeceleration = 0x7FFFFFFF;
// A device with this vendor ID and product code homes on the spot with kHomeHereAlternative
// instead of kHomeHere (see driveResetCounter).
constexpr uint32_t kSpecialVendor = 0xAAAA;
constexpr uint32_t kSpecialProduct = 3;
constexpr uint32_t kHomeHere = 35;
constexpr uint32_t kHomeHereAlternative = 37;

int16_t rejected() {
  return status(ReturnCode::AxisStateRejected);
}

// The cycle period in ms, at least 1, so the divisions by it below never divide by zero.
uint64_t cycleMs(const Library& library) {
  return std::max<uint16_t>(library.cycle.periodMs.load(), 1);
}

uint32_t saturated32(uint64_t value) {
  return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
}

// Widened to 64 bits before llabs, so the most negative velocity, -2147483648, gives 2147483648
// instead of overflowing.
uint64_t speedOf(int32_t velocity) {
  return static_cast<uint64_t>(std::llabs(int64_t{velocity}));
}

// `a` × `scale` / `b` / cycle time, at least the shortest move timeout.
uint16_t timeoutOf(Library& library, uint64_t a, uint64_t scale, uint64_t b) {
  // A divisor b of 0 gives the longest timeout. Example: speed 10000, scale 100 and acceleration
  // 20000 at a 1 ms cycle give 10000 × 100 / 20000 / 1 = 50 cycles; at 2 ms, 25; any result under
  // kMinMoveTimeout becomes 10.
  const uint64_t cycles = b == 0 ? UINT16_MAX : a * scale / b / cycleMs(library);
  return static_cast<uint16_t>(std::clamp<uint64_t>(cycles, kMinMoveTimeout, UINT16_MAX));
}

void post(Library& library, DriveAxis& axis, AxisCommand command, bool sendNow) {
  // Starting step and stepCounter at 0 makes the tick begin the new command from its first step,
  // wherever the previous one had got to. With sendNow the outputs of all axes are copied out at
  // once, not only this axis's.
  axis.step = 0;
  axis.stepCounter = 0;
  axis.command = command;
  if (sendNow) writeBackAxisOutputs(library);
}

void setProfile(Library& library, DriveAxis& axis, const MoveArguments& move, int32_t target) {
  axis.out.targetPosition = target;
  axis.out.profileVelocity = static_cast<uint32_t>(move.velocity);
  axis.out.profileAcceleration = move.acceleration;
  axis.out.profileDeceleration = move.deceleration;
  axis.out.mode = kProfilePosition;
  // The new set-point bit stays low in the image sent now, so the bit the move steps raise later
  // is a fresh edge for the drive.
  axis.out.controlword &= static_cast<uint16_t>(~kNewSetPoint);
  const uint64_t speed = speedOf(move.velocity);
  // Example: speed 10000 and acceleration 20000 give 10000 × 1000 / 20000 = 500 ms, and a
  // moveTimeout of 50 cycles at 1 ms; a zero acceleration or deceleration gives a time of 0.
  axis.accelerationTime = move.acceleration ? saturated32(speed * 1000 / move.acceleration) : 0;
  axis.decelerationTime = move.deceleration ? saturated32(speed * 1000 / move.deceleration) : 0;
  library.motion.moveTimeout = timeoutOf(library, speed, 100, move.acceleration);
}

bool inVelocityOrTorqueMode(const DriveAxis& axis) {
  // Judged by the mode the drive reports, not by the mode written to it.
  return axis.in.modeDisplay == kProfileVelocity || axis.in.modeDisplay == kProfileTorque;
}

bool stoppable(AxisState state) {
  // Stopping, Error and NotReady are left out, so a stop while a stop runs is rejected.
  return state == AxisState::Ready || state == AxisState::Homing ||
         state == AxisState::MovingPosition || state == AxisState::MovingVelocity;
}

bool movingPositionOnly(const DriveAxis& axis) {
  // The one case in which a running move may be changed: a position move with the drive reporting
  // neither profile velocity nor profile torque.
  return axis.state == AxisState::MovingPosition && !inVelocityOrTorqueMode(axis);
}

}  // namespace

DriveKind driveKindOf(const Library& library, const MotionTarget& target) {
  return library.drives.kind[target.device];
}

int16_t driveServo(Library& library, const MotionTarget& target, bool on) {
  post(library, target.drive(library), on ? AxisCommand::ServoOn : AxisCommand::ServoOff, false);
  return status(ReturnCode::Ok);
}

int16_t driveResetError(Library& library, const MotionTarget& target) {
  DriveAxis& axis = target.drive(library);
  const uint16_t word = axis.in.statusword;
  // With no error code, fault or warning, only a homing error in homing mode is worth a post; it
  // starts at step 1, where stepResetError takes the drive out of homing mode and back. Otherwise
  // nothing is posted and Ok is still returned.
  if (axis.in.errorCode == 0 && !(word & kFault) && !(word & kWarning)) {
    // Nothing to reset but a homing error, which goes with leaving the homing mode.
    if ((word & kHomingError) && axis.in.modeDisplay == kHoming) {
      post(library, axis, AxisCommand::ResetError, false);
      axis.step = 1;
    }
    return status(ReturnCode::Ok);
  }
  // Step 0 of ResetError walks the drive out of its fault and then hands over to ServoOn.
  post(library, axis, AxisCommand::ResetError, false);
  return status(ReturnCode::Ok);
}

int16_t driveMove(Library& library, const MotionTarget& target, bool relative,
                  const MoveArguments& move, int32_t position) {
  DriveAxis& axis = target.drive(library);
  if (axis.state != AxisState::Ready) return rejected();
  // The relative target is added in 64 bits and then wrapped to 32: an actual 2147483000 plus 1000
  // gives 2147484000, which becomes -2147483296.
  const int64_t wanted = relative ? int64_t{axis.in.positionActual} + position : position;
  setProfile(library, axis, move, static_cast<int32_t>(static_cast<uint32_t>(wanted)));
  post(library, axis, AxisCommand::Move, true);
  return status(ReturnCode::Ok);
}

int16_t driveMoveVelocity(Library& library, const MotionTarget& target, const MoveArguments& move) {
  DriveAxis& axis = target.drive(library);
  // A velocity move may be posted again while one runs as a position-profile move, but not over a
  // profile velocity or torque run.
  const bool running = axis.state == AxisState::MovingVelocity && !inVelocityOrTorqueMode(axis);
  if (axis.state != AxisState::Ready && !running) return rejected();
  MoveArguments speed = move;
  // The drive gets the speed only, capped at INT32_MAX; the sign goes to farTarget as the
  // direction, and a velocity of 0 counts as negative.
  speed.velocity = static_cast<int32_t>(std::min<uint64_t>(speedOf(move.velocity), INT32_MAX));
  setProfile(library, axis, speed, farTarget(axis.in.positionActual, move.velocity > 0));
  post(library, axis, AxisCommand::MoveVelocity, true);
  return status(ReturnCode::Ok);
}

int16_t driveChangePosition(Library& library, const MotionTarget& target, int32_t position) {
  DriveAxis& axis = target.drive(library);
  if (!movingPositionOnly(axis)) return rejected();
  axis.out.targetPosition = position;
  // Enable operation alone drops the set-point bits, which stepChange raises again after its wait,
  // so the drive sees an edge.
  axis.out.controlword = kEnableOperation;
  // Half the acceleration time in cycles: 500 ms at a 1 ms cycle gives 250.
  library.motion.moveTimeout = timeoutOf(library, axis.accelerationTime, 1, 2);
  post(library, axis, AxisCommand::ChangePosition, true);
  return status(ReturnCode::Ok);
}

int16_t driveChangeVelocity(Library& library, const MotionTarget& target, int32_t velocity) {
  DriveAxis& axis = target.drive(library);
  if (!movingPositionOnly(axis)) return rejected();
  const auto profileVelocity = static_cast<uint32_t>(velocity);
  // An unchanged velocity posts nothing, so the running move is not restarted.
  if (profileVelocity == axis.out.profileVelocity) return status(ReturnCode::Ok);
  axis.out.profileVelocity = profileVelocity;
  axis.out.controlword = kEnableOperation;
  post(library, axis, AxisCommand::ChangeVelocity, true);
  return status(ReturnCode::Ok);
}

int16_t driveStop(Library& library, const MotionTarget& target) {
  DriveAxis& axis = target.drive(library);
  if (!stoppable(axis.state)) return rejected();
  axis.out.controlword = kEnableOperation;
  post(library, axis, AxisCommand::Stop, true);
  return status(ReturnCode::Ok);
}

int16_t driveQuickStop(Library& library, const MotionTarget& target) {
  DriveAxis& axis = target.drive(library);
  if (!stoppable(axis.state)) return rejected();
  if (axis.in.modeDisplay == kProfileTorque) {
    // The torque slope is scaled by 1000 / cycle ms, e.g. 500 at a 2 ms cycle becomes 250000,
    // saturated at UINT32_MAX; the replaced value is kept in savedQuickStop.
    axis.savedQuickStop = axis.out.torqueSlope;
    axis.out.torqueSlope = saturated32(uint64_t{axis.out.torqueSlope} * 1000 / cycleMs(library));
  } else {
    axis.savedQuickStop = axis.out.profileDeceleration;
    axis.out.profileDeceleration = kFastestDeceleration;
  }
  axis.out.controlword = kEnableOperation;
  post(library, axis, AxisCommand::QuickStop, true);
  return status(ReturnCode::Ok);
}

int16_t driveHome(Library& library, const MotionTarget& target, const HomeArguments& home) {
  DriveAxis& axis = target.drive(library);
  if (axis.state != AxisState::Ready) return rejected();
  // The axis number within its device, from which the homing steps pick this axis's objects, 0x800
  // apart.
  const uint16_t first = library.drives.firstAxis[target.device];
  axis.homing = {home.mode,
                 static_cast<int32_t>(home.searchSpeed),
                 static_cast<int32_t>(home.creepSpeed),
                 static_cast<int32_t>(home.acceleration),
                 home.offset,
                 static_cast<uint16_t>(target.driveAxis - first)};
  // Example: search speed 10000 and acceleration 20000 at 1 ms give 10000 × 1000 / 20000 = 500
  // cycles; zero acceleration gives the longest timeout.
  library.motion.moveTimeout = timeoutOf(library, home.searchSpeed, 1000, home.acceleration);
  post(library, axis, AxisCommand::Home, false);
  return status(ReturnCode::Ok);
}

int16_t driveResetCounter(Library& library, const MotionTarget& target) {
  const DeviceRecord& record = library.devices.records[target.device];
  const bool alternative =
      record.vendorId == kSpecialVendor && record.productCode == kSpecialProduct;
  HomeArguments home;
  home.mode = static_cast<uint16_t>(alternative ? kHomeHereAlternative : kHomeHere);
  // These speeds size the timeout (500 cycles at 1 ms), but for the on-the-spot methods the homing
  // steps write only the method and skip the other parameters.
  home.searchSpeed = 10000;
  home.creepSpeed = 1000;
  home.acceleration = 20000;
  home.deceleration = 20000;
  return driveHome(library, target, home);
}

int16_t driveProfileVelocity(Library& library, const MotionTarget& target, int32_t velocity,
                             uint32_t acceleration, uint32_t deceleration) {
  const DriveKind kind = driveKindOf(library, target);
  // Only the kinds mapped with the extra outputs carry a target velocity, so position-only drives
  // get WrongDeviceKind.
  if (kind == DriveKind::Position || kind == DriveKind::PositionTorqueActual) {
    return status(ReturnCode::WrongDeviceKind);
  }
  DriveAxis& axis = target.drive(library);
  // The command stays ProfileVelocity while the run lasts, so a call during it changes the
  // set-point instead of starting anew.
  const bool running =
      axis.state == AxisState::MovingVelocity && axis.command == AxisCommand::ProfileVelocity;
  if (axis.state != AxisState::Ready && !running) return rejected();
  axis.out.targetVelocity = velocity;
  axis.out.profileAcceleration = acceleration;
  axis.out.profileDeceleration = deceleration;
  axis.out.mode = kProfileVelocity;
  // While running only the new set-point bit is dropped and the rest of the controlword kept; from
  // Ready the word starts at enable operation.
  if (running) {
    axis.out.controlword &= static_cast<uint16_t>(~kNewSetPoint);
  } else {
    axis.out.controlword = kEnableOperation;
  }
  post(library, axis, AxisCommand::ProfileVelocity, true);
  return status(ReturnCode::Ok);
}

int16_t driveProfileTorque(Library& library, const MotionTarget& target, int16_t torque,
                           uint32_t slope) {
  // Only the Torque kind maps target torque and torque slope.
  if (driveKindOf(library, target) != DriveKind::Torque) return status(ReturnCode::WrongDeviceKind);
  DriveAxis& axis = target.drive(library);
  const bool running =
      axis.state == AxisState::MovingVelocity && axis.command == AxisCommand::ProfileTorque;
  if (axis.state != AxisState::Ready && !running) return rejected();
  axis.out.targetTorque = torque;
  axis.out.torqueSlope = slope;
  axis.out.mode = kProfileTorque;
  axis.out.controlword = kEnableOperation;
  post(library, axis, AxisCommand::ProfileTorque, true);
  return status(ReturnCode::Ok);
}

uint16_t driveAxisDi(const DriveAxis& axis) {
  const uint16_t word = axis.in.statusword;
  const uint16_t state = word & kStateBits;
  const bool enabled = state == kOperationEnabledState || state == kQuickStopActiveState;
  const bool moving = (word & kSetPointAcknowledge) && !(word & kTargetReached);
  // Bits 0 to 2 are the drive's low three digital inputs, 0x08 fault, 0x10 warning, 0x20 operation
  // enabled or quick stop active, 0x40 a set-point taken with the target not yet reached. Example:
  // inputs 0x05 and the fault bit give 0x0D.
  return static_cast<uint16_t>((axis.in.digitalInputs & 0x07) | ((word & kFault) ? 0x08 : 0) |
                               ((word & kWarning) ? 0x10 : 0) | (enabled ? 0x20 : 0) |
                               (moving ? 0x40 : 0));
}

}  // namespace orvx
