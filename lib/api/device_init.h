// Device initialisation: from a scan of the segment to SAFE-OP, with every slave classified by
// product code, its PDO assignment hook installed, the process data mapped, distributed clocks
// set up and the library's per-device and per-axis tables filled.
//
// Runs on the caller's thread while no cycle tick runs.
#pragma once

#include <cstdint>

#include "api/library_state.h"
#include "api/master_instance.h"

namespace orvx {

// Returns every per-device and per-axis table to its state before a scan.
void resetDeviceTables(LibraryState& state);

// Every adapter record back to closed and empty; motion-module records of an earlier run are
// released.
void recreateAdapterRecords(LibraryState& state);

// Records each device's product code and kind: motion-module indices, drive axes (a drive whose
// axes would take the axis count beyond 16 gets none), and the slave's PDO assignment hook.
void classifyDevices(MasterContext& context, LibraryState& state);

// Fills the DeviceRecords (identity, sizes, image offsets, model counts) and points each drive
// axis at its blocks in the process image; a block that does not lie inside the drive's data
// leaves its pointer null.
void fillDeviceRecords(MasterInstance& master, LibraryState& state);

// Scans the segment on the open port and initialises every device. Returns 0, or 4 (NoDevice)
// when no slave answered.
int16_t initialiseDevices(MasterInstance& master, LibraryState& state);

}  // namespace orvx
