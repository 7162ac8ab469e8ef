// The exported functions: each hands its arguments to the library's operation on the one
// process-wide instance. ORVX_GetDllVer and ORVX_DelayUs need no instance (version_api.cpp).
#include "Orvxlib.h"
#include "api/library_api.h"

using namespace orvx;

extern "C" {

// Each wrapper here evaluates processLibrary() on every call and returns the library operation's
// int16_t status unchanged; out-pointers such as count and description are written by that
// operation and not checked here.
ORVX_API int16_t ORVX_GetAdapterInfo(int16_t* count, uint16_t adapterNo, char* description) {
  return getAdapterInfo(processLibrary(), count, adapterNo, description);
}
ORVX_API int16_t ORVX_SetRedundantAdapter(uint16_t adapterNo) {
  return setRedundantAdapter(processLibrary(), adapterNo);
}

// ORVX_FWUpdate stops the cyclic work and drops what the library knew of the segment, so a caller
// that wants the devices back calls this again after a download.
ORVX_API int16_t ORVX_Init(uint16_t adapterNo, int32_t* deviceCount) {
  return initLibrary(processLibrary(), adapterNo, deviceCount);
}
ORVX_API int16_t ORVX_Close() {
  return closeLibrary(processLibrary());
}
// device is uint32_t in most calls of this file, but the Sdo, EEP, BackupBin, RecoverBin,
// SetDeviceID and FWUpdate calls take uint16_t. A larger number passed to those is cut to its low
// 16 bits by the C call itself, so 65537 arrives as 1.
ORVX_API int16_t ORVX_GetDeviceInfo(uint32_t device, DeviceRecord* record) {
  return getDeviceInfo(processLibrary(), device, record);
}
ORVX_API int16_t ORVX_GetDeviceName(uint32_t device, char* name) {
  return getDeviceName(processLibrary(), device, name);
}
// The found device number comes back through the first pointer while id goes in by value, the
// reverse of the device-first order of the other calls.
ORVX_API int16_t ORVX_GetDeviceNoByID(uint32_t* device, uint16_t id) {
  return getDeviceNoById(processLibrary(), device, id);
}
ORVX_API int16_t ORVX_GetMasterState(int32_t* responding, int32_t* respondingCount,
                                     int32_t* segmentState, int32_t* workingCounter) {
  return getMasterState(processLibrary(), responding, respondingCount, segmentState,
                        workingCounter);
}
ORVX_API int16_t ORVX_GetDevicePowerInfo(uint32_t device, float* voltage0, float* voltage1,
                                         float* current) {
  return getDevicePowerInfo(processLibrary(), device, voltage0, voltage1, current);
}
ORVX_API int16_t ORVX_GetDeviceVersion(uint32_t device, char* hardware, char* software) {
  return getDeviceVersion(processLibrary(), device, hardware, software);
}

// The reserved first argument is never read; only periodMs and tolerance reach startDeviceOpTask.
ORVX_API int16_t ORVX_StartDeviceOpTask(int32_t /*reserved*/, uint16_t periodMs,
                                        uint32_t tolerance) {
  return startDeviceOpTask(processLibrary(), periodMs, tolerance);
}
// The reserved argument is ignored here too; ORVX_FWUpdate also calls stopDeviceOpTask itself
// before it reopens the port.
ORVX_API int16_t ORVX_StopDeviceOpTask(int32_t /*reserved*/) {
  return stopDeviceOpTask(processLibrary());
}

ORVX_API int16_t ORVX_GetPDOSize(uint32_t device, int32_t* inputBytes, int32_t* outputBytes) {
  return getPdoSize(processLibrary(), device, inputBytes, outputBytes);
}
// Neither buffer nor length is checked in these whole-buffer wrappers; both go to the library as
// given.
ORVX_API int16_t ORVX_GetRxPDOData(uint8_t* buffer, uint32_t length) {
  return getRxPdoData(processLibrary(), buffer, length);
}
ORVX_API int16_t ORVX_GetTxPDOData(uint8_t* buffer, uint32_t length) {
  return getTxPdoData(processLibrary(), buffer, length);
}
ORVX_API int16_t ORVX_SetRxPDOData(const uint8_t* data, uint32_t length) {
  return setRxPdoData(processLibrary(), data, length);
}
// The object calls pick a field in one device's data by a uint8_t offset and bit count, with the
// value always carried as uint32_t.
ORVX_API int16_t ORVX_GetRxPDOObject(uint32_t device, uint8_t offset, uint8_t bits,
                                     uint32_t* value) {
  return getRxPdoObject(processLibrary(), device, offset, bits, value);
}
ORVX_API int16_t ORVX_GetTxPDOObject(uint32_t device, uint8_t offset, uint8_t bits,
                                     uint32_t* value) {
  return getTxPdoObject(processLibrary(), device, offset, bits, value);
}
ORVX_API int16_t ORVX_SetRxPDOObject(uint32_t device, uint8_t offset, uint8_t bits,
                                     uint32_t value) {
  return setRxPdoObject(processLibrary(), device, offset, bits, value);
}
ORVX_API int16_t ORVX_GetSdoData(uint16_t device, uint16_t index, uint8_t subIndex,
                                 int32_t* value) {
  return getSdoData(processLibrary(), device, index, subIndex, value);
}
ORVX_API int16_t ORVX_SetSdoData(uint16_t device, uint16_t index, uint8_t subIndex, int32_t value) {
  return setSdoData(processLibrary(), device, index, subIndex, value);
}
// Unlike GetSdoData and SetSdoData, the object forms add a size and an abortCode out-pointer, both
// handed on unchanged.
ORVX_API int16_t ORVX_GetSdoObject(uint16_t device, uint16_t index, uint8_t subIndex, int16_t size,
                                   int32_t* value, int32_t* abortCode) {
  return getSdoObject(processLibrary(), device, index, subIndex, size, value, abortCode);
}
ORVX_API int16_t ORVX_SetSdoObject(uint16_t device, uint16_t index, uint8_t subIndex, int16_t size,
                                   int32_t value, int32_t* abortCode) {
  return setSdoObject(processLibrary(), device, index, subIndex, size, value, abortCode);
}

ORVX_API int16_t ORVX_ReadDI(uint32_t device, uint16_t port, uint8_t* value) {
  return readDi(processLibrary(), device, port, value);
}
ORVX_API int16_t ORVX_WriteDO(uint32_t device, uint16_t port, uint8_t value) {
  return writeDo(processLibrary(), device, port, value);
}
ORVX_API int16_t ORVX_ReadAIH(uint32_t device, uint16_t channel, int32_t* code) {
  return readAiH(processLibrary(), device, channel, code);
}
ORVX_API int16_t ORVX_ReadAIScanH(uint32_t device, uint16_t count, int32_t* codes) {
  return readAiScanH(processLibrary(), device, count, codes);
}
ORVX_API int16_t ORVX_WriteAOVoltageH(uint32_t device, uint16_t channel, uint16_t range,
                                      uint16_t code) {
  return writeAoVoltageH(processLibrary(), device, channel, range, code);
}
ORVX_API int16_t ORVX_WriteAOCurrentH(uint32_t device, uint16_t channel, uint16_t range,
                                      uint16_t code) {
  return writeAoCurrentH(processLibrary(), device, channel, range, code);
}

ORVX_API int16_t ORVX_ReadEEP(uint16_t device, uint16_t byteCount, uint8_t* buffer) {
  return readEep(processLibrary(), device, byteCount, buffer);
}
// Writing takes 16-bit words while ORVX_ReadEEP fills bytes; byteCount reaches the library as
// given in both.
ORVX_API int16_t ORVX_WriteEEP(uint16_t device, uint16_t byteCount, const uint16_t* buffer) {
  return writeEep(processLibrary(), device, byteCount, buffer);
}
ORVX_API int16_t ORVX_GetEEPFailedWord(uint16_t device, int32_t* wordAddress) {
  return getEepFailedWord(processLibrary(), device, wordAddress);
}
ORVX_API int16_t ORVX_BackupBin(uint16_t device, const char* path) {
  return backupBin(processLibrary(), device, path);
}
ORVX_API int16_t ORVX_RecoverBin(uint16_t device, const char* path) {
  return recoverBin(processLibrary(), device, path);
}
ORVX_API int16_t ORVX_SetDeviceID(uint16_t device, uint32_t id) {
  return setDeviceId(processLibrary(), device, id);
}
// Stores callback and user and returns Ok. A null callback is accepted and turns reporting off,
// since the download calls it only when it is non-null, with the bytes done so far, the file size
// and user: 200704 remaining of 204800 gives 4096, 204800, user.
ORVX_API int16_t ORVX_SetFWProgressCallback(ORVX_FWProgressCallback callback, void* user) {
  return setFwProgressCallback(processLibrary(), callback, user);
}
// A null path, an unusable adapterNo, an unreadable file or a device beyond an initialised segment
// fail before anything is stopped. After that the cyclic task and supervision stop, the port on
// adapterNo is reopened and scanned, and the segment is forgotten whether or not the download
// succeeded.
ORVX_API int16_t ORVX_FWUpdate(uint16_t adapterNo, uint16_t device, const char* path) {
  return fwUpdate(processLibrary(), adapterNo, device, path);
}

}  // extern "C"
