// What `orvx axis` is asked to do with one axis: a list of steps run in one session, and the
// move and homing figures they use. Parsing touches nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvx::cli {

enum class AxisAction {
  ServoOn,
  ServoOff,
  MoveAbs,
  MoveRel,
  MoveVel,
  ChangePos,
  ChangeVel,
  Stop,
  QuickStop,
  Home,
  Reset,
  ResetCounter,
  Wait,
  Sleep,
  State,
};

struct AxisStep {
  AxisAction action = AxisAction::State;
  int64_t value = 0;  // position, distance, velocity, homing mode or milliseconds
};

struct AxisPlan {
  uint16_t axis = 0;
  std::vector<AxisStep> steps;
  int32_t velocity = 10000;        // --velocity, counts/s
  uint32_t acceleration = 100000;  // --accel, counts/s²
  uint32_t deceleration = 0;       // --decel; 0: as the acceleration
  uint32_t searchSpeed = 10000;    // --search
  uint32_t creepSpeed = 1000;      // --creep
  int32_t offset = 0;              // --offset
  uint32_t timeoutMs = 30000;      // --timeout: longest wait
  std::string csv;                 // --csv: where a trace goes
};

// Reads the steps from `words` into `steps`. Returns an empty string, or what is wrong.
std::string parseAxisSteps(const std::vector<std::string>& words, std::vector<AxisStep>& steps);

// The step as the user wrote it ("move abs 5000").
std::string axisStepText(const AxisStep& step);

}  // namespace orvx::cli
