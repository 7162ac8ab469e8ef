/*
 * Simulates one CiA 402 drive axis. take() gets each output image the master writes and compares
 * it with the one before to find controlword edges. It then runs the device state machine through
 * nextState and enter(), and hands the image to the handler of the current mode while operation is
 * enabled. run() advances AxisMotion in steps, starts buffered profile-position set-points, drives
 * homing and stops motion at limit switches. finishStops() ends a braking quick stop or fault
 * reaction once the axis stands, and inputs() builds the statusword and actual values from state,
 * mode, motion and switches.
 */
#include "sim/modules/cia402_axis.h"

#include <algorithm>
#include <cmath>

#include "sim/modules/bit_edges.h"

namespace orvx::sim {
namespace {

using namespace controlword;

// Quick stop option codes 1 and 5 brake with the profile deceleration, 0 coasts; 5 to 8 keep
// the drive in quick stop active.
constexpr int16_t kCoast = 0;
constexpr int16_t kSlowDown = 1;
constexpr int16_t kSlowDownAndStay = 5;
constexpr int16_t kFirstStaying = 5;
constexpr int16_t kLastStaying = 8;
// Velocity and torque count as reached within half a unit of the target.
constexpr double kReachedWindow = 0.5;

// Keeps only the low 32 bits, so an overflowing value wraps like a 32-bit counter: 2^31 becomes
// -2^31.
int32_t wrap32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The bit of a mode in the 0x6502 mask; an unknown mode gives 0, so take() never switches to it.
uint32_t modeBit(int8_t mode) {
  switch (mode) {
    case drive_mode::kProfilePosition:
      return 0x01;
    case drive_mode::kProfileVelocity:
      return 0x04;
    case drive_mode::kProfileTorque:
      return 0x08;
    case drive_mode::kHoming:
      return 0x20;
    default:
      return 0;
  }
}

bool staysInQuickStop(int16_t option) {
  return option >= kFirstStaying && option <= kLastStaying;
}

}  // namespace

void Cia402Axis::take(const DriveOut& out, const DriveSettings& settings) {
  // On the first image after construction or release(), previous equals out, so no bit counts as
  // rising and only levels act.
  const DriveOut previous = fresh_ ? out : last_;
  fresh_ = false;
  last_ = out;
  // last_ is already the new image here, so switchMode brakes with the deceleration just written;
  // an unsupported mode is ignored and mode_ stays.
  if (out.mode != mode_ && (settings.supportedModes & modeBit(out.mode))) switchMode(out.mode);
  const bool faultReset = risingBit(previous.controlword, out.controlword, kFaultReset);
  const DriveState next =
      nextState(state_, out.controlword, faultReset, staysInQuickStop(settings.quickStopOption));
  if (next != state_) enter(next, settings);
  // Mode handling follows the state change, so an image that enables operation also acts on its
  // mode bits.
  if (state_ == DriveState::kOperationEnabled) takeMode(previous, out, settings);
  finishStops(settings);
}

void Cia402Axis::release() {
  // Any other state goes to switch on disabled, which halts the motion; Fault keeps its error
  // code.
  if (state_ != DriveState::kFault && state_ != DriveState::kSwitchOnDisabled) {
    enter(DriveState::kSwitchOnDisabled, DriveSettings{});
  }
  fresh_ = true;
}

void Cia402Axis::powerOn() {
  Cia402Axis fresh;
  fresh.motion_ = motion_;
  fresh.motion_.halt();
  fresh.switches_ = switches_;
  fresh.warning_ = warning_;
  // Makes the reported position 0 where the axis stands: travel 1234.6 gives offset -1235, and
  // inputs() reports round(1234.6) - 1235 = 0.
  fresh.positionOffset_ = -std::llround(motion_.position());
  *this = fresh;
}

// What a state brings with it: without power the axis stops dead and forgets its move; a
// quick stop brakes on the ramp its option code names.
void Cia402Axis::enter(DriveState next, const DriveSettings& settings) {
  const DriveState from = state_;
  state_ = next;
  // Leaving Fault, through a fault reset, clears the error code and the following-error bit.
  if (from == DriveState::kFault) {
    errorCode_ = 0;
    followingError_ = false;
  }
  if (next == DriveState::kOperationEnabled) return;
  dropSetPoints();
  homing_.reset();
  if (next != DriveState::kQuickStopActive) {
    // A fault reaction keeps the braking ramp fault() set up; every other unpowered or switched-on
    // state stops dead.
    if (next != DriveState::kFaultReactionActive) motion_.halt();
    return;
  }
  const int16_t option = settings.quickStopOption;
  if (option == kCoast) {
    motion_.halt();
    return;
  }
  const bool profileRamp = option == kSlowDown || option == kSlowDownAndStay;
  // Options 1 and 5 use the profile deceleration the master wrote last; other non-zero options use
  // 0x6085.
  const double ramp = profileRamp ? last_.profileDeceleration : settings.quickStopDeceleration;
  motion_.runAt(0, ramp, ramp);
}

// Quick stops and fault reactions end once the axis stands.
void Cia402Axis::finishStops(const DriveSettings& settings) {
  // Only an exact standstill ends a stop; runAt braking to 0 is expected to reach it.
  if (motion_.velocity() != 0) return;
  if (state_ == DriveState::kFaultReactionActive) {
    motion_.halt();
    state_ = DriveState::kFault;
  }
  if (state_ == DriveState::kQuickStopActive && !staysInQuickStop(settings.quickStopOption)) {
    motion_.halt();
    state_ = DriveState::kSwitchOnDisabled;
  }
}

void Cia402Axis::dropSetPoints() {
  active_.reset();
  buffered_.reset();
  acknowledged_ = false;
}

void Cia402Axis::fault(uint16_t code, const DriveSettings& settings) {
  errorCode_ = code;
  dropSetPoints();
  homing_.reset();
  // Without power the drive goes straight to Fault; otherwise it brakes first in fault reaction
  // active.
  if (!powered(state_)) {
    motion_.halt();
    state_ = DriveState::kFault;
    return;
  }
  state_ = DriveState::kFaultReactionActive;
  motion_.runAt(0, settings.quickStopDeceleration, settings.quickStopDeceleration);
  // An axis already at rest passes through fault reaction active to Fault at once.
  finishStops(settings);
}

void Cia402Axis::followingError(const DriveSettings& settings) {
  // Sets statusword bit 13 until enter() leaves Fault.
  followingError_ = true;
  fault(kFollowingErrorCode, settings);
}

void Cia402Axis::takeMode(const DriveOut& previous, const DriveOut& out,
                          const DriveSettings& settings) {
  const bool halt = (out.controlword & kHalt) != 0;
  switch (mode_) {
    case drive_mode::kProfilePosition:
      return takeProfilePosition(previous, out);
    case drive_mode::kProfileVelocity: {
      // The sign of the target decides the direction, so a target towards an active limit switch
      // runs at 0; a target away from it is allowed.
      const double wanted = halt || blockedTowards(out.targetVelocity) ? 0 : out.targetVelocity;
      return motion_.runAt(wanted, out.profileAcceleration, out.profileDeceleration);
    }
    case drive_mode::kProfileTorque: {
      const double wanted = halt || blockedTowards(out.targetTorque) ? 0 : out.targetTorque;
      return motion_.applyTorque(wanted, out.torqueSlope);
    }
    case drive_mode::kHoming:
      return takeHoming(previous, out, settings);
    default:
      return;
  }
}

// A new mode starts from rest: what the old one was doing brakes away on the profile ramp.
void Cia402Axis::switchMode(int8_t mode) {
  mode_ = mode;
  dropSetPoints();
  homing_.reset();
  if (motion_.velocity() != 0) {
    motion_.runAt(0, last_.profileDeceleration, last_.profileDeceleration);
  } else {
    motion_.halt();
  }
}

void Cia402Axis::takeProfilePosition(const DriveOut& previous, const DriveOut& out) {
  const uint16_t before = previous.controlword;
  const uint16_t now = out.controlword;
  const bool halt = (now & kHalt) != 0;
  // Halt acts on its rising edge, or while a move is still in process; acknowledge then follows
  // bit 4 so a held new-set-point bit does not start a move after halt is released.
  if (halt && (risingBit(before, now, kHalt) || active_)) {
    dropSetPoints();
    acknowledged_ = (now & kNewSetPoint) != 0;
    motion_.runAt(0, out.profileAcceleration, out.profileDeceleration);
  }
  // Only a rising bit 4 while acknowledge is clear is taken; a set-point waiting in the buffer
  // keeps acknowledge set and so blocks a third.
  if (risingBit(before, now, kNewSetPoint) && !acknowledged_) {
    acknowledged_ = true;
    const double base = active_ ? active_->target : std::round(motion_.position());
    const double target = (now & kRelative)
                              ? base + out.targetPosition
                              : static_cast<double>(out.targetPosition - positionOffset_);
    // While halted the set-point is acknowledged but discarded.
    if (!halt) {
      accept({target, static_cast<double>(out.profileVelocity),
              static_cast<double>(out.profileAcceleration),
              static_cast<double>(out.profileDeceleration)},
             now);
    }
  }
  if (!(now & kNewSetPoint) && !buffered_) acknowledged_ = false;
}

void Cia402Axis::accept(const SetPoint& setPoint, uint16_t controlword) {
  // With a move in process and no change-immediately, the new set-point waits; startActive
  // restarts the current move so it can pass its target at the blend speed.
  if (active_ && !(controlword & kChangeImmediately)) {
    buffered_ = setPoint;
    blend_ = (controlword & kChangeOfSetPoint) != 0;
    startActive();
    return;
  }
  buffered_.reset();
  active_ = setPoint;
  startActive();
}

// Moves to the target in process; with a buffered set-point beyond it in the same direction
// and change of set point, passes it at the slower of the two speeds.
void Cia402Axis::startActive() {
  // The direction is target minus position, so a target beyond an active limit switch drops the
  // move and stops the axis.
  if (blockedTowards(active_->target - motion_.position())) {
    active_.reset();
    motion_.halt();
    return;
  }
  double pass = 0;
  if (buffered_ && blend_) {
    const double first = active_->target - motion_.position();
    const double second = buffered_->target - active_->target;
    // Blending only happens when both legs point the same way: from 0 to 1000 then 3000, with
    // speeds 500 and 300, passes 1000 at 300; towards 1000 then back to 500 gives 0 and stops at
    // 1000.
    if (first * second > 0) pass = std::min(active_->speed, buffered_->speed);
  }
  motion_.moveTo(active_->target, active_->speed, active_->acceleration, active_->deceleration,
                 pass);
}

void Cia402Axis::takeHoming(const DriveOut& previous, const DriveOut& out,
                            const DriveSettings& settings) {
  // Halt wins over bit 4; a new homing starts only on a rising bit 4, and clearing bit 4
  // interrupts it, while a held bit 4 changes nothing.
  if (out.controlword & kHalt) {
    homing_.interrupt(motion_);
  } else if (risingBit(previous.controlword, out.controlword, kNewSetPoint)) {
    homing_.start(settings.homing, motion_, switches_, positionOffset_);
  } else if (!(out.controlword & kNewSetPoint)) {
    homing_.interrupt(motion_);
  }
}

void Cia402Axis::run(uint64_t ns, const DriveSettings& settings) {
  // An axis at rest without homing skips the interval entirely.
  if (motion_.resting() && !homing_.active()) return;
  forEachStep(ns, [&](double seconds) { stepOnce(seconds, settings); });
}

void Cia402Axis::stepOnce(double seconds, const DriveSettings& settings) {
  // The flag from step() tells stepProfilePosition that the move in process was passed without
  // stopping.
  const bool passed = motion_.step(seconds);
  if (mode_ == drive_mode::kProfilePosition) stepProfilePosition(passed);
  // Homing handles switches itself; outside homing, motion towards an active limit switch drops
  // the move and stops dead.
  if (homing_.active()) {
    homing_.step(motion_, switches_, positionOffset_, settings.quickStopDeceleration);
  } else if (blockedTowards(motion_.velocity())) {
    active_.reset();
    motion_.halt();
  }
  // Checked every sub-step, so a stop ends in the step the axis comes to rest.
  finishStops(settings);
}

// The move in process ends (or is passed): the buffered set-point starts, and the buffer being
// free again clears acknowledge once the master has taken its new-set-point bit away.
void Cia402Axis::stepProfilePosition(bool passed) {
  if (!active_ || !(passed || motion_.settled())) return;
  active_.reset();
  if (!buffered_) return;
  active_ = buffered_;
  buffered_.reset();
  startActive();
  // No new image arrives during run(), so the last controlword decides whether bit 4 is still
  // held.
  if (!(last_.controlword & kNewSetPoint)) acknowledged_ = false;
}

bool Cia402Axis::blockedTowards(double direction) const {
  const double at = motion_.position();
  // A zero direction is never blocked, and each limit blocks only motion towards its own side.
  return (direction < 0 && switches_.negativeActive(at)) ||
         (direction > 0 && switches_.positiveActive(at));
}

uint16_t Cia402Axis::modeBits() const {
  const double v = motion_.velocity();
  const bool halted = (last_.controlword & kHalt) != 0;
  const uint16_t reachedIf = statusword::kTargetReached;
  switch (mode_) {
    case drive_mode::kProfilePosition:
      // Target reached needs an exact standstill and either halt or no move in process; bit 12
      // mirrors set-point acknowledge.
      return static_cast<uint16_t>(((v == 0 && (halted || !active_)) ? reachedIf : 0) |
                                   (acknowledged_ ? statusword::kModeBit12 : 0));
    case drive_mode::kProfileVelocity: {
      const double goal = halted ? 0.0 : motion_.targetVelocity();
      // Within the half-unit window: speed 99.6 with target 100 counts as reached; bit 12 shows
      // standstill.
      return static_cast<uint16_t>((std::fabs(v - goal) < kReachedWindow ? reachedIf : 0) |
                                   (v == 0 ? statusword::kModeBit12 : 0));
    }
    case drive_mode::kProfileTorque:
      return std::fabs(motion_.torque() - motion_.targetTorque()) < kReachedWindow ? reachedIf : 0;
    case drive_mode::kHoming:
      return homing_.statusBits(v);
    default:
      return v == 0 ? reachedIf : 0;
  }
}

DriveIn Cia402Axis::inputs() const {
  const double at = motion_.position();
  DriveIn in;
  const bool limit = switches_.negativeActive(at) || switches_.positiveActive(at);
  in.statusword = static_cast<uint16_t>(stateBits(state_) | statusword::kRemote |
                                        (warning_ ? statusword::kWarning : 0) |
                                        (limit ? statusword::kInternalLimit : 0) | modeBits() |
                                        (followingError_ ? statusword::kModeBit13 : 0));
  in.errorCode = errorCode_;
  in.modeDisplay = mode_;
  // Reported position is rounded travel plus the power-on offset, wrapped to 32 bits.
  in.positionActual = wrap32(std::llround(at) + positionOffset_);
  in.velocityActual = wrap32(std::llround(motion_.velocity()));
  in.digitalInputs = (switches_.negativeActive(at) ? 0x1u : 0) |
                     (switches_.positiveActive(at) ? 0x2u : 0) |
                     (switches_.homeActive(at) ? 0x4u : 0);
  // Torque beyond the 16-bit range is clamped, so 40000 reports 32767.
  in.torqueActual =
      static_cast<int16_t>(std::clamp(std::lround(motion_.torque()), -32768L, 32767L));
  return in;
}

}  // namespace orvx::sim
