// Setting a device's ID: the station alias in EEPROM word 4 and the configuration-area checksum
// in word 7, both read back. A slave loads them at its next power-on, so the two must never
// disagree: when the checksum does not take, the old ID goes back.
#include <array>

#include "api/eeprom_access.h"
#include "api/library_api.h"
#include "api/sii_checksum.h"
#include "master/datagram_services.h"
#include "master/master_timing.h"

namespace orvx {
namespace {

constexpr uint32_t kMaxDeviceId = 0xFFFF;
constexpr uint32_t kTakeTimeout = 2000;
constexpr size_t kAliasByte = 2 * ecat::sii::kWordAlias;

// Counts the slaves that answer a broadcast read, keeping the count as the last working counter.
bool anySlaveAnswers(Library& library) {
  uint8_t registers[4] = {};
  const int workingCounter =
      brd(library.master.port, 0, ecat::reg::kType, sizeof registers, registers, timeoutSafe);
  library.cycle.lastWkc.store(workingCounter);
  return workingCounter > 0;
}

EepromWriteOutcome writeIdAndChecksum(Library& library, uint16_t device, uint16_t id,
                                      const std::array<uint8_t, kSiiConfigBytes>& old) {
  std::array<uint8_t, kSiiConfigBytes> config = old;
  config[kAliasByte] = static_cast<uint8_t>(id);
  config[kAliasByte + 1] = static_cast<uint8_t>(id >> 8);
  const uint16_t alias[] = {id};
  const uint16_t checksum[] = {siiConfigChecksum(config)};
  EepromWriteOutcome outcome =
      writeEepromWords(library, device, ecat::sii::kWordAlias, alias, kTakeTimeout);
  if (outcome.code != ReturnCode::Ok) return outcome;
  outcome = writeEepromWords(library, device, ecat::sii::kWordChecksum, checksum, kTakeTimeout);
  if (outcome.code != ReturnCode::Ok) {
    const uint16_t oldAlias[] = {static_cast<uint16_t>(old[kAliasByte] | old[kAliasByte + 1] << 8)};
    writeEepromWords(library, device, ecat::sii::kWordAlias, oldAlias, kTakeTimeout);
  }
  return outcome;
}

}  // namespace

int16_t setDeviceId(Library& library, uint16_t device, uint32_t id) {
  if (!library.master.portOpen.load() || device >= libraryDeviceCount(library)) {
    return status(ReturnCode::DeviceOutOfRange);
  }
  if (!anySlaveAnswers(library)) return status(ReturnCode::NoDevice);
  std::array<uint8_t, kSiiConfigBytes> config{};
  // A checksum over bytes that were not read would corrupt the configuration area.
  const ReturnCode read = readEeprom(library, device, kSiiConfigBytes, config.data());
  if (read != ReturnCode::Ok) return status(read);
  if (id > kMaxDeviceId) return status(ReturnCode::DeviceIdOutOfRange);
  const EepromWriteOutcome outcome =
      writeIdAndChecksum(library, device, static_cast<uint16_t>(id), config);
  library.eepromFirmware.failedWord[device].store(outcome.failedWord);
  if (outcome.code == ReturnCode::Ok) return status(ReturnCode::Ok);
  return status(ReturnCode::DeviceIdWriteFailed);
}

}  // namespace orvx
