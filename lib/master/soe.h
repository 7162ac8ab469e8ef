// Servo drive profile over EtherCAT: reading IDN elements.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

inline constexpr uint8_t kSoeElementAttribute = 0x04;
inline constexpr uint8_t kSoeElementValue = 0x40;

// Reads element(s) `elementFlags` of `idn` of drive `drive` (0..7) into `buffer` of `size`
// bytes; a longer value is cut to the buffer. Returns the working counter (> 0) with `size` set
// to the bytes delivered; 0 on failure (an SoeError or PacketError is pushed).
int soeRead(MasterContext& context, uint16_t slave, uint8_t drive, uint8_t elementFlags,
            uint16_t idn, int& size, void* buffer, uint32_t timeout);

}  // namespace orvx
