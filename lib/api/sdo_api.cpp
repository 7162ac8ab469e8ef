// Raw CoE object access for programs: any object of any device, by the SDO status rule.
#include "api/library_api.h"
#include "api/return_codes.h"
#include "api/sdo_access.h"

namespace orvx {
namespace {

// These are the only sizes the 4-byte transfer buffer carries as one value. Every other size,
// including 0, 3 and negative sizes, is refused before any device check.
bool isValueSize(int16_t size) {
  return size == 1 || size == 2 || size == 4;
}

uint16_t slaveOf(uint16_t device) {
  return static_cast<uint16_t>(device + 1);
}

}  // namespace

// Always a 4-byte upload, with no abort code passed back. The null check comes before the device
// check, and `*value` is written even when the transfer fails (0 where nothing arrived).
int16_t getSdoData(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                   int32_t* value) {
  if (value == nullptr) return status(ReturnCode::InvalidArgument);
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  uint32_t raw = 0;
  const int16_t result = uploadValue(library, slaveOf(device), index, subIndex, 4, raw, nullptr);
  *value = static_cast<int32_t>(raw);
  return result;
}

// Sends all 4 bytes of `value`. Negative numbers go out in two's complement, so -1 becomes FF FF
// FF FF.
int16_t setSdoData(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                   int32_t value) {
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  return downloadValue(library, slaveOf(device), index, subIndex, 4, static_cast<uint32_t>(value),
                       nullptr);
}

// `abortCode` is required here, although it is written only for status 63. A bad size clears
// `*value`, while a bad device returns 2 and leaves `*value` untouched.
int16_t getSdoObject(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                     int16_t size, int32_t* value, int32_t* abortCode) {
  if (value == nullptr || abortCode == nullptr) return status(ReturnCode::InvalidArgument);
  if (!isValueSize(size)) {
    *value = 0;
    return status(ReturnCode::InvalidArgument);
  }
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  uint32_t raw = 0;
  const int16_t result =
      uploadValue(library, slaveOf(device), index, subIndex, size, raw, abortCode);
  *value = static_cast<int32_t>(raw);
  return result;
}

// The value is cast to unsigned and only `size` bytes are sent. With size 1 and value -1, only the
// byte FF goes out.
int16_t setSdoObject(Library& library, uint16_t device, uint16_t index, uint8_t subIndex,
                     int16_t size, int32_t value, int32_t* abortCode) {
  if (abortCode == nullptr) return status(ReturnCode::InvalidArgument);
  if (!isValueSize(size)) return status(ReturnCode::InvalidArgument);
  if (device >= libraryDeviceCount(library)) return status(ReturnCode::DeviceOutOfRange);
  return downloadValue(library, slaveOf(device), index, subIndex, size,
                       static_cast<uint32_t>(value), abortCode);
}

}  // namespace orvx
