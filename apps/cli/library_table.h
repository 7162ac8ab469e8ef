// The table of Orvxlib functions orvx calls. orvx links nothing of the library: the real table is
// filled from libOrvxlib.so with dlsym at the first call that needs it, and tests hand the tool a
// table of their own.
#pragma once

#include <Orvxlib.h>

#include <string>

namespace orvx::cli {

struct LibraryTable {
  decltype(&ORVX_GetAdapterInfo) getAdapterInfo = nullptr;
  decltype(&ORVX_Init) init = nullptr;
  decltype(&ORVX_Close) close = nullptr;
  decltype(&ORVX_GetDeviceInfo) getDeviceInfo = nullptr;
  decltype(&ORVX_GetDeviceName) getDeviceName = nullptr;
  decltype(&ORVX_GetMasterState) getMasterState = nullptr;
  decltype(&ORVX_GetDevicePowerInfo) getDevicePowerInfo = nullptr;
  decltype(&ORVX_GetDeviceVersion) getDeviceVersion = nullptr;
  decltype(&ORVX_StartDeviceOpTask) startDeviceOpTask = nullptr;
  decltype(&ORVX_StopDeviceOpTask) stopDeviceOpTask = nullptr;
  decltype(&ORVX_GetPDOSize) getPdoSize = nullptr;
  decltype(&ORVX_GetRxPDOData) getRxPdoData = nullptr;
  decltype(&ORVX_GetTxPDOData) getTxPdoData = nullptr;
  decltype(&ORVX_GetSdoObject) getSdoObject = nullptr;
  decltype(&ORVX_SetSdoObject) setSdoObject = nullptr;
  decltype(&ORVX_ReadDI) readDi = nullptr;
  decltype(&ORVX_WriteDO) writeDo = nullptr;
  decltype(&ORVX_ReadAIH) readAih = nullptr;
  decltype(&ORVX_WriteAOVoltageH) writeAoVoltageH = nullptr;
  decltype(&ORVX_WriteAOCurrentH) writeAoCurrentH = nullptr;
};

// Loads libOrvxlib.so once per process and resolves every function of the table. Where it looks:
//   1. $ORVX_LIBRARY, when set: that file and nothing else (tests, or a particular build);
//   2. "libOrvxlib.so" through the dynamic loader's own search (LD_LIBRARY_PATH, ld.so.cache);
//   3. beside the executable, then $ORIGIN/../../lib/api/libOrvxlib.so (the build tree).
// Returns the table, or nullptr with `error` naming what was tried or which function is missing.
// The library stays loaded for the life of the process (its threads may still run).
const LibraryTable* loadLibrary(std::string& error);

}  // namespace orvx::cli
