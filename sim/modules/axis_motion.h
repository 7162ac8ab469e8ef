// The mechanics of a simulated axis: a motor with its load, moved by a profile generator that a
// module's or drive's firmware commands. Positions are counts (the unit of the position
// counter), velocities counts/s, accelerations counts/s², torque per mille of the rated
// torque.
//
// The generator is an online trapezoid: each step it recomputes the speed that still brakes to
// the target, so a new target, speed or ramp takes effect mid-move as on a real controller.
// The load is a mass with viscous friction: under torque control it accelerates by
// kAccelerationPerMille per mille less kDamping × velocity; under profile control it follows
// the profile exactly and the torque it needs is reported.
#pragma once

#include <cstdint>

namespace orvx::sim {

enum class AxisDrive : uint8_t {
  kIdle,      // standing still, holding position
  kPosition,  // trapezoid to a target position
  kVelocity,  // ramp to a velocity and hold it
  kTorque,    // torque control, the load follows
};

class AxisMotion {
 public:
  // The longest integration step; the time between two exchanges is cut into steps of this.
  static constexpr uint64_t kStepNs = 1'000'000;
  static constexpr double kAccelerationPerMille = 1000.0;
  static constexpr double kDamping = 20.0;

  double position() const { return position_; }
  double velocity() const { return velocity_; }
  double torque() const { return torque_; }
  AxisDrive drive() const { return drive_; }
  double target() const { return target_; }
  double targetVelocity() const { return targetVelocity_; }
  double targetTorque() const { return targetTorque_; }

  // Trapezoid towards `target`: at most `speed`, accelerating by `acceleration` and braking by
  // `deceleration`; a speed of 0 brakes and waits. With a `passSpeed` above 0 the axis passes
  // the target at that speed instead of stopping (step() then reports it).
  void moveTo(double target, double speed, double acceleration, double deceleration,
              double passSpeed = 0);
  // Ramp to `velocity` (signed): `acceleration` while speeding up, `deceleration` while slowing.
  void runAt(double velocity, double acceleration, double deceleration);
  // Torque towards `target` at `slope` per mille per second (0: at once).
  void applyTorque(double target, double slope);
  // Stops dead: velocity 0, idle where it stands.
  void halt();

  // One step of `seconds` (at most kStepNs). True when a position move with a pass speed went
  // through its target in this step (the axis then runs on at that speed until told otherwise).
  bool step(double seconds);
  // Nothing left to do: idle, at the target at rest (position), at the velocity (velocity).
  // Torque control is never settled.
  bool settled() const;
  // Standing still with nothing to do: stepping changes nothing.
  bool resting() const;

 private:
  bool stepPosition(double seconds);
  void stepVelocity(double seconds);
  void stepTorque(double seconds);
  void rampTo(double wanted, double acceleration, double deceleration, double seconds);

  AxisDrive drive_ = AxisDrive::kIdle;
  double position_ = 0;
  double velocity_ = 0;
  double torque_ = 0;
  double target_ = 0;
  double speed_ = 0;
  double passSpeed_ = 0;
  double targetVelocity_ = 0;
  double targetTorque_ = 0;
  double slope_ = 0;
  double acceleration_ = 1;
  double deceleration_ = 1;
};

// Runs `step(seconds)` over `ns` nanoseconds in steps of at most AxisMotion::kStepNs.
template <class Step>
void forEachStep(uint64_t ns, Step&& step) {
  while (ns > 0) {
    const uint64_t piece = ns < AxisMotion::kStepNs ? ns : AxisMotion::kStepNs;
    step(static_cast<double>(piece) * 1e-9);
    ns -= piece;
  }
}

}  // namespace orvx::sim
