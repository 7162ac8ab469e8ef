// The maker's module models and the channel counts each one reports in its DeviceRecord.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "Orvxlib.h"

namespace orvx {

inline constexpr uint32_t kMakerVendorId = 0x00715A3C;

struct ModelRow {
  uint32_t vendorId;
  uint32_t productCode;
  uint32_t revisionMajor;  // compared with the slave's revision >> 20
  uint16_t doCount;
  uint16_t diCount;
  uint16_t counterCount;
  uint16_t aiCount;
  uint16_t aoVoltageCount;
  uint16_t spareCount;
  uint16_t aoCurrentCount;
  uint16_t auxCount;
  const char* name;  // a label only; users see the name from the slave's own EEPROM
};

inline constexpr size_t kModelRowCount = 66;
extern const std::array<ModelRow, kModelRowCount> kModelTable;

// The last row of `table` that matches the identity, or nullptr. A row matches when the vendor
// is the maker, the product code is equal and revision >> 20 equals the row's revisionMajor.
const ModelRow* findModel(uint32_t vendorId, uint32_t productCode, uint32_t revision,
                          std::span<const ModelRow> table = kModelTable);

// Sets the eight channel counts of `device` from the last matching row of the built-in table
// (by the record's own vendor, product code and revision), or to 0 when no row matches.
void applyModelCounts(DeviceRecord& device);

}  // namespace orvx
