/*
 * Works off each CiA 402 axis's posted command one cycle at a time: stepDriveAxis first checks the
 * drive's state, then runs the command's step function, which reads the reported statusword and
 * mode, writes controlword, mode and targets into the output image, and moves axis.step on. Each
 * command keeps its place in step and stepCounter until DriveAxisStep::end clears both with the
 * command and sets the final state. Set-points follow the drive's handshake: a set-point bit is
 * raised, held, checked against the acknowledge bit, and the drive must drop its acknowledge
 * before the next one.
 */
#include "api/drive_axis_steps.h"

#include <algorithm>
#include <cstdlib>

#include "api/cia402.h"

namespace orvx {
namespace {

using namespace cia402;

constexpr uint16_t kSetPointCycles = 5;      // a set-point's bit held before it is checked
constexpr uint16_t kVelocityStartCycle = 8;  // a velocity move's set-point goes out from here
constexpr uint16_t kVelocityEndCycle = 10;   // and its command ends after this
constexpr uint16_t kChangeCycles = 5;
constexpr uint16_t kReachedCycles = 3;  // a stop ends once the target stays reached this long
// A reported speed at or under this counts as standing still at the end of a quick stop in
// velocity or torque mode.
constexpr int32_t kStandstill = 99;     // counts/s

bool has(uint16_t word, uint16_t bits) {
  return (word & bits) != 0;
}

bool reached(const DriveAxis& a) {
  return has(a.in.statusword, kTargetReached);
}

bool acknowledged(const DriveAxis& a) {
  return has(a.in.statusword, kSetPointAcknowledge);
}

bool followingSetPoints(const DriveAxis& a) {
  const uint16_t state = a.in.statusword & kStateBits;
  return state == kOperationEnabledState || state == kQuickStopActiveState;
}

bool operationEnabled(const DriveAxis& a) {
  return (a.in.statusword & kStateBits) == kOperationEnabledState;
}

bool velocityOrTorque(const DriveAxis& a) {
  return a.in.modeDisplay == kProfileVelocity || a.in.modeDisplay == kProfileTorque;
}

// A fault, or a drive that no longer follows set-points, cancels every motion command.
void watchDriveState(DriveAxis& a) {
  // Runs before every command step. Commands up to QuickStop are kept, so servo on, reset and
  // stops can still work a drive out of the state that ended its motion.
  const bool fault = has(a.in.statusword, kFault);
  if (!fault && followingSetPoints(a)) return;
  a.state = fault ? AxisState::Error : AxisState::NotReady;
  if (a.command > AxisCommand::QuickStop) a.command = AxisCommand::None;
}

// Towards switch-on disabled: a fault is reset on the rising edge of its bit, and a drive takes
// it only once its fault reaction has ended; a bit held from a reset it ignored is let go for a
// cycle, so that the next one is an edge. While the fault bit is up the other state bits tell
// nothing (in its fault reaction a drive shows them all), so it is tested first.
uint16_t leaveFault(const DriveAxis& a) {
  if (!has(a.in.statusword, kFault)) return kShutdown;
  // Alternates while the fault stays: fault reset one cycle, shutdown the next, so each fault
  // reset is a new edge.
  return (a.out.controlword & kFaultReset) ? kShutdown : kFaultReset;
}

void stepServoOn(DriveAxisStep& s) {
  DriveAxis& a = s.axis;
  const uint16_t word = a.in.statusword;
  a.out.mode = kProfilePosition;
  // Tested from the furthest state down: an enabled drive also shows the switched-on and ready
  // bits, so this order picks the state reached. A drive in none of them, such as switch-on
  // disabled, gets shutdown.
  if (has(word, kFault)) {
    a.out.controlword = leaveFault(a);
  } else if (has(word, kOperationEnabled)) {
    a.homingActive = 0;
    s.end(AxisState::Ready);
  } else if (has(word, kSwitchedOn)) {
    a.out.controlword = kEnableOperation;
  } else if (has(word, kReadyToSwitchOn)) {
    a.out.controlword = kSwitchOn;
  } else {
    a.out.controlword = leaveFault(a);
  }
}

void stepResetError(DriveAxisStep& s) {
  DriveAxis& a = s.axis;
  if (a.step == 0) {
    // From ready to switch on the rest is servo on's walk, taken over by switching the command
    // without a post.
    if (!has(a.in.statusword, kFault) && has(a.in.statusword, kReadyToSwitchOn)) {
      a.out.controlword = kSwitchOn;
      a.command = AxisCommand::ServoOn;
    } else {
      a.out.controlword = leaveFault(a);
    }
    return;
  }
  // A homing error goes with the homing mode: out of it and back in.
  if (a.in.modeDisplay == kHoming) {
    a.out.mode = kProfilePosition;
  } else {
    a.out.mode = kHoming;
    s.end(AxisState::Ready);
  }
}

// Profile velocity, profile torque or the profile velocity of a position move brought to 0.
void zeroTarget(DriveAxis& a) {
  if (a.in.modeDisplay == kProfileVelocity) {
    a.out.targetVelocity = 0;
  } else if (a.in.modeDisplay == kProfileTorque) {
    a.out.targetTorque = 0;
  } else {
    a.out.profileVelocity = 0;
  }
}

void stepStop(DriveAxisStep& s) {
  DriveAxis& a = s.axis;
  switch (a.step) {
    case 0:
      // A position move already at its target needs no stop; velocity and torque modes always go
      // through the halt.
      if (velocityOrTorque(a) || !reached(a)) {
        a.step = 1;
      } else {
        a.out.controlword = kEnableOperation;
        s.end(AxisState::Ready);
      }
      return;
    case 1:
      a.state = AxisState::Stopping;
      a.out.controlword |= kHalt;
      a.step = 2;
      return;
    case 2:
      zeroTarget(a);
      a.out.controlword |= kNewSetPoint | kChangeImmediately;
      a.step = 3;
      return;
    case 3:
      // When homing, the controlword is left as it is and the stop ends at the next step;
      // otherwise it waits in step 4. Only a homing stop times out here, against driveHome's
      // moveTimeout.
      if (reached(a)) {
        if (!a.homingActive) a.out.controlword = kEnableOperation;
        a.step = a.homingActive ? 5 : 4;
        a.stepCounter = 0;
      } else if (!operationEnabled(a)) {
        a.step = 4;
      } else if (a.homingActive && ++a.stepCounter > s.library.motion.moveTimeout) {
        a.step = 5;
      }
      return;
    case 4:
      // The target must be reported reached on 3 cycles in a row; one cycle without it starts the
      // count again.
      a.stepCounter = reached(a) ? a.stepCounter + 1 : 0;
      if (a.stepCounter >= kReachedCycles) a.step = 5;
      return;
    default:
      a.out.controlword = kEnableOperation;
      a.homingActive = 0;
      s.end(AxisState::Ready);
      return;
  }
}

uint16_t rampCycles(uint64_t perSecond, uint64_t target, uint64_t rate) {
  // Example: a 2 ms cycle gives perSecond 500, and target 1000 at rate 250 gives 500 × 1000 / 250
  // = 2000 cycles.
  if (rate == 0) return 0;
  return static_cast<uint16_t>(std::min<uint64_t>(perSecond * target / rate, UINT16_MAX));
}

void restoreQuickStopValue(DriveAxis& a) {
  if (a.in.modeDisplay == kProfileTorque) {
    a.out.torqueSlope = a.savedQuickStop;
  } else {
    a.out.profileDeceleration = a.savedQuickStop;
  }
}

// Halted with the fastest ramp; in velocity and torque modes the ramp's time is waited out.
void beginQuickStop(DriveAxisStep& s) {
  DriveAxis& a = s.axis;
  a.out.controlword |= kNewSetPoint | kChangeImmediately | kHalt;
  if (a.homingActive) a.out.controlword &= static_cast<uint16_t>(~kQuickStopBit);
  a.state = AxisState::Stopping;
  // Whole cycles per second, e.g. 333 at 3 ms. Position modes go on to wait for the target in step
  // 2; velocity and torque modes count out the ramp in step 7.
  const uint64_t perSecond = 1000u / s.cycleMs();
  if (a.in.modeDisplay == kProfileVelocity) {
    a.stopRampTime =
        rampCycles(perSecond, std::llabs(int64_t{a.out.targetVelocity}), a.out.profileDeceleration);
  } else if (a.in.modeDisplay == kProfileTorque) {
    a.stopRampTime =
        rampCycles(perSecond, std::llabs(int64_t{a.out.targetTorque}), a.out.torqueSlope);
  } else {
    a.step = 2;
    return;
  }
  a.step = 7;
  a.stepCounter = 0;
}

void stepQuickStop(DriveAxisStep& s) {
  DriveAxis& a = s.axis;
  switch (a.step) {
    case 0:
      // Nothing to stop: the saved deceleration or slope is put back at once.
      if (velocityOrTorque(a) || !reached(a)) {
        a.step = 1;
      } else {
        a.out.controlword = kEnableOperation;
        restoreQuickStopValue(a);
        s.end(AxisState::Ready);
      }
      return;
    case 1:
      beginQuickStop(s);
      return;
    case 2:
      if (reached(a) || !operationEnabled(a)) a.step = 3;
      return;
    case 3:
      // Enable operation drops halt and the set-point bits; step 4 then waits for the drive to
      // drop its acknowledge before the next set-point.
      a.out.controlword = kEnableOperation;
      a.step = 4;
      return;
    case 4:
      if (acknowledged(a)) return;
      // The replaced deceleration or slope returns before the zero target goes out, so later moves
      // do not keep the quick stop's ramp.
      restoreQuickStopValue(a);
      zeroTarget(a);
      a.out.controlword |= kNewSetPoint | kChangeImmediately;
      a.step = 5;
      return;
    case 5:
      if (!acknowledged(a)) return;
      a.out.controlword |= kHalt;
      a.step = 6;
      return;
    case 6:
      if (!reached(a)) return;
      a.out.controlword = kEnableOperation;
      // After a quick stop during homing the axis returns to profile position and goes through
      // servo on to be enabled again, reporting NotReady meanwhile.
      if (a.homingActive) {
        a.out.mode = kProfilePosition;
        a.homingActive = 0;
        a.command = AxisCommand::ServoOn;
        a.state = AxisState::NotReady;
        a.step = 0;
      } else {
        s.end(AxisState::Ready);
      }
      return;
    case 7:
      // The ramp time is counted out in cycles, then the axis is ended once |velocityActual| is at
      // most 99 counts/s.
      if (++a.stepCounter >= a.stopRampTime) a.step = 8;
      return;
    default:
      if (std::abs(a.in.velocityActual) <= kStandstill) s.end(AxisState::Ready);
      return;
  }
}

void stepMove(DriveAxisStep& s) {
  DriveAxis& a = s.axis;
  switch (a.step) {
    case 0:
      // A drive still acknowledging an earlier set-point cannot take a new one: halt is let go and
      // the step waits.
      if (acknowledged(a)) {
        a.out.controlword &= static_cast<uint16_t>(~kHalt);
        return;
      }
      a.out.controlword = has(a.out.controlword, kHalt) ? kStartImmediately : kStartSetPoint;
      a.state = AxisState::MovingPosition;
      a.step = 1;
      a.stepCounter = 0;
      return;
    case 1:
      // The set-point bit is held 5 cycles before the acknowledge is checked; once taken, enable
      // operation drops the bit to finish the handshake.
      if (++a.stepCounter < kSetPointCycles) return;
      a.stepCounter = 0;
      // Not taken: the set-point goes out again.
      a.step = acknowledged(a) ? 2 : 0;
      if (a.step == 2) a.out.controlword = kEnableOperation;
      return;
    default:
      // The counter is not reset on cycles that fail the test, so the move ends after moveTimeout
      // such cycles in all, e.g. 50 for setProfile's example.
      if (reached(a) && !acknowledged(a) && ++a.stepCounter >= s.library.motion.moveTimeout) {
        s.end(AxisState::Ready);
      }
      return;
  }
}

void stepMoveVelocity(DriveAxisStep& s) {
  DriveAxis& a = s.axis;
  // From a Ready start, cycle 8 writes enable operation and only cycle 9 the start, so the
  // set-point bit rises from low; a re-posted velocity move starts at cycle 8. The command ends on
  // the first acknowledged cycle after 10, with the state left MovingVelocity while the drive runs
  // on.
  ++a.stepCounter;
  if (a.stepCounter >= kVelocityStartCycle) {
    a.out.controlword = a.state == AxisState::Ready ? kEnableOperation : kStartImmediately;
    a.state = AxisState::MovingVelocity;
  }
  if (acknowledged(a) && a.stepCounter > kVelocityEndCycle) {
    a.out.controlword = kEnableOperation;
    a.command = AxisCommand::None;
  }
}

void stepChange(DriveAxis& a) {
  // Waits 5 cycles with the set-point bits low, as the change function left them, then raises an
  // immediate start and continues as a Move at step 1, where the hold and acknowledge check
  // follow.
  if (++a.stepCounter < kChangeCycles) return;
  a.state = AxisState::MovingPosition;
  a.out.controlword = kStartImmediately;
  a.command = AxisCommand::Move;
  a.step = 1;
  a.stepCounter = 0;
}

}  // namespace

uint16_t DriveAxisStep::cycleMs() const {
  return std::max<uint16_t>(library.cycle.periodMs.load(), 1);
}

void DriveAxisStep::end(AxisState state) {
  axis.command = AxisCommand::None;
  axis.state = state;
  axis.step = 0;
  axis.stepCounter = 0;
}

void stepDriveAxis(DriveAxisStep& s) {
  DriveAxis& a = s.axis;
  // Done before the switch, so a fault cancels a motion command before its step runs this cycle.
  watchDriveState(a);
  switch (a.command) {
    case AxisCommand::None:
      return;
    case AxisCommand::ServoOff:
      // Switch on drops enable operation; the command ends once the drive stops reporting
      // operation enabled.
      a.out.controlword = kSwitchOn;
      if (!has(a.in.statusword, kOperationEnabled)) s.end(AxisState::NotReady);
      return;
    case AxisCommand::ServoOn:
      return stepServoOn(s);
    case AxisCommand::ResetError:
      return stepResetError(s);
    case AxisCommand::Stop:
      return stepStop(s);
    case AxisCommand::QuickStop:
      return stepQuickStop(s);
    case AxisCommand::Move:
      return stepMove(s);
    case AxisCommand::MoveVelocity:
      return stepMoveVelocity(s);
    case AxisCommand::ChangePosition:
    case AxisCommand::ChangeVelocity:
      return stepChange(a);
    case AxisCommand::Home:
      return stepDriveHoming(s);
    case AxisCommand::ProfileVelocity:
    case AxisCommand::ProfileTorque:
      // These never end by themselves: the axis stays MovingVelocity until a new post or
      // watchDriveState replaces the command.
      if (a.state == AxisState::Ready) a.state = AxisState::MovingVelocity;
      return;
  }
}

}  // namespace orvx
