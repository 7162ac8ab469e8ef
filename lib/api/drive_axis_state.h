// The records of motion: the state an axis reports (motion module axes and CiA 402 axes alike)
// and, per CiA 402 axis, the images the tick exchanges with the drive and the command it works
// off.
#pragma once

#include <cstdint>

namespace orvx {

enum class AxisState : uint8_t {
  NotReady = 0,        // servo off or drive not enabled
  Ready = 1,           // enabled and idle
  Error = 2,           // alarm or fault
  Stopping = 3,        // a stop or quick stop is running
  Homing = 4,          // homing is running
  MovingPosition = 5,  // a position move is running
  MovingVelocity = 6,  // a velocity move (or profile velocity / torque) is running
};

// What a motion function posts for the tick; None once it is done or cancelled. The commands
// above QuickStop move the axis: a fault or a drive leaving operation enabled cancels them.
enum class AxisCommand : uint16_t {
  None = 0,
  ServoOff = 1,
  ServoOn = 2,
  ResetError = 3,
  Stop = 4,
  QuickStop = 5,
  Move = 6,
  MoveVelocity = 7,
  ChangePosition = 8,
  ChangeVelocity = 9,
  Home = 10,
  ProfileVelocity = 11,
  ProfileTorque = 12,
};

// A homing request of a CiA 402 axis.
struct HomingRequest {
  uint16_t method = 0;
  int32_t searchSpeed = 0;
  int32_t creepSpeed = 0;
  int32_t acceleration = 0;
  int32_t homeOffset = 0;
  uint16_t axis = 0;  // within the device: the drive's objects of this axis are written
};

// The objects the library writes to an axis (its first RxPDO, then the optional part).
struct DriveOutputs {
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

// What the axis reports (its TxPDO).
struct DriveInputs {
  uint16_t statusword = 0;
  uint16_t errorCode = 0;
  int8_t modeDisplay = 0;
  int32_t positionActual = 0;
  int32_t velocityActual = 0;
  uint32_t digitalInputs = 0;
  int16_t torqueActual = 0;
};

inline constexpr uint16_t kMinMoveTimeout = 10;  // cycles

struct DriveAxis {
  DriveOutputs out;
  DriveInputs in;
  AxisCommand command = AxisCommand::None;
  uint8_t step = 0;
  uint16_t stepCounter = 0;
  AxisState state = AxisState::NotReady;
  uint8_t homingActive = 0;
  uint32_t savedQuickStop = 0;    // the deceleration (or torque slope) a quick stop replaced
  uint32_t accelerationTime = 0;  // ms
  uint32_t decelerationTime = 0;  // ms
  uint16_t stopRampTime = 0;      // cycles
  uint8_t sdoRetries = 0;         // failed writes of the homing parameters
  // Each axis keeps its own request, so that homing several axes at once gives each its own
  // method and speeds.
  HomingRequest homing;
};

}  // namespace orvx
