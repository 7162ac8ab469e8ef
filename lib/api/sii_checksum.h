// The checksum of an EEPROM's configuration area (bytes 0 to 13, words 0 to 6), which the slave
// controller checks before it loads the area at power-on: CRC-8 with polynomial
// x^8 + x^2 + x + 1, initial value 0xFF, most significant bit first, no final inversion. It goes
// into the low byte of word 7.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvx {

inline constexpr size_t kSiiConfigBytes = 14;

constexpr uint8_t siiConfigChecksum(const std::array<uint8_t, kSiiConfigBytes>& bytes) {
  uint8_t crc = 0xFF;
  for (const uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
  }
  return crc;
}

static_assert(siiConfigChecksum({}) == 0x30);
static_assert(siiConfigChecksum({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) == 0xE0);

}  // namespace orvx
