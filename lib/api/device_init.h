// Device initialisation: from a scan of the segment to SAFE-OP, with every slave classified by
// product code, its PDO assignment hook installed, the process data mapped, distributed clocks
// set up and the library's per-device and per-axis tables filled.
//
// Runs on the caller's thread while no cycle tick runs.
#pragma once

#include <cstdint>

#include "api/library.h"

namespace orvx {

// Returns every per-device, per-axis and motion-module table to its state before a scan.
void resetDeviceTables(Library& library);

// Every adapter record back to closed and empty.
void recreateAdapterRecords(Library& library);

// Forgets everything an initialisation learnt of the segment: slaves, groups, process image,
// device and axis tables, adapter records and the figures of the last cycles, so that every
// query answers as before the first initialisation. The adapter numbering, the drive list and
// the error list stay. Nothing may run on the library meanwhile.
void forgetSegment(Library& library);

// Records each device's product code and kind: motion-module indices, drive axes (a drive whose
// axes would take the axis count beyond 16 gets none), and the slave's PDO assignment hook.
void classifyDevices(Library& library);

// Fills the DeviceRecords (identity, sizes, image offsets, model counts) and points each drive
// axis at its blocks in the process image; a block that does not lie inside the drive's data
// leaves its pointer null.
void fillDeviceRecords(Library& library);

// Reads the drive list of the current directory, scans the segment on the open port and
// initialises every device. Returns 0, 4 (NoDevice) when no slave answered, or
// 8 (ProcessDataTooLarge) when the mapping refused the process data.
int16_t initialiseDevices(Library& library);

}  // namespace orvx
