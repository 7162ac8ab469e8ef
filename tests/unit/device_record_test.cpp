/*
 * Checks DeviceRecord's raw layout and the image offsets assignImageOffsets gives each device. The
 * first test copies a record byte by byte and expects 40 bytes: each field stored low byte first
 * at a fixed offset. The second test gives five devices bit counts and expects each offset to be
 * the sum of the whole bytes of the devices before it.
 */
#include "api/device_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace orvx {
namespace {

TEST(DeviceRecord, BytesAreLittleEndianAtFixedOffsets) {
  // Each field gets distinct bytes, so a field at the wrong offset or in the wrong byte order
  // shows up in the comparison.
  DeviceRecord device{0,      0x0102, 0x03040506, 0x0708090A, 0x0B0C0D0E, 0x1011,
                      0x1213, 0x1415, 0x1617,     0x1819,     0x1A1B,     0x1C1D,
                      0x1E1F, 0x2021, 0x2223,     0x2425,     0x2627};
  const std::array<uint8_t, 40> expected = {
      0x00, 0x00,              // 0 reserved
      0x02, 0x01,              // 2 stationAlias
      0x06, 0x05, 0x04, 0x03,  // 4 vendorId
      0x0A, 0x09, 0x08, 0x07,  // 8 productCode
      0x0E, 0x0D, 0x0C, 0x0B,  // 12 revision
      0x11, 0x10,              // 16 outputBits
      0x13, 0x12,              // 18 inputBits
      0x15, 0x14,              // 20 outputOffset
      0x17, 0x16,              // 22 inputOffset
      0x19, 0x18,              // 24 diCount
      0x1B, 0x1A,              // 26 doCount
      0x1D, 0x1C,              // 28 aiCount
      0x1F, 0x1E,              // 30 spareCount
      0x21, 0x20,              // 32 aoVoltageCount
      0x23, 0x22,              // 34 aoCurrentCount
      0x25, 0x24,              // 36 counterCount
      0x27, 0x26,              // 38 auxCount
  };
  std::array<uint8_t, 40> bytes;
  std::memcpy(bytes.data(), &device, sizeof device);
  EXPECT_EQ(bytes, expected);
}

TEST(DeviceRecord, OffsetsSumWholeBytesOfTheDevicesBefore) {
  std::vector<DeviceRecord> devices(5);
  const uint16_t outputBits[] = {4, 16, 12, 0, 8};
  const uint16_t inputBits[] = {8, 4, 32, 7, 0};
  for (size_t i = 0; i < devices.size(); ++i) {
    devices[i].outputBits = outputBits[i];
    devices[i].inputBits = inputBits[i];
    // 0xBEEF is stored first, so an offset that assignImageOffsets did not write fails the check.
    devices[i].outputOffset = devices[i].inputOffset = 0xBEEF;
  }
  assignImageOffsets(devices);
  // Outputs 4, 16, 12, 0 and 8 bits give 0, 2, 1, 0 and 1 whole bytes, so the running sums are 0,
  // 0, 2, 3, 3; a device's partial byte is not counted for the next one.
  const uint16_t outputOffsets[] = {0, 0, 2, 3, 3};
  // Inputs 8, 4, 32, 7 and 0 bits give 1, 0, 4, 0 and 0 whole bytes, so the offsets are 0, 1, 1,
  // 5, 5.
  const uint16_t inputOffsets[] = {0, 1, 1, 5, 5};
  for (size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(devices[i].outputOffset, outputOffsets[i]) << "device " << i;
    EXPECT_EQ(devices[i].inputOffset, inputOffsets[i]) << "device " << i;
  }
}

}  // namespace
}  // namespace orvx
