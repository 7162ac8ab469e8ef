// What the motion functions do on a CiA 402 axis once their checks have passed: they fill the
// axis's record and post a command, which the tick then works off cycle by cycle. The posts of
// moves and stops copy every axis's output image into the process data at once, so that the new
// values go out with the next frame; servo, reset and homing posts wait for the next cycle.
//
// Threads: called with libraryLock held.
#pragma once

#include <cstdint>

#include "api/motion_checks.h"
#include "api/motion_module_actions.h"

namespace orvx {

int16_t driveServo(Library& library, const MotionTarget& target, bool on);
int16_t driveResetError(Library& library, const MotionTarget& target);
int16_t driveMove(Library& library, const MotionTarget& target, bool relative,
                  const MoveArguments& move, int32_t position);
int16_t driveMoveVelocity(Library& library, const MotionTarget& target, const MoveArguments& move);
int16_t driveChangePosition(Library& library, const MotionTarget& target, int32_t position);
int16_t driveChangeVelocity(Library& library, const MotionTarget& target, int32_t velocity);
int16_t driveStop(Library& library, const MotionTarget& target);
int16_t driveQuickStop(Library& library, const MotionTarget& target);
int16_t driveHome(Library& library, const MotionTarget& target, const HomeArguments& home);
// A homing on the spot, with the method the drive's maker uses for it.
int16_t driveResetCounter(Library& library, const MotionTarget& target);
int16_t driveProfileVelocity(Library& library, const MotionTarget& target, int32_t velocity,
                             uint32_t acceleration, uint32_t deceleration);
int16_t driveProfileTorque(Library& library, const MotionTarget& target, int16_t torque,
                           uint32_t slope);

// The DI word ORVX_MC_GetAxisDI reports for a CiA 402 axis.
uint16_t driveAxisDi(const DriveAxis& axis);

// The drive kind of the device that owns the target axis.
DriveKind driveKindOf(const Library& library, const MotionTarget& target);

}  // namespace orvx
