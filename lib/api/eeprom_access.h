// Reading and writing a slave's EEPROM (SII) by its auto-increment position, as the EEPROM
// functions, the device ID and the cyclic start use it. Every operation holds the device's slave
// lock throughout and takes the EEPROM for the master first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "api/library.h"
#include "api/return_codes.h"

namespace orvx {

inline constexpr uint32_t kMaxEepromReadBytes = 32768;
// An image file: the first 1024 words.
inline constexpr uint32_t kEepromImageBytes = 2048;
// Timeout of each write that takes the EEPROM for the master, µs.
inline constexpr uint32_t kEepromTakeTimeout = 6000;

// Reads the first `count` bytes into `buffer` in the access size the controller reports (4 or
// 8 bytes), storing exactly `count` bytes. Stops at the first failed access and fills the rest
// of the count with zeros. Returns Ok, DeviceOutOfRange (device not below the device count, or
// the port closed), InvalidArgument (count above kMaxEepromReadBytes; nothing read) or
// EepromReadFailed.
ReturnCode readEeprom(Library& library, uint16_t device, uint32_t count, uint8_t* buffer);

// One byte of the EEPROM (one read access), nullopt when the device is out of range or the read
// failed.
std::optional<uint8_t> readEepromByte(Library& library, uint16_t device, uint32_t byteAddress);

// What a write left: its result and the first word it could not write or verify (-1: none).
struct EepromWriteOutcome {
  ReturnCode code = ReturnCode::Ok;
  int32_t failedWord = -1;
};

// Writes `words` to consecutive EEPROM words from `firstWord`, stopping at the first write that
// fails, then reads every written word back. `takeTimeout` is the timeout of taking the EEPROM.
// Returns Ok, DeviceOutOfRange, EepromWriteFailed (a write failed or a word read back
// differently) or EepromReadFailed (the read-back failed), with the word concerned.
EepromWriteOutcome writeEepromWords(Library& library, uint16_t device, uint16_t firstWord,
                                    std::span<const uint16_t> words,
                                    uint32_t takeTimeout = kEepromTakeTimeout);

// As writeEepromWords, recording the failed word as the device's last (ORVX_GetEEPFailedWord).
ReturnCode writeEepromRecorded(Library& library, uint16_t device, uint16_t firstWord,
                               std::span<const uint16_t> words,
                               uint32_t takeTimeout = kEepromTakeTimeout);

}  // namespace orvx
