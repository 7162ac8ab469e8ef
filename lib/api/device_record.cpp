/*
 * Lays the devices' outputs and inputs back to back in the process image by running byte totals.
 * Example: 16 and 8 output bits give offsets 0 and 2, and a 4-bit device adds nothing.
 */
#include "api/device_record.h"

namespace orvx {

void assignImageOffsets(std::span<DeviceRecord> devices) {
  uint16_t outputOffset = 0;
  uint16_t inputOffset = 0;
  for (DeviceRecord& device : devices) {
    device.outputOffset = outputOffset;
    device.inputOffset = inputOffset;
    outputOffset = static_cast<uint16_t>(outputOffset + device.outputBits / 8);
    inputOffset = static_cast<uint16_t>(inputOffset + device.inputBits / 8);
  }
}

}  // namespace orvx
