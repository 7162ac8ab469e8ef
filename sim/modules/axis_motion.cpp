#include "sim/modules/axis_motion.h"

#include <algorithm>
#include <cmath>

namespace orvx::sim {
namespace {

// A ramp of 0 would never get anywhere; the slowest ramp an axis knows is 1 count/s².
constexpr double kSlowestRamp = 1.0;
// Below this speed a load without torque has come to rest.
constexpr double kRestSpeed = 0.5;
// Closer than this to its target (counts) an axis is there.
constexpr double kArrival = 1e-6;

double sign(double value) {
  return value > 0 ? 1.0 : value < 0 ? -1.0 : 0.0;
}

double ramp(double value) {
  return std::max(value, kSlowestRamp);
}

}  // namespace

void AxisMotion::moveTo(double target, double speed, double acceleration, double deceleration,
                        double passSpeed) {
  drive_ = AxisDrive::kPosition;
  target_ = target;
  speed_ = std::max(speed, 0.0);
  acceleration_ = ramp(acceleration);
  deceleration_ = ramp(deceleration);
  passSpeed_ = std::clamp(passSpeed, 0.0, speed_);
}

void AxisMotion::runAt(double velocity, double acceleration, double deceleration) {
  drive_ = AxisDrive::kVelocity;
  targetVelocity_ = velocity;
  acceleration_ = ramp(acceleration);
  deceleration_ = ramp(deceleration);
}

void AxisMotion::applyTorque(double target, double slope) {
  drive_ = AxisDrive::kTorque;
  targetTorque_ = target;
  slope_ = std::max(slope, 0.0);
}

void AxisMotion::halt() {
  drive_ = AxisDrive::kIdle;
  velocity_ = 0;
  torque_ = 0;
}

bool AxisMotion::step(double seconds) {
  if (seconds <= 0) return false;
  const double before = velocity_;
  bool passed = false;
  switch (drive_) {
    case AxisDrive::kIdle:
      velocity_ = 0;
      break;
    case AxisDrive::kPosition:
      passed = stepPosition(seconds);
      break;
    case AxisDrive::kVelocity:
      stepVelocity(seconds);
      break;
    case AxisDrive::kTorque:
      stepTorque(seconds);
      return false;
  }
  const double acceleration = (velocity_ - before) / seconds;
  torque_ = resting() ? 0.0 : (acceleration + kDamping * velocity_) / kAccelerationPerMille;
  return passed;
}

bool AxisMotion::settled() const {
  switch (drive_) {
    case AxisDrive::kIdle:
      return true;
    case AxisDrive::kPosition:
      return position_ == target_ && velocity_ == 0;
    case AxisDrive::kVelocity:
      return velocity_ == targetVelocity_;
    case AxisDrive::kTorque:
      return false;
  }
  return true;
}

bool AxisMotion::resting() const {
  if (velocity_ != 0) return false;
  switch (drive_) {
    case AxisDrive::kIdle:
      return true;
    case AxisDrive::kPosition:
      return position_ == target_ || speed_ == 0;
    case AxisDrive::kVelocity:
      return targetVelocity_ == 0;
    case AxisDrive::kTorque:
      return targetTorque_ == 0 && torque_ == 0;
  }
  return true;
}

// Speeds up by at most the acceleration, slows down by at most the deceleration; a reversal
// first brakes to 0.
void AxisMotion::rampTo(double wanted, double acceleration, double deceleration, double seconds) {
  const double goal = velocity_ * wanted < 0 ? 0.0 : wanted;
  const bool speedingUp = std::fabs(goal) > std::fabs(velocity_);
  const double limit = (speedingUp ? acceleration : deceleration) * seconds;
  velocity_ += std::clamp(goal - velocity_, -limit, limit);
}

// The fastest speed from which, after this step, the deceleration still brakes to the pass
// speed at the target (v² + 2·dec·t·v <= 2·dec·distance + pass²): counting the step in, the
// braking never starts too late, and the axis comes to the target without overshooting it. A
// step that reaches the target at a speed the deceleration takes away within about two steps
// ends there; a faster one (the target moved inside the braking distance) overshoots and comes
// back.
bool AxisMotion::stepPosition(double seconds) {
  const double distance = target_ - position_;
  if (distance == 0 && velocity_ == 0) return false;
  const double braking = deceleration_ * seconds;
  const double remaining = std::fabs(distance);
  double reachable =
      std::sqrt(braking * braking + 2 * deceleration_ * remaining + passSpeed_ * passSpeed_) -
      braking;
  if (passSpeed_ > 0 && remaining <= passSpeed_ * seconds) reachable = passSpeed_;
  rampTo(sign(distance) * std::min(speed_, reachable), acceleration_, deceleration_, seconds);
  const double travel = velocity_ * seconds;
  const bool arrives = velocity_ * distance > 0 && std::fabs(travel) >= remaining - kArrival;
  if (arrives && passSpeed_ > 0) {
    position_ += travel;
    drive_ = AxisDrive::kVelocity;
    targetVelocity_ = velocity_;
    return true;
  }
  if (arrives && std::fabs(velocity_) <= 2 * braking * (1 + 1e-9) + kArrival) {
    position_ = target_;
    velocity_ = 0;
    return false;
  }
  position_ += travel;
  return false;
}

void AxisMotion::stepVelocity(double seconds) {
  rampTo(targetVelocity_, acceleration_, deceleration_, seconds);
  position_ += velocity_ * seconds;
}

void AxisMotion::stepTorque(double seconds) {
  const double change = slope_ > 0 ? slope_ * seconds : std::fabs(targetTorque_ - torque_);
  torque_ += std::clamp(targetTorque_ - torque_, -change, change);
  velocity_ += (torque_ * kAccelerationPerMille - kDamping * velocity_) * seconds;
  if (torque_ == 0 && std::fabs(velocity_) < kRestSpeed) velocity_ = 0;
  position_ += velocity_ * seconds;
}

}  // namespace orvx::sim
