// The service functions of OrvxlibService.h on a given Library object, one per ORVXS_* function
// with the same arguments and results; the exported functions call them on processLibrary().
#pragma once

#include <cstdint>

#include "OrvxlibService.h"
#include "api/library.h"

namespace orvx {

// 51 before a successful ORVX_Init, 2 for a device not below the device count, else 0.
int16_t checkServiceDevice(Library& library, uint32_t device);
// Copies `source` into a text buffer of ORVXS_TEXT_SIZE bytes, cut to fit, with its NUL.
void copyServiceText(char* text, const char* source);

int16_t getCodeText(int32_t kind, uint32_t code, char* text);
int16_t getDeviceState(Library& library, uint32_t device, uint16_t* alStatus,
                       uint16_t* alStatusCode);
int16_t requestState(Library& library, uint16_t state);
int16_t readRegister(Library& library, uint32_t device, uint16_t address, uint16_t length,
                     uint8_t* data);
int16_t writeRegister(Library& library, uint32_t device, uint16_t address, uint16_t length,
                      const uint8_t* data);
int16_t getDeviceLink(Library& library, uint32_t device, OrvxsLinkInfo* link);
int16_t getCycleFigures(Library& library, OrvxsCycleFigures* figures);
int16_t getDeviceWorkingCounter(Library& library, uint32_t device, int32_t* share);
int16_t popErrorText(Library& library, char* text);

int16_t getObjectList(Library& library, uint32_t device, uint16_t* indexes, uint16_t capacity,
                      uint16_t* count, int32_t* errorCode);
int16_t getObjectInfo(Library& library, uint32_t device, uint16_t index, OrvxsObjectInfo* info,
                      int32_t* errorCode);
int16_t getEntryInfo(Library& library, uint32_t device, uint16_t index, uint8_t subIndex,
                     OrvxsEntryInfo* info, int32_t* errorCode);

// Process-wide: adapters opened after it write their frames to `path` (null: no longer).
int16_t setCaptureFile(const char* path);

}  // namespace orvx
