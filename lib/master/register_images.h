// Sync-manager and FMMU settings as the bytes of their ESC register blocks.
#pragma once

#include <cstdint>

#include "master/byte_order.h"
#include "master/master_context.h"

namespace orvx {

// Writes the 8 register bytes of a sync manager to `image`.
inline void encodeSm(const SyncManagerSetting& sm, uint8_t* image) {
  writeLe16(image, sm.startAddress);
  writeLe16(image + 2, sm.length);
  writeLe32(image + 4, sm.flags);
}

// Writes the 16 register bytes of an FMMU to `image`.
inline void encodeFmmu(const FmmuSetting& fmmu, uint8_t* image) {
  writeLe32(image + ecat::fmmu::kLogicalStart, fmmu.logicalStart);
  writeLe16(image + ecat::fmmu::kLength, fmmu.length);
  image[ecat::fmmu::kLogicalStartBit] = fmmu.logicalStartBit;
  image[ecat::fmmu::kLogicalEndBit] = fmmu.logicalEndBit;
  writeLe16(image + ecat::fmmu::kPhysicalStart, fmmu.physicalStart);
  image[ecat::fmmu::kPhysicalStartBit] = fmmu.physicalStartBit;
  image[ecat::fmmu::kType] = fmmu.type;
  image[ecat::fmmu::kActivate] = fmmu.active;
  image[13] = image[14] = image[15] = 0;
}

// Writes sync manager `n` of the slave to its registers; returns the working counter.
int writeSmRegisters(MasterContext& context, uint16_t slave, int n, uint32_t timeout);
// Writes FMMU `n` of the slave to its registers; returns the working counter.
int writeFmmuRegisters(MasterContext& context, uint16_t slave, int n, uint32_t timeout);

}  // namespace orvx
