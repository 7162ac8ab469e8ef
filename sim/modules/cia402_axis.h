// One axis of a simulated CiA 402 drive: the device control state machine (cia402_state.h) and
// the operation modes a drive kind supports (0x6502): profile position (1), profile velocity
// (3), profile torque (4) and homing (6, cia402_homing.h).
//
// Profile position: a rising new-set-point bit (controlword bit 4) is taken when set-point
// acknowledge (statusword bit 12) is clear: absolute, or relative (bit 6) to the target in
// process or the position where the axis stands. With change set immediately (bit 5) it
// replaces the move in process; without, it waits in the one-deep buffer (acknowledge stays
// set until it starts) and starts when the move in process ends, or, with change of set point
// (bit 9), the axis passes the first target without stopping. Acknowledge clears when bit 4
// is clear and the buffer is free. Halt (bit 8) brakes with the profile deceleration and ends
// the positioning: released, the axis stays where it stopped. Target reached (bit 10): at rest
// with no move in process (while halted: at rest).
// Profile velocity: the target velocity with the profile ramps (halt: 0); bit 10 at the target
// velocity, bit 12 at speed 0. Profile torque: the target torque at the torque slope (halt: 0);
// bit 10 at the target torque.
// Quick stop (quick stop option code 0x605A: 1 and 5 brake with the profile deceleration, 2 and
// 6 with the quick stop deceleration 0x6085, 0 coasts; 0 to 4 end in switch on disabled, 5 to 8
// stay in quick stop active). Switching off (shutdown, disable operation, disable voltage) or
// the EtherCAT state leaving OP stops the axis dead. A fault brakes with the quick stop
// deceleration (fault reaction active) and ends in Fault with the error code (0x603F) until a
// fault reset. A following error is such a fault (0x8611) with statusword bit 13. Limit
// switches stop a motion towards them dead (outside homing) and refuse moves towards them;
// statusword bit 11 shows an active limit switch.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/modules/axis_motion.h"
#include "sim/modules/axis_switches.h"
#include "sim/modules/cia402_homing.h"
#include "sim/modules/cia402_state.h"

namespace orvx::sim {

namespace drive_mode {
inline constexpr int8_t kProfilePosition = 1;
inline constexpr int8_t kProfileVelocity = 3;
inline constexpr int8_t kProfileTorque = 4;
inline constexpr int8_t kHoming = 6;
}  // namespace drive_mode

// The objects of an axis that the master writes (by PDO or SDO).
struct DriveOut {
  uint16_t controlword = 0;
  int8_t mode = 0;
  int32_t targetPosition = 0;
  uint32_t profileVelocity = 0;
  uint32_t profileAcceleration = 0;
  uint32_t profileDeceleration = 0;
  int32_t targetVelocity = 0;
  int16_t targetTorque = 0;
  uint32_t torqueSlope = 0;
};

// The objects the axis reports.
struct DriveIn {
  uint16_t statusword = 0;
  uint16_t errorCode = 0;
  int8_t modeDisplay = 0;
  int32_t positionActual = 0;
  int32_t velocityActual = 0;
  uint32_t digitalInputs = 0;  // bit 0 negative limit, bit 1 positive limit, bit 2 home switch
  int16_t torqueActual = 0;
};

// The axis's parameters as its dictionary holds them.
struct DriveSettings {
  uint32_t supportedModes = 0;  // 0x6502
  int16_t quickStopOption = 2;
  double quickStopDeceleration = 0;
  HomingParameters homing;
};

inline constexpr uint16_t kFollowingErrorCode = 0x8611;

class Cia402Axis {
 public:
  // Runs `ns` nanoseconds with the outputs taken last.
  void run(uint64_t ns, const DriveSettings& settings);
  // The outputs as the master wrote them (in OP); the first image after release() sets levels
  // only.
  void take(const DriveOut& out, const DriveSettings& settings);
  // The outputs are no longer valid (the drive left OP): the power stage goes off.
  void release();
  // Powered on again: switch on disabled, no fault, no mode, the position actual value 0 where
  // the axis stands; the axis, its switches and a warning's cause stay.
  void powerOn();
  DriveIn inputs() const;

  // The field side and faults.
  AxisSwitches& switches() { return switches_; }
  void fault(uint16_t code, const DriveSettings& settings);
  void followingError(const DriveSettings& settings);
  void setWarning(bool on) { warning_ = on; }
  DriveState state() const { return state_; }
  int8_t mode() const { return mode_; }
  double travel() const { return motion_.position(); }
  double speed() const { return motion_.velocity(); }
  double torque() const { return motion_.torque(); }

 private:
  struct SetPoint {
    double target = 0;
    double speed = 0;
    double acceleration = 0;
    double deceleration = 0;
  };

  void enter(DriveState next, const DriveSettings& settings);
  void finishStops(const DriveSettings& settings);
  void dropSetPoints();
  void takeMode(const DriveOut& previous, const DriveOut& out, const DriveSettings& settings);
  void switchMode(int8_t mode);
  void takeProfilePosition(const DriveOut& previous, const DriveOut& out);
  void takeHoming(const DriveOut& previous, const DriveOut& out, const DriveSettings& settings);
  void accept(const SetPoint& setPoint, uint16_t controlword);
  void startActive();
  void stepOnce(double seconds, const DriveSettings& settings);
  void stepProfilePosition(bool passed);
  bool blockedTowards(double direction) const;
  uint16_t modeBits() const;

  AxisMotion motion_;
  AxisSwitches switches_;
  Cia402Homing homing_;
  DriveState state_ = DriveState::kSwitchOnDisabled;
  DriveOut last_;
  bool fresh_ = true;
  int8_t mode_ = 0;
  uint16_t errorCode_ = 0;
  bool warning_ = false;
  bool followingError_ = false;
  bool acknowledged_ = false;
  bool blend_ = false;
  std::optional<SetPoint> active_;
  std::optional<SetPoint> buffered_;
  int64_t positionOffset_ = 0;
};

}  // namespace orvx::sim
