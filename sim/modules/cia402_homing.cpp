/*
 * Runs homing as a phase machine. start copies the parameters, picks the method and sets the first
 * motion. step, called after each motion step, then moves through search, brake on switch, creep
 * and brake after edge. interrupt and a hit on the opposite switch brake the axis and leave the
 * active phases, after which step does nothing until the next start. positionOffset is written
 * only when homing is attained, and statusBits reports the phase.
 */
#include "sim/modules/cia402_homing.h"

#include <cmath>

#include "sim/modules/cia402_state.h"

namespace orvx::sim {
namespace {

// Method codes as they arrive in HomingParameters::method; any other code ends in kError at start.
constexpr int8_t kNegativeLimitSwitch = 17;
constexpr int8_t kPositiveLimitSwitch = 18;
constexpr int8_t kCurrentPosition = 35;
constexpr int8_t kCurrentPositionNew = 37;

}  // namespace

void Cia402Homing::start(const HomingParameters& p, AxisMotion& motion,
                         const AxisSwitches& switches, int64_t& positionOffset) {
  parameters_ = p;
  if (p.method == kCurrentPosition || p.method == kCurrentPositionNew) {
    motion.halt();
    // The offset makes the current travel read as homeOffset: travel 1234.6 rounds to 1235, and
    // with homeOffset 100 the offset is -1135.
    positionOffset = p.homeOffset - std::llround(motion.position());
    phase_ = Phase::kAttained;
    return;
  }
  if (p.method != kNegativeLimitSwitch && p.method != kPositiveLimitSwitch) {
    phase_ = Phase::kError;
    return;
  }
  // The sign multiplies every speed: +direction_ runs towards the switch, -direction_ away from
  // it.
  direction_ = p.method == kNegativeLimitSwitch ? -1.0 : 1.0;
  // Starting on the switch skips search and braking: the axis creeps off at once, so the edge is
  // still where the switch goes off.
  if (onSwitch(switches, motion.position())) {
    motion.runAt(-direction_ * p.zeroSpeed, p.acceleration, p.acceleration);
    phase_ = Phase::kCreep;
    return;
  }
  motion.runAt(direction_ * p.switchSpeed, p.acceleration, p.acceleration);
  phase_ = Phase::kSearch;
}

void Cia402Homing::interrupt(AxisMotion& motion) {
  if (!active()) return;
  // Brakes on a ramp at the homing acceleration rather than halting; kInterrupted is not active,
  // so step ignores the axis from here on.
  motion.runAt(0, parameters_.acceleration, parameters_.acceleration);
  phase_ = Phase::kInterrupted;
}

bool Cia402Homing::active() const {
  return phase_ == Phase::kSearch || phase_ == Phase::kBrakeOnSwitch || phase_ == Phase::kCreep ||
         phase_ == Phase::kBrakeAfterEdge;
}

bool Cia402Homing::onSwitch(const AxisSwitches& switches, double travel) const {
  return direction_ < 0 ? switches.negativeActive(travel) : switches.positiveActive(travel);
}

bool Cia402Homing::onOppositeSwitch(const AxisSwitches& switches, double travel) const {
  return direction_ < 0 ? switches.positiveActive(travel) : switches.negativeActive(travel);
}

void Cia402Homing::step(AxisMotion& motion, const AxisSwitches& switches, int64_t& positionOffset,
                        double quickStopDeceleration) {
  if (!active()) return;
  const double at = motion.position();
  const double acceleration = parameters_.acceleration;
  // Checked before the phase, in every active phase, and braked at the quick stop deceleration
  // rather than the homing acceleration.
  if (onOppositeSwitch(switches, at)) {
    motion.runAt(0, quickStopDeceleration, quickStopDeceleration);
    phase_ = Phase::kError;
    return;
  }
  switch (phase_) {
    case Phase::kSearch:
      if (!onSwitch(switches, at)) return;
      motion.runAt(0, acceleration, acceleration);
      phase_ = Phase::kBrakeOnSwitch;
      return;
    case Phase::kBrakeOnSwitch:
      // Waits for a velocity of exactly zero before reversing, so the creep always starts from
      // standstill.
      if (motion.velocity() != 0) return;
      motion.runAt(-direction_ * parameters_.zeroSpeed, acceleration, acceleration);
      phase_ = Phase::kCreep;
      return;
    case Phase::kCreep:
      if (onSwitch(switches, at)) return;
      // Uses the switch's own limit position when AxisSwitches has one, otherwise the travel at
      // the first step the switch was seen off.
      edge_ = (direction_ < 0 ? switches.negativeLimit : switches.positiveLimit).value_or(at);
      motion.runAt(0, acceleration, acceleration);
      phase_ = Phase::kBrakeAfterEdge;
      return;
    case Phase::kBrakeAfterEdge:
      if (motion.velocity() != 0) return;
      motion.halt();
      // Home is the edge, not where the axis stopped after braking past it.
      positionOffset = parameters_.homeOffset - std::llround(edge_);
      phase_ = Phase::kAttained;
      return;
    default:
      return;
  }
}

uint16_t Cia402Homing::statusBits(double velocity) const {
  // Target reached means standing still, but only outside the active phases; the default case
  // clears it while homing runs, even at the standstill between braking and creeping.
  const uint16_t standing = velocity == 0 ? statusword::kTargetReached : 0;
  switch (phase_) {
    case Phase::kAttained:
      return statusword::kModeBit12 | standing;
    case Phase::kError:
      return statusword::kModeBit13 | standing;
    case Phase::kNotStarted:
    case Phase::kInterrupted:
      return standing;
    default:
      return 0;
  }
}

}  // namespace orvx::sim
