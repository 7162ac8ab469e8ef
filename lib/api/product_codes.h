// Product codes of the maker's modules that the library treats by kind. The codes come from the
// slave's own EEPROM; the kinds below are decided by product code alone.
#pragma once

#include <cstdint>

namespace orvx::product {

// Analog input modules.
inline constexpr uint32_t kQm7101 = 0x00001bbd;
inline constexpr uint32_t kQm7102 = 0x00001bbe;
inline constexpr uint32_t kQm7103 = 0x00001bbf;
inline constexpr uint32_t kQm7104 = 0x00001bc0;
inline constexpr uint32_t kQn02 = 0x00f10002;
inline constexpr uint32_t kQn03 = 0x00f10003;
inline constexpr uint32_t kQn4_02 = 0x40f10002;
inline constexpr uint32_t kQn4_03 = 0x40f10003;
inline constexpr uint32_t kQn4_04 = 0x40f10004;

// Analog output modules.
inline constexpr uint32_t kQm7105 = 0x00001bc1;
inline constexpr uint32_t kQm7106 = 0x00001bc2;
inline constexpr uint32_t kQn01 = 0x00f10001;
inline constexpr uint32_t kQn4_01 = 0x40f10001;

// Digital modules with their own process-data layout.
inline constexpr uint32_t kQm7107 = 0x00001bc3;
inline constexpr uint32_t kQm7108 = 0x00001bc4;
inline constexpr uint32_t kQm7109 = 0x00001bc5;
inline constexpr uint32_t kQm7112 = 0x00001bc8;
inline constexpr uint32_t kQm7115 = 0x00001bcb;

// Power module.
inline constexpr uint32_t kQn4_05 = 0x40f10005;

// Counter, encoder and motion modules.
inline constexpr uint32_t kQm7119 = 0x00001bcf;
inline constexpr uint32_t kQm7201 = 0x00e10001;
inline constexpr uint32_t kQm7202 = 0x00e10002;
inline constexpr uint32_t kQm7203 = 0x00e10003;
inline constexpr uint32_t kQm7204 = 0x00e10004;
inline constexpr uint32_t kQm7205 = 0x00e10005;
inline constexpr uint32_t kQm7206 = 0x00e10006;
inline constexpr uint32_t kRi7207 = 0x00e10007;
inline constexpr uint32_t kQm7208 = 0x00e10008;

inline constexpr bool isMotionModule(uint32_t code) {
  return code == kQm7203 || code == kQm7206;
}

inline constexpr bool isAbsoluteEncoderModule(uint32_t code) {
  return code == kQm7201 || code == kQm7202;
}

}  // namespace orvx::product
