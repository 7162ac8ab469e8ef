/*
 * Checks findModel and applyModelCounts. findModel matches vendor, product code and the revision
 * shifted right by 20 against the rows of a model table. applyModelCounts overwrites a
 * DeviceRecord's channel counts with those of the matched row, or with zeros when no row matches.
 * The cases cover every count column, revisions whose low 20 bits vary, a foreign vendor and a
 * table given by the caller.
 */
#include "api/model_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvx {
namespace {

// Compares all seven count columns at once, so a swapped column fails.
struct Counts {
  uint16_t doCount, diCount, counterCount, aiCount, aoVoltageCount, aoCurrentCount, auxCount;
  bool operator==(const Counts&) const = default;
};

Counts countsOf(const DeviceRecord& device) {
  return {device.doCount,        device.diCount,        device.counterCount, device.aiCount,
          device.aoVoltageCount, device.aoCurrentCount, device.auxCount};
}

struct ModelCase {
  const char* what;
  uint32_t vendorId;
  uint32_t productCode;
  uint32_t revision;
  const char* model;  // nullptr: no row matches
  Counts counts;
};

// Models chosen so that every count column is non-zero in some case and the columns differ.
constexpr ModelCase kModelCases[] = {
    {"DO and DI differ", kMakerVendorId, 0x00001bc4, 0x00000005, "QM-7108", {4, 13, 0, 0, 0, 0, 0}},
    {"mixed I/O", kMakerVendorId, 0x00f10003, 0, "QN-03", {4, 8, 0, 8, 4, 0, 0}},
    {"current outputs", kMakerVendorId, 0x00001bc1, 0x00100000, "QM-7105C", {0, 0, 0, 0, 4, 4, 0}},
    {"counter, low revision bits ignored",
     kMakerVendorId,
     0x00e10003,
     0x000FFFFF,
     "QM-7203S",
     {1, 2, 1, 0, 0, 0, 0}},
    {"aux channel", kMakerVendorId, 0x00001bd1, 0, "QM-7121", {0, 0, 0, 0, 0, 0, 1}},
    {"major revision selects the row",
     kMakerVendorId,
     0x00001bc0,
     0x00123456,
     "QM-7104N",
     {0, 0, 0, 1, 0, 0, 0}},
    {"same product, major 3",
     kMakerVendorId,
     0x00001bc8,
     0x00300000,
     "QM-7112-32(Rev.C)",
     {16, 16, 0, 0, 0, 0, 0}},
    {"four-axis module, major 0",
     kMakerVendorId,
     0x00e10006,
     0x00000001,
     "QM-7206S",
     {2, 8, 4, 0, 0, 0, 0}},
    {"four-axis module, top bits set", kMakerVendorId, 0x00e10006, 0xFFF00000, nullptr, {}},
    {"other vendor, known product code", 0x00000002, 0x00001bbd, 0, nullptr, {}},
    {"unknown product code", kMakerVendorId, 0x00001234, 0, nullptr, {}},
};

TEST(ModelTable, LookupCopiesTheCountsOfTheMatchingRowOrZeros) {
  for (const ModelCase& c : kModelCases) {
    SCOPED_TRACE(c.what);
    const ModelRow* row = findModel(c.vendorId, c.productCode, c.revision);
    if (c.model == nullptr) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_STREQ(row->name, c.model);
    }
    DeviceRecord device;
    std::memset(&device, 0xEE, sizeof device);  // counts left from an earlier device
    device.vendorId = c.vendorId;
    device.productCode = c.productCode;
    device.revision = c.revision;
    applyModelCounts(device);
    EXPECT_EQ(countsOf(device), c.counts);
    // applyModelCounts clears spareCount whether or not a row matched.
    EXPECT_EQ(device.spareCount, 0);
  }
}

TEST(ModelTable, LastMatchingRowWins) {
  const ModelRow table[] = {
      {kMakerVendorId, 0x10, 0, 1, 0, 0, 0, 0, 0, 0, 0, "first"},
      {kMakerVendorId, 0x10, 1, 2, 0, 0, 0, 0, 0, 0, 0, "other major"},
      {kMakerVendorId, 0x10, 0, 3, 0, 0, 0, 0, 0, 0, 0, "last"},
  };
  // 0x000ABCDE shifted by 20 is 0, which matches both major-0 rows. The scan goes past the first
  // match, so the later row is returned.
  const ModelRow* row = findModel(kMakerVendorId, 0x10, 0x000ABCDE, table);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->name, "last");
}

TEST(ModelTable, RowWithMajorAbove12BitsNeverMatches) {
  const ModelRow& unreachable = kModelTable[65];
  // Every major that a 32-bit revision can carry in bits 20 to 31 is tried with all lower bits
  // set; none may return this row.
  for (uint32_t major = 0; major <= 0xFFF; ++major) {
    EXPECT_NE(findModel(kMakerVendorId, unreachable.productCode, (major << 20) | 0xFFFFF),
              &unreachable);
  }
}

}  // namespace
}  // namespace orvx
