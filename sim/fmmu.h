// Fieldbus memory management units: how a logical datagram reaches an ESC's memory. Each FMMU
// maps a window of the 32-bit logical address space, with bit granularity at both ends, onto a
// physical address and bit (register layout from the EtherCAT standard, 16 bytes per FMMU).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvx::sim {

class Esc;

struct Fmmu {
  uint32_t logicalStart = 0;
  uint16_t length = 0;  // bytes, counting partial first and last bytes
  uint8_t logicalStartBit = 0;
  uint8_t logicalEndBit = 7;
  uint16_t physicalStart = 0;
  uint8_t physicalStartBit = 0;
  uint8_t type = 0;  // bit 0: read (memory to frame), bit 1: write (frame to memory)
  bool active = false;
};

// Decodes FMMU `index` from the ESC's registers.
Fmmu readFmmu(const Esc& esc, int index);

// Copies the bits that the FMMU maps from ESC memory into the datagram data of a logical
// datagram at `logical` (`length` bytes); other bits of `data` stay. Returns true when any bit of
// the datagram falls into the FMMU's window.
bool fmmuRead(Esc& esc, const Fmmu& fmmu, uint32_t logical, uint8_t* data, size_t length);

// Copies the mapped bits of `data` into ESC memory (through the ESC's write rules). Returns true
// when any bit of the datagram falls into the FMMU's window.
bool fmmuWrite(Esc& esc, const Fmmu& fmmu, uint32_t logical, const uint8_t* data, size_t length);

}  // namespace orvx::sim
