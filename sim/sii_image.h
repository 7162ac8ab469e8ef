// SII images: the EEPROM content a device model stands for, laid out as the EtherCAT standard's
// slave information interface (configuration area with checksum, identity, mailbox words,
// categories from word 0x0040 on, end marker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/device_model.h"

namespace orvx::sim {

// CRC-8 of the configuration area (words 0-6, 14 bytes): polynomial x^8+x^2+x+1, initial value
// 0xFF, no final XOR. Word 7 holds it in its low byte.
uint8_t siiChecksum(const uint16_t* words);

// The SII words of `model` (without erased padding). Longer than the model's EEPROM when the
// model asks for more than fits; callers check with siiImageFits().
std::vector<uint16_t> buildSiiImage(const DeviceModel& model);

// True when the built image fits into the model's EEPROM size.
bool siiImageFits(const DeviceModel& model, size_t& imageBytes);

}  // namespace orvx::sim
