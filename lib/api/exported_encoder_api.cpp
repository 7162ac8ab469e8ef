// The exported encoder functions: each hands its arguments to the library's operation on the one
// process-wide instance.
#include "Orvxlib.h"
#include "api/encoder_api.h"
#include "api/library.h"

using namespace orvx;

extern "C" {
// Each encoder wrapper takes a device and channel pair and passes them, with the rest unchanged,
// to the library operation on processLibrary(). It returns that operation's int16_t status as is;
// out-pointers are filled by that operation.
ORVX_API int16_t ORVX_GetEncCount(uint32_t device, uint16_t channel, int32_t* count) {
  return getEncCount(processLibrary(), device, channel, count);
}
// ResetEncCount below carries no value at all, so the count it leaves is decided in resetEncCount,
// not by the caller.
ORVX_API int16_t ORVX_SetEncCount(uint32_t device, uint16_t channel, int32_t count) {
  return setEncCount(processLibrary(), device, channel, count);
}
ORVX_API int16_t ORVX_ResetEncCount(uint32_t device, uint16_t channel) {
  return resetEncCount(processLibrary(), device, channel);
}
// Getters in this block report through int16_t pointers while the matching setters take uint32_t
// (mode, property, endIndex, trigger, the bit counts). The wrappers do no range check between the
// two widths.
ORVX_API int16_t ORVX_GetEncCountingMode(uint32_t device, uint16_t channel, int16_t* mode) {
  return getEncCountingMode(processLibrary(), device, channel, mode);
}
ORVX_API int16_t ORVX_SetEncCountingMode(uint32_t device, uint16_t channel, uint32_t mode) {
  return setEncCountingMode(processLibrary(), device, channel, mode);
}
ORVX_API int16_t ORVX_GetEnableEncLatch(uint32_t device, uint16_t channel, int16_t* enabled) {
  return getEnableEncLatch(processLibrary(), device, channel, enabled);
}
// enable is a uint8_t passed on as given; the wrapper does not reduce it to 0 or 1.
ORVX_API int16_t ORVX_SetEnableEncLatch(uint32_t device, uint16_t channel, uint8_t enable) {
  return setEnableEncLatch(processLibrary(), device, channel, enable);
}
ORVX_API int16_t ORVX_GetEncLatchCount(uint32_t device, uint16_t channel, int32_t* count) {
  return getEncLatchCount(processLibrary(), device, channel, count);
}
// The trigger count comes back as int16_t while the latch counts themselves are int32_t.
ORVX_API int16_t ORVX_GetEncLatchTriggerCount(uint32_t device, uint16_t channel, int16_t* count) {
  return getEncLatchTriggerCount(processLibrary(), device, channel, count);
}
ORVX_API int16_t ORVX_ResetEncLatchCount(uint32_t device, uint16_t channel) {
  return resetEncLatchCount(processLibrary(), device, channel);
}
// The Ex latch has its own enable and its own reset, separate from the plain latch above, and
// reads two counts, first and second, in one call.
ORVX_API int16_t ORVX_GetEnableEncExLatch(uint32_t device, uint16_t channel, int16_t* enabled) {
  return getEnableEncExLatch(processLibrary(), device, channel, enabled);
}
ORVX_API int16_t ORVX_SetEnableEncExLatch(uint32_t device, uint16_t channel, uint8_t enable) {
  return setEnableEncExLatch(processLibrary(), device, channel, enable);
}
ORVX_API int16_t ORVX_GetEncExLatchCount(uint32_t device, uint16_t channel, int32_t* first,
                                         int32_t* second) {
  return getEncExLatchCount(processLibrary(), device, channel, first, second);
}
ORVX_API int16_t ORVX_ResetEncExLatchCount(uint32_t device, uint16_t channel) {
  return resetEncExLatchCount(processLibrary(), device, channel);
}
// modeFlag, start and interval go to the library as given; the wrapper checks neither interval for
// zero nor start against the current count.
ORVX_API int16_t ORVX_EnableEncEquidCompare(uint32_t device, uint16_t channel, uint8_t modeFlag,
                                            int32_t start, int32_t interval) {
  return enableEncEquidCompare(processLibrary(), device, channel, modeFlag, start, interval);
}
// This call carries no positions; the array calls below are the ones that take an end index and a
// position and trigger for each entry.
ORVX_API int16_t ORVX_EnableEncArrayCompare(uint32_t device, uint16_t channel) {
  return enableEncArrayCompare(processLibrary(), device, channel);
}
ORVX_API int16_t ORVX_DisableEncCompare(uint32_t device, uint16_t channel) {
  return disableEncCompare(processLibrary(), device, channel);
}
// Both pointers are written by getEncNextComparePos; the wrapper does not read valid itself.
ORVX_API int16_t ORVX_GetEncNextComparePos(uint32_t device, uint16_t channel, int16_t* valid,
                                           int32_t* position) {
  return getEncNextComparePos(processLibrary(), device, channel, valid, position);
}
ORVX_API int16_t ORVX_GetCmpTrigProperty(uint32_t device, uint16_t channel, int16_t* property) {
  return getCmpTrigProperty(processLibrary(), device, channel, property);
}
ORVX_API int16_t ORVX_SetCmpTrigProperty(uint32_t device, uint16_t channel, uint32_t property) {
  return setCmpTrigProperty(processLibrary(), device, channel, property);
}
ORVX_API int16_t ORVX_GetArrCmpEndIdx(uint32_t device, uint16_t channel, int16_t* endIndex) {
  return getArrCmpEndIdx(processLibrary(), device, channel, endIndex);
}
ORVX_API int16_t ORVX_SetArrCmpEndIdx(uint32_t device, uint16_t channel, uint32_t endIndex) {
  return setArrCmpEndIdx(processLibrary(), device, channel, endIndex);
}
// entry is a signed int32_t index passed as given, with no check against the end index in this
// wrapper.
ORVX_API int16_t ORVX_GetArrCmpPosTrigger(uint32_t device, uint16_t channel, int32_t entry,
                                          int32_t* position, int16_t* trigger) {
  return getArrCmpPosTrigger(processLibrary(), device, channel, entry, position, trigger);
}
ORVX_API int16_t ORVX_SetArrCmpPosTrigger(uint32_t device, uint16_t channel, int32_t entry,
                                          int32_t position, uint32_t trigger) {
  return setArrCmpPosTrigger(processLibrary(), device, channel, entry, position, trigger);
}
// The two bit counts travel in the order first then second, as int16_t on reading and uint32_t on
// writing.
ORVX_API int16_t ORVX_GetAbsEncBits(uint32_t device, uint16_t channel, int16_t* first,
                                    int16_t* second) {
  return getAbsEncBits(processLibrary(), device, channel, first, second);
}
ORVX_API int16_t ORVX_SetAbsEncBits(uint32_t device, uint16_t channel, uint32_t first,
                                    uint32_t second) {
  return setAbsEncBits(processLibrary(), device, channel, first, second);
}
ORVX_API int16_t ORVX_GetAbsEncMode(uint32_t device, uint16_t channel, int16_t* mode) {
  return getAbsEncMode(processLibrary(), device, channel, mode);
}
ORVX_API int16_t ORVX_SetAbsEncMode(uint32_t device, uint16_t channel, uint32_t mode) {
  return setAbsEncMode(processLibrary(), device, channel, mode);
}
ORVX_API int16_t ORVX_GetAbsEncState(uint32_t device, uint16_t channel, int16_t* state) {
  return getAbsEncState(processLibrary(), device, channel, state);
}
// GetAbsEncCount and GetAbsEncCheckCnt both report a pair of int32_t values through first and
// second; only the check counts have a reset call.
ORVX_API int16_t ORVX_GetAbsEncCount(uint32_t device, uint16_t channel, int32_t* first,
                                     int32_t* second) {
  return getAbsEncCount(processLibrary(), device, channel, first, second);
}
ORVX_API int16_t ORVX_GetAbsEncCheckCnt(uint32_t device, uint16_t channel, int32_t* first,
                                        int32_t* second) {
  return getAbsEncCheckCnt(processLibrary(), device, channel, first, second);
}
ORVX_API int16_t ORVX_ResetAbsEncCheckCnt(uint32_t device, uint16_t channel) {
  return resetAbsEncCheckCnt(processLibrary(), device, channel);
}

}  // extern "C"
