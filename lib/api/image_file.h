// Files the EEPROM and firmware functions read and write whole within one call: EEPROM image
// files (2048 bytes, no header) and firmware files (opaque bytes, at most a limit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvx {

// Creates (or replaces) the file and writes `bytes`. False when it could not be created or
// written completely.
bool writeWholeFile(const char* path, std::span<const uint8_t> bytes);

// Reads the file's first `buffer.size()` bytes into `buffer` and zeros the rest of the buffer
// when the file is shorter. False when it could not be opened or a read failed (the buffer's
// contents are then undefined).
bool readFilePadded(const char* path, std::span<uint8_t> buffer);

// Reads at most `limit` bytes from the start of the file into `bytes`. False when it could not
// be opened or a read failed.
bool readFileUpTo(const char* path, size_t limit, std::vector<uint8_t>& bytes);

}  // namespace orvx
