// The library's operations on a given Library object: one per ORVX_* function, with the same
// arguments and results (see Orvxlib.h for what each does and returns). The exported functions
// call these on processLibrary(); tests call them on an object of their own.
#pragma once

#include <cstdint>

#include "Orvxlib.h"
#include "api/encoder_api.h"
#include "api/library.h"
#include "api/motion_api.h"

namespace orvx {

// Adapters.
int16_t getAdapterInfo(Library& library, int16_t* count, uint16_t adapterNo, char* description);
int16_t setRedundantAdapter(Library& library, uint16_t adapterNo);

// Initialisation, device queries and shutdown.
int16_t initLibrary(Library& library, uint16_t adapterNo, int32_t* deviceCount);
int16_t closeLibrary(Library& library);
int16_t getDeviceInfo(Library& library, uint32_t device, DeviceRecord* record);
int16_t getDeviceName(Library& library, uint32_t device, char* name);
int16_t getDeviceNoById(Library& library, uint32_t* device, uint16_t id);
int16_t getMasterState(Library& library, int32_t* responding, int32_t* respondingCount,
                       int32_t* segmentState, int32_t* workingCounter);
int16_t getDevicePowerInfo(Library& library, uint32_t device, float* voltage0, float* voltage1,
                           float* current);
// With `abortCode` (may be null): the slave's abort code when the status is 63, else 0.
int16_t getDeviceVersion(Library& library, uint32_t device, char* hardware, char* software,
                         int32_t* abortCode = nullptr);

// Cyclic operation.
int16_t startDeviceOpTask(Library& library, uint16_t periodMs, uint32_t tolerance);
int16_t stopDeviceOpTask(Library& library);

// Raw process data and CoE objects.
int16_t getPdoSize(Library& library, uint32_t device, int32_t* inputBytes, int32_t* outputBytes);
int16_t getRxPdoData(Library& library, uint8_t* buffer, uint32_t length);
int16_t getTxPdoData(Library& library, uint8_t* buffer, uint32_t length);
int16_t setRxPdoData(Library& library, const uint8_t* data, uint32_t length);
int16_t getRxPdoObject(Library& library, uint32_t device, uint8_t offset, uint8_t bits,
                       uint32_t* value);
int16_t getTxPdoObject(Library& library, uint32_t device, uint8_t offset, uint8_t bits,
                       uint32_t* value);
int16_t setRxPdoObject(Library& library, uint32_t device, uint8_t offset, uint8_t bits,
                       uint32_t value);
int16_t getSdoData(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                   int32_t* value);
int16_t setSdoData(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                   int32_t value);
int16_t getSdoObject(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                     int16_t size, int32_t* value, int32_t* abortCode);
int16_t setSdoObject(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                     int16_t size, int32_t value, int32_t* abortCode);

// Digital and analog I/O.
int16_t readDi(Library& library, uint32_t device, uint16_t port, uint8_t* value);
int16_t writeDo(Library& library, uint32_t device, uint16_t port, uint8_t value);
int16_t readAiH(Library& library, uint32_t device, uint16_t channel, int32_t* code);
int16_t readAiScanH(Library& library, uint32_t device, uint16_t count, int32_t* codes);
int16_t writeAoVoltageH(Library& library, uint32_t device, uint16_t channel, uint16_t range,
                        uint16_t code);
int16_t writeAoCurrentH(Library& library, uint32_t device, uint16_t channel, uint16_t range,
                        uint16_t code);

// EEPROM, device ID and firmware.
int16_t readEep(Library& library, uint16_t device, uint16_t byteCount, uint8_t* buffer);
int16_t writeEep(Library& library, uint16_t device, uint16_t byteCount, const uint16_t* buffer);
int16_t getEepFailedWord(Library& library, uint16_t device, int32_t* wordAddress);
int16_t backupBin(Library& library, uint16_t device, const char* path);
int16_t recoverBin(Library& library, uint16_t device, const char* path);
int16_t setDeviceId(Library& library, uint16_t device, uint32_t id);
int16_t setFwProgressCallback(Library& library, ORVX_FWProgressCallback callback, void* user);
int16_t fwUpdate(Library& library, uint16_t adapterNo, uint16_t device, const char* path);

}  // namespace orvx
