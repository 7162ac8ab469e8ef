// The motion functions on a given Library object: one per ORVX_MC_* function, with the same
// arguments and results (see Orvxlib.h for what each does and returns).
//
// Threads: any caller thread; each holds libraryLock while it checks and posts, so the cycle tick
// never sees half a request.
#pragma once

#include <cstdint>

namespace orvx {

// A forward declaration is enough because every function takes a Library only by reference.
struct Library;

// Each function returns a status. It is 0 only when the checks passed and the action itself
// succeeded, and otherwise it is the first check's or the action's status.
int16_t mcSetAxisServoOn(Library& library, uint32_t device, uint16_t axis, uint8_t on);
int16_t mcResetAxisError(Library& library, uint32_t device, uint16_t axis);
// The absolute and relative moves share one path and differ only in the relative flag. Both test a
// bus fault before zero arguments.
int16_t mcAxisMoveAbs(Library& library, uint32_t device, uint16_t axis, int32_t velocity,
                      uint32_t acceleration, uint32_t deceleration, int32_t position);
int16_t mcAxisMoveRel(Library& library, uint32_t device, uint16_t axis, int32_t velocity,
                      uint32_t acceleration, uint32_t deceleration, int32_t distance);
// On a module, the sign of velocity sets the direction and its magnitude is sent. Zero velocity or
// ramps are refused before the bus-fault test.
int16_t mcAxisMoveVel(Library& library, uint32_t device, uint16_t axis, int32_t velocity,
                      uint32_t acceleration, uint32_t deceleration);
// The two change functions skip the bus-fault test. A module accepts them only while the axes are
// in a position move.
int16_t mcAxisChangePos(Library& library, uint32_t device, uint16_t axis, int32_t position);
int16_t mcAxisChangeVel(Library& library, uint32_t device, uint16_t axis, int32_t velocity);
int16_t mcAxisStop(Library& library, uint32_t device, uint16_t axis);
int16_t mcAxisQuickStop(Library& library, uint32_t device, uint16_t axis);
// loadEncoder and ratio matter only for the modes that home at the current place. A zero speed or
// ramp is refused.
int16_t mcAxisHomeStart(Library& library, uint32_t device, uint16_t axis, uint16_t mode,
                        uint32_t searchSpeed, uint32_t creepSpeed, uint32_t acceleration,
                        uint32_t deceleration, int32_t offset, uint8_t loadEncoder, double ratio);
// The reset flags are used only on motion modules, and a module requires the axes at rest.
int16_t mcResetAxisCounter(Library& library, uint32_t device, uint16_t axis, uint8_t resetPosition,
                           uint8_t resetEncoder);
// The two CiA 402 profile functions accept only devices with CiA 402 axes and test initialisation
// before anything else.
int16_t mcAxisMoveCia402Pv(Library& library, uint32_t device, uint16_t axis, int32_t velocity,
                           uint32_t acceleration, uint32_t deceleration);
int16_t mcAxisMoveCia402Pt(Library& library, uint32_t device, uint16_t axis, int16_t torque,
                           uint32_t slope);

// Each getter refuses a null pointer with InvalidArgument before taking the lock, and writes
// through the pointer only when every check passes.
int16_t mcGetAxisActualPos(Library& library, uint32_t device, uint16_t axis, int32_t* position);
int16_t mcGetAxisActualEnc(Library& library, uint32_t device, uint16_t axis, int32_t* encoder);
int16_t mcGetAxisActualVel(Library& library, uint32_t device, uint16_t axis, int32_t* velocity);
// Torque is available only from CiA 402 drives whose kind is neither Position nor Velocity.
int16_t mcGetAxisActualTor(Library& library, uint32_t device, uint16_t axis, int16_t* torque);
int16_t mcGetAxisState(Library& library, uint32_t device, uint16_t axis, uint8_t* state);
int16_t mcGetAxisDi(Library& library, uint32_t device, uint16_t axis, uint16_t* di);

// These settings are addressed by device and axis. The setters take the values directly, and the
// getters report through pointers.
int16_t mcSetAxisMicroStep(Library& library, uint32_t device, uint16_t axis, uint16_t exponent);
int16_t mcGetAxisMicroStep(Library& library, uint32_t device, uint16_t axis, uint16_t* exponent);
int16_t mcSetAxisCurrent(Library& library, uint32_t device, uint16_t axis, uint16_t current1,
                         uint16_t current2, uint16_t current3, uint16_t current4);
int16_t mcGetAxisCurrent(Library& library, uint32_t device, uint16_t axis, uint16_t* current1,
                         uint16_t* current2, uint16_t* current3, uint16_t* current4);
// The load-default functions address a whole device, with no axis argument.
int16_t mcSetLoadDefault(Library& library, uint32_t device, uint8_t value);
int16_t mcGetLoadDefaultState(Library& library, uint32_t device);

}  // namespace orvx
