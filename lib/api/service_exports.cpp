// The exported service functions (OrvxlibService.h), each on the one process-wide instance.
#include "OrvxlibService.h"
#include "api/library_api.h"
#include "api/service_api.h"

using namespace orvx;

extern "C" {

// Takes no library argument, so it can translate codes before ORVX_Init has been called.
ORVX_API int16_t ORVXS_GetCodeText(int32_t kind, uint32_t code, char* text) {
  return getCodeText(kind, code, text);
}
// Like every export below except the code-text and capture functions, this runs on
// processLibrary(), the one instance that all callers in the process share.
ORVX_API int16_t ORVXS_GetDeviceState(uint32_t device, uint16_t* alStatus, uint16_t* alStatusCode) {
  return getDeviceState(processLibrary(), device, alStatus, alStatusCode);
}
// Affects every device at once and is refused while the cyclic task runs.
ORVX_API int16_t ORVXS_RequestState(uint16_t state) {
  return requestState(processLibrary(), state);
}
ORVX_API int16_t ORVXS_ReadRegister(uint32_t device, uint16_t address, uint16_t length,
                                    uint8_t* data) {
  return readRegister(processLibrary(), device, address, length, data);
}
ORVX_API int16_t ORVXS_WriteRegister(uint32_t device, uint16_t address, uint16_t length,
                                     const uint8_t* data) {
  return writeRegister(processLibrary(), device, address, length, data);
}
ORVX_API int16_t ORVXS_GetDeviceLink(uint32_t device, OrvxsLinkInfo* link) {
  return getDeviceLink(processLibrary(), device, link);
}
ORVX_API int16_t ORVXS_GetCycleFigures(OrvxsCycleFigures* figures) {
  return getCycleFigures(processLibrary(), figures);
}
ORVX_API int16_t ORVXS_GetDeviceWorkingCounter(uint32_t device, int32_t* share) {
  return getDeviceWorkingCounter(processLibrary(), device, share);
}
ORVX_API int16_t ORVXS_PopErrorText(char* text) {
  return popErrorText(processLibrary(), text);
}
// Device version texts come from getDeviceVersion, which also returns the SDO abort code of a
// failed read.
ORVX_API int16_t ORVXS_GetDeviceVersion(uint32_t device, char* hardware, char* software,
                                        int32_t* abortCode) {
  return getDeviceVersion(processLibrary(), device, hardware, software, abortCode);
}
// Pass a null `indexes` with capacity 0 to learn only the object count.
ORVX_API int16_t ORVXS_GetObjectList(uint32_t device, uint16_t* indexes, uint16_t capacity,
                                     uint16_t* count, int32_t* errorCode) {
  return getObjectList(processLibrary(), device, indexes, capacity, count, errorCode);
}
ORVX_API int16_t ORVXS_GetObjectInfo(uint32_t device, uint16_t index, OrvxsObjectInfo* info,
                                     int32_t* errorCode) {
  return getObjectInfo(processLibrary(), device, index, info, errorCode);
}
ORVX_API int16_t ORVXS_GetEntryInfo(uint32_t device, uint16_t index, uint8_t subIndex,
                                    OrvxsEntryInfo* info, int32_t* errorCode) {
  return getEntryInfo(processLibrary(), device, index, subIndex, info, errorCode);
}
// A null path ends capturing. The setting applies to the whole process and only to adapters opened
// after the call.
ORVX_API int16_t ORVXS_SetCaptureFile(const char* path) {
  return setCaptureFile(path);
}

}  // extern "C"
