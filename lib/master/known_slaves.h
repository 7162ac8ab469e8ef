// A built-in table of simple slaves whose process data is known without reading their EEPROM,
// used by the scan when asked to.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

struct KnownSlaveEntry {
  uint32_t vendorId;
  uint32_t productCode;
  char name[kMaxNameLength + 1];
  uint8_t deviceType;
  uint16_t inputBits;
  uint16_t outputBits;
  uint16_t sm2Address;
  uint32_t sm2Flags;
  uint16_t sm3Address;
  uint32_t sm3Flags;
  uint8_t fmmu0Active;
  uint8_t fmmu1Active;
};

// Row 0 is empty; the table ends with vendor ID 0xFFFFFFFF.
extern const KnownSlaveEntry kKnownSlaves[];
inline constexpr uint32_t kKnownSlavesEnd = 0xFFFFFFFF;

// Configures the slave from its table row: name, sizes, sync managers and FMMUs. Returns the row
// used (also stored in knownSlaveIndex), 0 when the slave is not in the table.
// The table's row of the identity, 0 when it has none.
int knownSlaveRow(uint32_t vendorId, uint32_t productCode);

int configFromTable(MasterContext& context, uint16_t slave);

}  // namespace orvx
