// The device library as one object: it owns the EtherCAT master (context, port, process image),
// the library's state in named parts and the threads that work on them (the cycle timer and the
// supervision thread). The ORVX_* functions are thin wrappers over one process-wide instance
// (processLibrary()); a test makes its own, on a virtual clock if it likes, and drops it after.
//
// A part for a further concern (encoder channels, EEPROM and firmware, ...) is a member of its
// own type here, declared in that concern's header; the state of one concern is not spread over
// the others.
//
// Threads: the caller's thread, the cycle tick (timer thread) and the supervision thread use the
// object; each part says which of them touches what.
#pragma once

#include "api/eeprom_firmware_state.h"
#include "api/library_parts.h"
#include "api/master_instance.h"
#include "api/motion_module_state.h"
#include "api/sdo_access.h"
#include "api/startup_times.h"
#include "platform/clock.h"

namespace orvx {

struct Library {
  explicit Library(Clock& clock = systemClock());
  // Ends cyclic operation and supervision and closes the port, as ORVX_Close does.
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  Clock& clock;             // every wait of the library and its master
  MasterInstance master;    // context, port and process image
  SdoTransport sdo;         // how the library's SDO transfers reach the master
  AdapterTable adapters;    // what ORVX_GetAdapterInfo numbered, what ORVX_Init chose
  DeviceTables devices;     // device records, product codes, drive list
  DriveAxes drives;         // CiA 402 axes of the listed drives
  CycleState cycle;         // cyclic operation
  Supervision supervision;  // the supervision thread
  EncoderState encoders;    // absolute encoder check counters
  MotionState motion;       // motion modules
  // EEPROM writes and firmware downloads
  EepromFirmwareState eepromFirmware;
  StartupTimes startup;  // phases of the last ORVX_Init and ORVX_StartDeviceOpTask
};

// The instance behind the ORVX_* functions, created on first use and never destroyed (a program
// may end without ORVX_Close while the timer or the supervision thread still use it).
Library& processLibrary();

// The library whose master `context` is; for the hooks the master calls.
inline Library& libraryOf(MasterContext& context) {
  return *static_cast<Library*>(context.user);
}

inline uint16_t libraryDeviceCount(const Library& library) {
  return libraryDeviceCount(library.master.context);
}

}  // namespace orvx
