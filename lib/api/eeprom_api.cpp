#include "api/eeprom_access.h"
#include "api/library_api.h"
#include "api/return_codes.h"
#include "master/byte_order.h"
#include "master/datagram_services.h"
#include "master/eeprom.h"
#include "master/master_timing.h"

namespace orvx {
namespace {

constexpr uint8_t kForceMasterAccess = 2;
constexpr uint8_t kMasterAccess = 0;
constexpr uint32_t kTakeTimeout = 6000;  // µs per configuration write
constexpr uint32_t kAccessTimeout = timeoutSafe;

void takeEeprom(NetPort& port, uint16_t position) {
  apwr(port, position, ecat::reg::kEepromConfig, 1, &kForceMasterAccess, kTakeTimeout);
  apwr(port, position, ecat::reg::kEepromConfig, 1, &kMasterAccess, kTakeTimeout);
}

uint32_t accessSize(NetPort& port, uint16_t position) {
  uint8_t word[2] = {};
  aprd(port, position, ecat::reg::kEepromControl, sizeof word, word, timeoutReturn);
  return (readLe16(word) & ecat::eeprom::kReadSize8) != 0 ? 8 : 4;
}

}  // namespace

void readEeprom(Library& library, uint16_t device, uint32_t count, uint8_t* buffer) {
  MasterInstance& master = library.master;
  MasterContext& context = master.context;
  if (device >= libraryDeviceCount(context) || count > kMaxEepromReadBytes) return;
  if (!master.portOpen.load()) return;
  NetPort& port = master.port;
  // Auto-increment address of slave device + 1, which the reads address by position: they hold
  // its lock themselves.
  const auto position = static_cast<uint16_t>(0u - device);
  const SlaveGuard guard(context, static_cast<uint16_t>(device + 1));
  takeEeprom(port, position);
  const uint32_t step = accessSize(port, position);
  for (uint32_t offset = 0; offset < count; offset += step) {
    const uint64_t data =
        eepromReadAuto(context, position, static_cast<uint16_t>(offset / 2), kAccessTimeout);
    for (uint32_t n = 0; n < step && offset + n < count; ++n) {
      buffer[offset + n] = static_cast<uint8_t>(data >> (8 * n));
    }
  }
}

int16_t readEep(Library& library, uint16_t device, uint16_t byteCount, uint8_t* buffer) {
  if (buffer == nullptr) return status(ReturnCode::InvalidArgument);
  readEeprom(library, device, byteCount, buffer);
  return status(ReturnCode::Ok);
}

}  // namespace orvx
