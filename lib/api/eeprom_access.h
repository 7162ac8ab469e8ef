// Reading a slave's EEPROM (SII) by its auto-increment position, as the EEPROM functions and
// the cyclic start use it.
#pragma once

#include <cstdint>

#include "api/library.h"

namespace orvx {

inline constexpr uint32_t kMaxEepromReadBytes = 32768;

// Takes the EEPROM for the master, asks the controller whether it delivers 4 or 8 bytes per
// access and reads the first `count` bytes into `buffer` (exactly `count` bytes are stored; a
// failed access stores zeros). Does nothing for a device not below the device count, a count
// above kMaxEepromReadBytes, or while the port is closed.
void readEeprom(Library& library, uint16_t device, uint32_t count, uint8_t* buffer);

}  // namespace orvx
