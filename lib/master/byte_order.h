// Little-endian field access in frames and registers (EtherCAT is little-endian on the wire).
#pragma once

#include <cstdint>
#include <cstring>

namespace orvx {

// The bytes are promoted to int before shifting; for example, bytes 0x34 and 0x12 give 0x1234.
inline uint16_t readLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t readLe32(const uint8_t* p) {
  // Each byte is widened to 32 bits before its shift, so bytes 3 and 4 cannot overflow int.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint64_t readLe64(const uint8_t* p) {
  // The second word is widened to 64 bits before the shift by 32, and the word at p becomes the
  // low half.
  return uint64_t{readLe32(p)} | uint64_t{readLe32(p + 4)} << 32;
}
inline void writeLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void writeLe32(uint8_t* p, uint32_t v) {
  writeLe16(p, static_cast<uint16_t>(v));
  writeLe16(p + 2, static_cast<uint16_t>(v >> 16));
}
inline void writeLe64(uint8_t* p, uint64_t v) {
  writeLe32(p, static_cast<uint32_t>(v));
  writeLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace orvx
