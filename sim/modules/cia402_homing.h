// The homing mode of a CiA 402 axis: methods 35 and 37 (the axis stands where it is: that is
// the home position) and 17 and 18 (a limit switch, without index pulse: 17 runs towards the
// negative limit switch at the switch search speed, reverses at the zero search speed and takes
// the place where the switch goes off; 18 the same on the positive side; starting on the
// switch, it only creeps off it). The home position becomes the home offset (0x607C) in the
// position actual value. The opposite limit switch aborts with a homing error; any other method
// is a homing error at once. Statusword bits 10, 12, 13 as the profile defines them for homing.
#pragma once

#include <cstdint>

#include "sim/modules/axis_motion.h"
#include "sim/modules/axis_switches.h"

namespace orvx::sim {

struct HomingParameters {
  int8_t method = 0;        // 0x6098
  double switchSpeed = 0;   // 0x6099:1
  double zeroSpeed = 0;     // 0x6099:2
  double acceleration = 0;  // 0x609A
  int32_t homeOffset = 0;   // 0x607C
};

class Cia402Homing {
 public:
  // Starts the method; `positionOffset` (position actual value - travel) is where it puts the
  // home position.
  void start(const HomingParameters& parameters, AxisMotion& motion, const AxisSwitches& switches,
             int64_t& positionOffset);
  // Halt or the start bit taken away: braking, interrupted.
  void interrupt(AxisMotion& motion);
  // The mode was left or the drive disabled: not started.
  void reset() { phase_ = Phase::kNotStarted; }
  // After each motion step.
  void step(AxisMotion& motion, const AxisSwitches& switches, int64_t& positionOffset,
            double quickStopDeceleration);
  bool active() const;
  // Statusword bits 10 (target reached), 12 (homing attained) and 13 (homing error).
  uint16_t statusBits(double velocity) const;

 private:
  enum class Phase : uint8_t {
    kNotStarted,
    kSearch,          // towards the switch at the switch search speed
    kBrakeOnSwitch,   // on it, braking
    kCreep,           // off it again at the zero search speed
    kBrakeAfterEdge,  // the edge is found, braking
    kInterrupted,
    kAttained,
    kError,
  };

  bool onSwitch(const AxisSwitches& switches, double travel) const;
  bool onOppositeSwitch(const AxisSwitches& switches, double travel) const;

  Phase phase_ = Phase::kNotStarted;
  HomingParameters parameters_;
  double direction_ = -1;  // towards the switch
  double edge_ = 0;
};

}  // namespace orvx::sim
