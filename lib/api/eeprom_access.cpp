/*
 * Reads and writes a slave's EEPROM through a short-lived DeviceEeprom, which holds the slave's
 * lock for its whole life and addresses the slave by auto-increment position. Every public call
 * first checks that the port is open and the device is in range, then takes the EEPROM for the
 * master before any access. Reads go in whatever access size the controller reports.
 * writeEepromWords writes word by word, then verifyWords reads the same range back in that access
 * size. writeEepromRecorded stores the outcome's failed word per device so that it can be queried
 * later.
 */
#include "api/eeprom_access.h"

#include <algorithm>
#include <optional>

#include "master/byte_order.h"
#include "master/datagram_services.h"
#include "master/eeprom.h"
#include "master/master_timing.h"

namespace orvx {
namespace {

// take() writes this value to the EEPROM configuration register first and kMasterAccess right
// after it, always in that order.
constexpr uint8_t kForceMasterAccess = 2;
constexpr uint8_t kMasterAccess = 0;
constexpr uint32_t kAccessTimeout = timeoutSafe;

// A device's EEPROM as the library reaches it: by the auto-increment position of slave
// device + 1, under that slave's lock.
struct DeviceEeprom {
  // 0 - device wraps in 16 bits, so device 3 becomes 0xFFFD, the auto-increment address of the
  // fourth slave. The lock is keyed by device + 1, and guard is declared after context, so it is
  // built once context is bound.
  DeviceEeprom(Library& library, uint16_t device)
      : context(library.master.context),
        position(static_cast<uint16_t>(0u - device)),
        guard(context, static_cast<uint16_t>(device + 1)) {}

  MasterContext& context;
  const uint16_t position;
  const SlaveGuard guard;

  // Both writes use the same timeout, and their results are ignored, so a failed take only shows
  // up in the accesses that follow.
  void take(uint32_t timeout) {
    apwr(*context.port, position, ecat::reg::kEepromConfig, 1, &kForceMasterAccess, timeout);
    apwr(*context.port, position, ecat::reg::kEepromConfig, 1, &kMasterAccess, timeout);
  }
  // Bytes the controller delivers per read access.
  uint32_t accessSize() {
    // The word is zero-initialised, so if this read fails the size bit reads as clear and the
    // access size falls back to 4.
    uint8_t word[2] = {};
    aprd(*context.port, position, ecat::reg::kEepromControl, sizeof word, word, timeoutReturn);
    return (readLe16(word) & ecat::eeprom::kReadSize8) != 0 ? 8 : 4;
  }
  std::optional<uint64_t> read(uint32_t wordAddress) {
    // The word address is cut to 16 bits before the read.
    return eepromTryReadAuto(context, position, static_cast<uint16_t>(wordAddress), kAccessTimeout);
  }
  bool write(uint32_t wordAddress, uint16_t value) {
    // Only a result of exactly 1 counts as success.
    return eepromWriteAuto(context, position, static_cast<uint16_t>(wordAddress), value,
                           kAccessTimeout) == 1;
  }
};

bool reachable(Library& library, uint16_t device) {
  return library.master.portOpen.load() && device < libraryDeviceCount(library);
}

// Reads words [first, first + words.size()) back and compares. Returns the outcome of the
// first word that differs or could not be read.
EepromWriteOutcome verifyWords(DeviceEeprom& eeprom, uint32_t first,
                               std::span<const uint16_t> words) {
  // This gives 2 or 4 words per read. With 5 words and 4 per access, reads start at first and
  // first + 4, and the second read compares only 1 word.
  const uint32_t wordsPerAccess = eeprom.accessSize() / 2;
  for (uint32_t done = 0; done < words.size(); done += wordsPerAccess) {
    const uint32_t address = first + done;
    const std::optional<uint64_t> data = eeprom.read(address);
    if (!data) return {ReturnCode::EepromReadFailed, static_cast<int32_t>(address)};
    const uint32_t count = std::min<uint32_t>(wordsPerAccess, words.size() - done);
    for (uint32_t n = 0; n < count; ++n) {
      // Word n of an access is the n-th 16-bit slice counted from the low end of the data.
      if (static_cast<uint16_t>(*data >> (16 * n)) != words[done + n]) {
        return {ReturnCode::EepromWriteFailed, static_cast<int32_t>(address + n)};
      }
    }
  }
  // Every word matched, so the outcome is Ok with failedWord -1.
  return {};
}

}  // namespace

ReturnCode readEeprom(Library& library, uint16_t device, uint32_t count, uint8_t* buffer) {
  if (!reachable(library, device)) return ReturnCode::DeviceOutOfRange;
  if (count > kMaxEepromReadBytes) return ReturnCode::InvalidArgument;
  DeviceEeprom eeprom(library, device);
  eeprom.take(kEepromTakeTimeout);
  // Each read covers step bytes at word address offset / 2. With count 10 and step 4, reads land
  // at offsets 0, 4 and 8, and the last one stores only bytes 8 and 9.
  const uint32_t step = eeprom.accessSize();
  for (uint32_t offset = 0; offset < count; offset += step) {
    const std::optional<uint64_t> data = eeprom.read(offset / 2);
    if (!data) {
      // Zeros fill from the failed access to count; bytes already read stay in the buffer.
      std::fill(buffer + offset, buffer + count, uint8_t{0});
      return ReturnCode::EepromReadFailed;
    }
    for (uint32_t n = 0; n < step && offset + n < count; ++n) {
      buffer[offset + n] = static_cast<uint8_t>(*data >> (8 * n));
    }
  }
  return ReturnCode::Ok;
}

std::optional<uint8_t> readEepromByte(Library& library, uint16_t device, uint32_t byteAddress) {
  if (!reachable(library, device) || byteAddress >= kMaxEepromReadBytes) return std::nullopt;
  DeviceEeprom eeprom(library, device);
  eeprom.take(kEepromTakeTimeout);
  const std::optional<uint64_t> data = eeprom.read(byteAddress / 2);
  if (!data) return std::nullopt;
  // An odd address takes the high byte of its word. Byte 7 reads word 3 and shifts it by 8.
  return static_cast<uint8_t>(*data >> (8 * (byteAddress % 2)));
}

EepromWriteOutcome writeEepromWords(Library& library, uint16_t device, uint16_t firstWord,
                                    std::span<const uint16_t> words, uint32_t takeTimeout) {
  if (!reachable(library, device)) return {ReturnCode::DeviceOutOfRange};
  DeviceEeprom eeprom(library, device);
  // Writing stops at the first failed word, and the read-back runs only when every write
  // succeeded.
  eeprom.take(takeTimeout);
  for (uint32_t n = 0; n < words.size(); ++n) {
    if (!eeprom.write(firstWord + n, words[n])) {
      return {ReturnCode::EepromWriteFailed, static_cast<int32_t>(firstWord + n)};
    }
  }
  return verifyWords(eeprom, firstWord, words);
}

ReturnCode writeEepromRecorded(Library& library, uint16_t device, uint16_t firstWord,
                               std::span<const uint16_t> words, uint32_t takeTimeout) {
  const EepromWriteOutcome outcome =
      writeEepromWords(library, device, firstWord, words, takeTimeout);
  // A device out of range may not index a failedWord entry, so nothing is stored. Any other
  // outcome overwrites the entry, and a success resets it to -1.
  if (outcome.code != ReturnCode::DeviceOutOfRange) {
    library.eepromFirmware.failedWord[device].store(outcome.failedWord);
  }
  return outcome.code;
}

}  // namespace orvx
