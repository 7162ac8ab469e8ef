// One axis of the maker's motion modules (QM-7203S, QM-7206S) as its firmware runs it, on the
// process-data blocks the master exchanges per axis (30 output bytes, 36 input bytes).
//
// Outputs (what the firmware does with them):
//   counter control  bit 1 rising: encoder counter := encoder value; bit 2 rising: position
//                    counter := position value (once the axis is idle). Each load is
//                    acknowledged in the counter status until its bit is cleared again.
//   servo control    bit 0 servo on; bit 1 alarm reset (clears the alarm while set)
//   motion control   bit 0 start: rising starts a move, falling during a move brakes it to a
//                    stop with the deceleration; bit 1 stop: stops dead and refuses starts
//                    while set
//   move command     1 absolute to the target position, 2 relative by it (from where the axis
//                    stands); with the change flag 0x1000 target, velocity and ramps are taken
//                    live while the move runs. Velocity is a magnitude (0 refuses the start);
//                    acceleration and deceleration count 128 counts/s² per unit.
//   homing control   which switch edges latch the position counter: bit 0 home switch on,
//                    bit 1 home switch off, bit 2 negative limit, bit 3 positive limit; a change
//                    re-arms the latch.
// Inputs:
//   counter status   bit 1 position counter loaded, bit 2 encoder counter loaded
//   encoder          encoder counter: travel × encoder ratio + what was loaded
//   status A         bit 0 servo on, bit 1 servo ready (on, no alarm), bit 5 emergency stop
//   status B         bit 3 negative limit, bit 4 positive limit
//   motion status    bit 0 busy, bit 1 in position (the last move reached its target), bit 2
//                    home switch, bit 3 alarm, bit 5 stopped by a limit switch
//   position         position counter; velocity counts/s (signed)
//   homing status    bit 0 a position was latched since the latch was armed
//   latched position the position counter at the last latching edge (the switch's position)
//
// Settings (0x8012 + 0x100 × axis): with "limit stop" set, an axis running into an active
// limit switch stops dead and does not start towards it; with "home stop" set, a move brakes to
// a stop when the home switch comes on. Outside OP the outputs count as all off.
#pragma once

#include <cstdint>

#include "sim/modules/axis_motion.h"
#include "sim/modules/axis_switches.h"

namespace orvx::sim {

struct MotionModuleOut {
  uint8_t counterControl = 0;
  int32_t encoderValue = 0;
  int32_t positionValue = 0;
  uint8_t servoControl = 0;
  uint8_t motionControl = 0;
  int32_t targetPosition = 0;
  int32_t velocity = 0;
  uint16_t moveCommand = 0;
  uint16_t acceleration = 0;
  uint16_t deceleration = 0;
  uint8_t homingControl = 0;
};

struct MotionModuleIn {
  uint8_t counterStatus = 0;
  int32_t encoder = 0;
  uint8_t statusA = 0;
  uint8_t statusB = 0;
  uint8_t motionStatus = 0;
  int32_t position = 0;
  int32_t velocity = 0;
  uint8_t homingStatus = 0;
  int32_t latchedPosition = 0;
};

struct MotionModuleSettings {
  bool limitStop = true;
  bool homeStop = false;
};

class MotionModuleAxis {
 public:
  // Runs `ns` nanoseconds with the outputs taken last.
  void run(uint64_t ns, const MotionModuleSettings& settings);
  // The outputs as the master wrote them (in OP). The first image after release() only sets
  // the levels: nothing it holds counts as an edge.
  void take(const MotionModuleOut& out, const MotionModuleSettings& settings);
  // Outputs no longer valid (the module left OP): all off.
  void release();
  // Powered on again: counters 0 where the axis stands, alarm, latch and loads gone; the
  // machine (where the axis is, its switches, the encoder, the emergency stop) stays.
  void powerOn();
  MotionModuleIn inputs() const;

  // The field side.
  AxisSwitches& switches() { return switches_; }
  const AxisSwitches& switches() const { return switches_; }
  void setAlarm(bool on);
  void setEmergencyStop(bool on);
  void setEncoderRatio(double ratio) { encoderRatio_ = ratio; }
  bool alarm() const { return alarm_; }
  bool busy() const { return busy_; }
  bool servoReady() const { return servoOn_ && !alarm_; }
  double travel() const { return motion_.position(); }
  double speed() const { return motion_.velocity(); }

 private:
  void takeServo(const MotionModuleOut& out);
  void takeCounters(const MotionModuleOut& previous, const MotionModuleOut& out);
  void takeMotion(const MotionModuleOut& previous, const MotionModuleOut& out,
                  const MotionModuleSettings& settings);
  void start(const MotionModuleOut& out, const MotionModuleSettings& settings);
  void command(const MotionModuleOut& out);
  void brake();
  void stopDead();
  void stepOnce(double seconds, const MotionModuleSettings& settings);
  void passSwitches(double from, double to, const MotionModuleSettings& settings);
  void finishMove();
  void loadPosition(int32_t value);
  int64_t positionCounter() const;

  AxisMotion motion_;
  AxisSwitches switches_;
  MotionModuleOut last_;
  bool fresh_ = true;  // the next image sets levels only
  bool servoOn_ = false;
  bool alarm_ = false;
  bool emergency_ = false;
  bool busy_ = false;
  bool braking_ = false;
  bool inPosition_ = false;
  bool limitStopped_ = false;
  bool encoderLoaded_ = false;
  bool positionLoaded_ = false;
  bool positionLoadWaiting_ = false;
  bool latched_ = false;
  int64_t latchedPosition_ = 0;
  int64_t positionOffset_ = 0;
  int64_t encoderOffset_ = 0;
  double encoderRatio_ = 1.0;
  double relativeBase_ = 0;
};

}  // namespace orvx::sim
