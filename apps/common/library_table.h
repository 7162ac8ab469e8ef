// The table of Orvxlib functions the programs call. The programs link nothing of the library: the
// table is filled from libOrvxlib.so with dlsym (library_loader.h), and tests hand a program a
// table of their own.
#pragma once

#include <Orvxlib.h>

#include <cstdint>
#include <type_traits>

// A pointer type whose decltype would not fit the list's columns.
using FwProgressSetter = decltype(&ORVX_SetFWProgressCallback);

// Every function of the table: X(member, exported name, pointer type). A function the library
// does not export yet is given its type here until Orvxlib.h declares it.
#define ORVX_LIBRARY_FUNCTIONS(X)                                                    \
  X(getAdapterInfo, ORVX_GetAdapterInfo, decltype(&ORVX_GetAdapterInfo))             \
  X(init, ORVX_Init, decltype(&ORVX_Init))                                           \
  X(close, ORVX_Close, decltype(&ORVX_Close))                                        \
  X(getDeviceInfo, ORVX_GetDeviceInfo, decltype(&ORVX_GetDeviceInfo))                \
  X(getDeviceName, ORVX_GetDeviceName, decltype(&ORVX_GetDeviceName))                \
  X(getMasterState, ORVX_GetMasterState, decltype(&ORVX_GetMasterState))             \
  X(getDevicePowerInfo, ORVX_GetDevicePowerInfo, decltype(&ORVX_GetDevicePowerInfo)) \
  X(getDeviceVersion, ORVX_GetDeviceVersion, decltype(&ORVX_GetDeviceVersion))       \
  X(startDeviceOpTask, ORVX_StartDeviceOpTask, decltype(&ORVX_StartDeviceOpTask))    \
  X(stopDeviceOpTask, ORVX_StopDeviceOpTask, decltype(&ORVX_StopDeviceOpTask))       \
  X(getPdoSize, ORVX_GetPDOSize, decltype(&ORVX_GetPDOSize))                         \
  X(getRxPdoData, ORVX_GetRxPDOData, decltype(&ORVX_GetRxPDOData))                   \
  X(getTxPdoData, ORVX_GetTxPDOData, decltype(&ORVX_GetTxPDOData))                   \
  X(getSdoObject, ORVX_GetSdoObject, decltype(&ORVX_GetSdoObject))                   \
  X(setSdoObject, ORVX_SetSdoObject, decltype(&ORVX_SetSdoObject))                   \
  X(readDi, ORVX_ReadDI, decltype(&ORVX_ReadDI))                                     \
  X(writeDo, ORVX_WriteDO, decltype(&ORVX_WriteDO))                                  \
  X(readAih, ORVX_ReadAIH, decltype(&ORVX_ReadAIH))                                  \
  X(writeAoVoltageH, ORVX_WriteAOVoltageH, decltype(&ORVX_WriteAOVoltageH))          \
  X(writeAoCurrentH, ORVX_WriteAOCurrentH, decltype(&ORVX_WriteAOCurrentH))          \
  X(getSdoData, ORVX_GetSdoData, decltype(&ORVX_GetSdoData))                         \
  X(setSdoData, ORVX_SetSdoData, decltype(&ORVX_SetSdoData))                         \
  X(getTxPdoObject, ORVX_GetTxPDOObject, decltype(&ORVX_GetTxPDOObject))             \
  X(setRxPdoObject, ORVX_SetRxPDOObject, decltype(&ORVX_SetRxPDOObject))             \
  X(readEep, ORVX_ReadEEP, decltype(&ORVX_ReadEEP))                                  \
  X(setDeviceId, ORVX_SetDeviceID, decltype(&ORVX_SetDeviceID))                      \
  X(writeEep, ORVX_WriteEEP, decltype(&ORVX_WriteEEP))                               \
  X(getEepFailedWord, ORVX_GetEEPFailedWord, decltype(&ORVX_GetEEPFailedWord))       \
  X(backupBin, ORVX_BackupBin, decltype(&ORVX_BackupBin))                            \
  X(recoverBin, ORVX_RecoverBin, decltype(&ORVX_RecoverBin))                         \
  X(setFwProgressCallback, ORVX_SetFWProgressCallback, FwProgressSetter)             \
  X(fwUpdate, ORVX_FWUpdate, decltype(&ORVX_FWUpdate))

namespace orvx::app {

struct LibraryTable {
#define ORVX_TABLE_MEMBER(member, name, type) std::type_identity_t<type> member = nullptr;
  ORVX_LIBRARY_FUNCTIONS(ORVX_TABLE_MEMBER)
#undef ORVX_TABLE_MEMBER
};

}  // namespace orvx::app
