// The table of Orvxlib functions the programs call. The programs link nothing of the library: the
// table is filled from libOrvxlib.so with dlsym (library_loader.h), and tests hand a program a
// table of their own.
#pragma once

#include <Orvxlib.h>
#include <OrvxlibService.h>

#include "encoder_functions.h"

#include <cstdint>
#include <type_traits>

// A pointer type whose decltype would not fit the list's columns.
using FwProgressSetter = decltype(&ORVX_SetFWProgressCallback);

// Every function of the table: X(member, exported name, pointer type). Each type is taken from
// the declaration in Orvxlib.h, so a table that no longer fits the library fails to compile.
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
  X(fwUpdate, ORVX_FWUpdate, decltype(&ORVX_FWUpdate))                               \
  ORVX_MOTION_FUNCTIONS(X)                                                           \
  ORVX_ENCODER_FUNCTIONS(X)                                                          \
  ORVX_SERVICE_FUNCTIONS(X)

// The motion functions, kept apart so that the lists grow without touching each other.
#define ORVX_MOTION_FUNCTIONS(X)                                                       \
  X(mcSetAxisServoOn, ORVX_MC_SetAxisServoON, decltype(&ORVX_MC_SetAxisServoON))       \
  X(mcResetAxisError, ORVX_MC_ResetAxisError, decltype(&ORVX_MC_ResetAxisError))       \
  X(mcAxisMoveAbs, ORVX_MC_AxisMoveAbs, decltype(&ORVX_MC_AxisMoveAbs))                \
  X(mcAxisMoveRel, ORVX_MC_AxisMoveRel, decltype(&ORVX_MC_AxisMoveRel))                \
  X(mcAxisMoveVel, ORVX_MC_AxisMoveVel, decltype(&ORVX_MC_AxisMoveVel))                \
  X(mcAxisChangePos, ORVX_MC_AxisChangePos, decltype(&ORVX_MC_AxisChangePos))          \
  X(mcAxisChangeVel, ORVX_MC_AxisChangeVel, decltype(&ORVX_MC_AxisChangeVel))          \
  X(mcAxisStop, ORVX_MC_AxisStop, decltype(&ORVX_MC_AxisStop))                         \
  X(mcAxisQuickStop, ORVX_MC_AxisQuickStop, decltype(&ORVX_MC_AxisQuickStop))          \
  X(mcAxisHomeStart, ORVX_MC_AxisHomeStart, decltype(&ORVX_MC_AxisHomeStart))          \
  X(mcResetAxisCounter, ORVX_MC_ResetAxisCounter, decltype(&ORVX_MC_ResetAxisCounter)) \
  X(mcGetAxisActualPos, ORVX_MC_GetAxisActualPos, decltype(&ORVX_MC_GetAxisActualPos)) \
  X(mcGetAxisActualEnc, ORVX_MC_GetAxisActualEnc, decltype(&ORVX_MC_GetAxisActualEnc)) \
  X(mcGetAxisActualVel, ORVX_MC_GetAxisActualVel, decltype(&ORVX_MC_GetAxisActualVel)) \
  X(mcGetAxisState, ORVX_MC_GetAxisState, decltype(&ORVX_MC_GetAxisState))             \
  X(mcGetAxisDi, ORVX_MC_GetAxisDI, decltype(&ORVX_MC_GetAxisDI))

// The service functions (OrvxlibService.h) that orvx's diagnostic commands use.
#define ORVX_SERVICE_FUNCTIONS(X)                                                      \
  X(getCodeText, ORVXS_GetCodeText, decltype(&ORVXS_GetCodeText))                      \
  X(getDeviceState, ORVXS_GetDeviceState, decltype(&ORVXS_GetDeviceState))             \
  X(requestState, ORVXS_RequestState, decltype(&ORVXS_RequestState))                   \
  X(readRegister, ORVXS_ReadRegister, decltype(&ORVXS_ReadRegister))                   \
  X(writeRegister, ORVXS_WriteRegister, decltype(&ORVXS_WriteRegister))                \
  X(getDeviceLink, ORVXS_GetDeviceLink, decltype(&ORVXS_GetDeviceLink))                \
  X(getCycleFigures, ORVXS_GetCycleFigures, decltype(&ORVXS_GetCycleFigures))          \
  X(getDeviceWorkingCounter, ORVXS_GetDeviceWorkingCounter,                            \
    decltype(&ORVXS_GetDeviceWorkingCounter))                                          \
  X(popErrorText, ORVXS_PopErrorText, decltype(&ORVXS_PopErrorText))                   \
  X(getDeviceVersionDetail, ORVXS_GetDeviceVersion, decltype(&ORVXS_GetDeviceVersion)) \
  X(getObjectList, ORVXS_GetObjectList, decltype(&ORVXS_GetObjectList))                \
  X(getObjectInfo, ORVXS_GetObjectInfo, decltype(&ORVXS_GetObjectInfo))                \
  X(getEntryInfo, ORVXS_GetEntryInfo, decltype(&ORVXS_GetEntryInfo))                   \
  X(setCaptureFile, ORVXS_SetCaptureFile, decltype(&ORVXS_SetCaptureFile))

namespace orvx::app {

// Holds one function pointer per entry of ORVX_LIBRARY_FUNCTIONS, each null until a LibraryLoader
// fills it. The same list drives the loader's stubs, its dlsym lookups and its copying of a
// handed-in table, so adding one X(member, exported name, type) line to a list gives the member,
// its stub and its lookup together. ORVX_MOTION_FUNCTIONS and ORVX_SERVICE_FUNCTIONS may be
// defined after the list that names them, since a macro's body is expanded only where it is used.
struct LibraryTable {
// std::type_identity_t turns whatever spelling the list gives for the type into a single type
// name. This makes "T member" a valid declaration even for a type that would otherwise need
// declarator syntax written around the name, such as a pointer to function. The stubs in
// library_loader.cpp return int16_t, so a listed function with another return type would fail to
// compile there.
#define ORVX_TABLE_MEMBER(member, name, type) std::type_identity_t<type> member = nullptr;
  // Expands to one member declaration per entry, in list order, including the motion, encoder and
  // service lists.
  ORVX_LIBRARY_FUNCTIONS(ORVX_TABLE_MEMBER)
#undef ORVX_TABLE_MEMBER
};

}  // namespace orvx::app
