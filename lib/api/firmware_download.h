// The download of a firmware file into one slave of a freshly scanned segment: INIT, the
// bootstrap mailbox from the slave's EEPROM, BOOT, the file by FoE, and back.
//
// Runs on the caller's thread while nothing else uses the segment (no cycle, no supervision).
#pragma once

#include <cstdint>

#include "api/firmware_file.h"
#include "api/library.h"
#include "api/return_codes.h"

namespace orvx {

// Waits for the slave in PRE-OP, takes it to INIT, sets up its bootstrap mailbox (EEPROM words
// 0x14 to 0x17), requests BOOT and writes the file, reporting every acknowledge to the library's
// progress callback. On success the slave is asked back to INIT. After a failure it is taken
// back through INIT to PRE-OP with its standard mailbox (a slave leaves BOOT only for INIT).
// Returns Ok, BootStateNotReached, or FirmwareTransferFailed (no usable bootstrap mailbox, or
// the transfer failed or was broken off).
ReturnCode downloadFirmware(Library& library, uint16_t slave, const FirmwareFile& file);

}  // namespace orvx
