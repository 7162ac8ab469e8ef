// The exported motion functions: each hands its arguments to the library's operation on the one
// process-wide instance.
#include "Orvxlib.h"
#include "api/library.h"
#include "api/motion_api.h"

using namespace orvx;

extern "C" {

// Each motion wrapper takes a device and axis and passes them, with the other arguments in the
// same order, to the mc operation on processLibrary(). It returns that operation's int16_t status
// unchanged; on is a uint8_t passed as given.
ORVX_API int16_t ORVX_MC_SetAxisServoON(uint32_t device, uint16_t axis, uint8_t on) {
  return mcSetAxisServoOn(processLibrary(), device, axis, on);
}
ORVX_API int16_t ORVX_MC_ResetAxisError(uint32_t device, uint16_t axis) {
  return mcResetAxisError(processLibrary(), device, axis);
}
// AxisMoveAbs and AxisMoveRel share their argument layout and differ only in the last one, a
// target position here and a distance there. velocity is signed, while acceleration and
// deceleration are unsigned.
ORVX_API int16_t ORVX_MC_AxisMoveAbs(uint32_t device, uint16_t axis, int32_t velocity,
                                     uint32_t acceleration, uint32_t deceleration,
                                     int32_t position) {
  return mcAxisMoveAbs(processLibrary(), device, axis, velocity, acceleration, deceleration,
                       position);
}
ORVX_API int16_t ORVX_MC_AxisMoveRel(uint32_t device, uint16_t axis, int32_t velocity,
                                     uint32_t acceleration, uint32_t deceleration,
                                     int32_t distance) {
  return mcAxisMoveRel(processLibrary(), device, axis, velocity, acceleration, deceleration,
                       distance);
}
// AxisMoveVel has no target, only a signed velocity with its two ramps.
ORVX_API int16_t ORVX_MC_AxisMoveVel(uint32_t device, uint16_t axis, int32_t velocity,
                                     uint32_t acceleration, uint32_t deceleration) {
  return mcAxisMoveVel(processLibrary(), device, axis, velocity, acceleration, deceleration);
}
// AxisChangePos and AxisChangeVel each take a single new value and no ramps.
ORVX_API int16_t ORVX_MC_AxisChangePos(uint32_t device, uint16_t axis, int32_t position) {
  return mcAxisChangePos(processLibrary(), device, axis, position);
}
ORVX_API int16_t ORVX_MC_AxisChangeVel(uint32_t device, uint16_t axis, int32_t velocity) {
  return mcAxisChangeVel(processLibrary(), device, axis, velocity);
}
ORVX_API int16_t ORVX_MC_AxisStop(uint32_t device, uint16_t axis) {
  return mcAxisStop(processLibrary(), device, axis);
}
ORVX_API int16_t ORVX_MC_AxisQuickStop(uint32_t device, uint16_t axis) {
  return mcAxisQuickStop(processLibrary(), device, axis);
}
// All nine arguments after the device reach mcAxisHomeStart in declaration order; ratio is the
// only floating-point argument among the exported motion calls.
ORVX_API int16_t ORVX_MC_AxisHomeStart(uint32_t device, uint16_t axis, uint16_t mode,
                                       uint32_t searchSpeed, uint32_t creepSpeed,
                                       uint32_t acceleration, uint32_t deceleration, int32_t offset,
                                       uint8_t loadEncoder, double ratio) {
  return mcAxisHomeStart(processLibrary(), device, axis, mode, searchSpeed, creepSpeed,
                         acceleration, deceleration, offset, loadEncoder, ratio);
}
// resetPosition and resetEncoder are separate uint8_t flags passed as given.
ORVX_API int16_t ORVX_MC_ResetAxisCounter(uint32_t device, uint16_t axis, uint8_t resetPosition,
                                          uint8_t resetEncoder) {
  return mcResetAxisCounter(processLibrary(), device, axis, resetPosition, resetEncoder);
}
ORVX_API int16_t ORVX_MC_AxisMove_CiA402_PV(uint32_t device, uint16_t axis, int32_t velocity,
                                            uint32_t acceleration, uint32_t deceleration) {
  return mcAxisMoveCia402Pv(processLibrary(), device, axis, velocity, acceleration, deceleration);
}
// torque is an int16_t here, the same width ORVX_MC_GetAxisActualTor reports, while slope is
// unsigned.
ORVX_API int16_t ORVX_MC_AxisMove_CiA402_PT(uint32_t device, uint16_t axis, int16_t torque,
                                            uint32_t slope) {
  return mcAxisMoveCia402Pt(processLibrary(), device, axis, torque, slope);
}

// The getters below each write one value through a pointer and return the library's int16_t
// result.
ORVX_API int16_t ORVX_MC_GetAxisActualPos(uint32_t device, uint16_t axis, int32_t* position) {
  return mcGetAxisActualPos(processLibrary(), device, axis, position);
}
ORVX_API int16_t ORVX_MC_GetAxisActualEnc(uint32_t device, uint16_t axis, int32_t* encoder) {
  return mcGetAxisActualEnc(processLibrary(), device, axis, encoder);
}
ORVX_API int16_t ORVX_MC_GetAxisActualVel(uint32_t device, uint16_t axis, int32_t* velocity) {
  return mcGetAxisActualVel(processLibrary(), device, axis, velocity);
}
ORVX_API int16_t ORVX_MC_GetAxisActualTor(uint32_t device, uint16_t axis, int16_t* torque) {
  return mcGetAxisActualTor(processLibrary(), device, axis, torque);
}
ORVX_API int16_t ORVX_MC_GetAxisState(uint32_t device, uint16_t axis, uint8_t* state) {
  return mcGetAxisState(processLibrary(), device, axis, state);
}
ORVX_API int16_t ORVX_MC_GetAxisDI(uint32_t device, uint16_t axis, uint16_t* di) {
  return mcGetAxisDi(processLibrary(), device, axis, di);
}

// The micro-step setting travels as a uint16_t exponent in both directions.
ORVX_API int16_t ORVX_MC_SetAxisMicroStep(uint32_t device, uint16_t axis, uint16_t exponent) {
  return mcSetAxisMicroStep(processLibrary(), device, axis, exponent);
}
ORVX_API int16_t ORVX_MC_GetAxisMicroStep(uint32_t device, uint16_t axis, uint16_t* exponent) {
  return mcGetAxisMicroStep(processLibrary(), device, axis, exponent);
}
// The four currents keep their order, current1 to current4, on both setting and getting.
ORVX_API int16_t ORVX_MC_SetAxisCurrent(uint32_t device, uint16_t axis, uint16_t current1,
                                        uint16_t current2, uint16_t current3, uint16_t current4) {
  return mcSetAxisCurrent(processLibrary(), device, axis, current1, current2, current3, current4);
}
ORVX_API int16_t ORVX_MC_GetAxisCurrent(uint32_t device, uint16_t axis, uint16_t* current1,
                                        uint16_t* current2, uint16_t* current3,
                                        uint16_t* current4) {
  return mcGetAxisCurrent(processLibrary(), device, axis, current1, current2, current3, current4);
}
ORVX_API int16_t ORVX_MC_SetLoadDefault(uint32_t device, uint8_t value) {
  return mcSetLoadDefault(processLibrary(), device, value);
}
// Unlike every other call here, this one has no out-parameter: the int16_t it returns is its only
// result.
ORVX_API int16_t ORVX_MC_GetLoadDefaultState(uint32_t device) {
  return mcGetLoadDefaultState(processLibrary(), device);
}

}  // extern "C"
