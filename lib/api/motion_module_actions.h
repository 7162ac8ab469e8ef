// What the motion functions do on a motion module once their checks have passed: commands
// written straight into the addressed axes' output blocks, and the requests the tick follows up
// (start handshake, counter loads, alarm reset, software homing). Each returns the function's
// status; a refused axis leaves every axis as it was, except where a stop (or a counter load on
// all axes) has already acted on the axes before it.
//
// Threads: called with libraryLock held.
#pragma once

#include <cstdint>

#include "api/motion_checks.h"

namespace orvx {

// The arguments of a homing request (motion modules and CiA 402 drives).
struct HomeArguments {
  uint16_t mode = 0;
  uint32_t searchSpeed = 0;
  uint32_t creepSpeed = 0;
  uint32_t acceleration = 0;
  uint32_t deceleration = 0;
  int32_t offset = 0;
  uint8_t loadEncoder = 0;
  double ratio = 0;
};

// A move as the caller gives it: velocity, acceleration and deceleration in counts, counts/s,
// counts/s².
struct MoveArguments {
  int32_t velocity = 0;
  uint32_t acceleration = 0;
  uint32_t deceleration = 0;
};

int16_t moduleServo(Library& library, const MotionTarget& target, bool on);
int16_t moduleResetError(Library& library, const MotionTarget& target);
// `command` is 1 (absolute, `position` a position) or 2 (relative, `position` a distance).
int16_t moduleMove(Library& library, const MotionTarget& target, uint16_t command,
                   const MoveArguments& move, int32_t position);
int16_t moduleMoveVelocity(Library& library, const MotionTarget& target, const MoveArguments& move);
int16_t moduleChangePosition(Library& library, const MotionTarget& target, int32_t position);
int16_t moduleChangeVelocity(Library& library, const MotionTarget& target, int32_t velocity);
int16_t moduleStop(Library& library, const MotionTarget& target);
int16_t moduleQuickStop(Library& library, const MotionTarget& target);
int16_t moduleHome(Library& library, const MotionTarget& target, const HomeArguments& home);
int16_t moduleResetCounter(Library& library, const MotionTarget& target, bool position,
                           bool encoder);

// The error reset of one axis: start and stop released, the alarm reset raised (the tick lowers
// it once the alarm has gone), Ready or NotReady by the servo-ready bit.
void resetModuleAxisError(Library& library, uint16_t device, MotionModuleState& module,
                          size_t axis);

// Runs `f(axis)` for each axis whose bit is set in `axes`, in ascending order.
template <class F>
void forEachAxis(uint8_t axes, F&& f) {
  for (size_t axis = 0; axis < 8; ++axis) {
    if ((axes >> axis) & 1) f(axis);
  }
}

}  // namespace orvx
