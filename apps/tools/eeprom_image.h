// A module's EEPROM as the service tools hold it: the 2048-byte image they load, write back and
// clear, and the hex dump they show of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvx::tools {

// The part of the EEPROM the tools load, save and clear: the first 1024 words.
inline constexpr size_t kEepromImageBytes = 2048;
inline constexpr size_t kEepromImageWords = kEepromImageBytes / 2;
// Bytes per row of the hex dump.
inline constexpr size_t kDumpRowBytes = 16;
inline constexpr uint16_t kErasedWord = 0xFFFF;

using EepromBytes = std::array<uint8_t, kEepromImageBytes>;
using EepromWords = std::array<uint16_t, kEepromImageWords>;

// One row of the dump: the row's byte offset as four upper-case hex digits, two blanks, then
// the row's bytes (at most 16) as two upper-case hex digits each, separated by single blanks:
// "07F0  FF FF ... FF".
std::string dumpRow(size_t offset, std::span<const uint8_t> row);

// The rows of the whole dump, 16 bytes each (the last may be shorter).
std::vector<std::string> dumpRows(std::span<const uint8_t> image);

// The image as the 16-bit words ORVX_WriteEEP takes: word n from bytes 2n (low) and 2n + 1.
EepromWords toWords(const EepromBytes& image);

}  // namespace orvx::tools
