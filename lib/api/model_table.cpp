/*
 * Holds the table of module models by product code and revision, and uses it to give a slave's
 * device record its channel counts. row() builds each entry with the maker's vendor ID and a zero
 * in the field that no argument supplies. findModel matches a vendor ID, a product code and the
 * revision's upper bits against the table it is given. applyModelCounts copies the matching row's
 * counts into the record, or zeros when no row matches, so the record's counts always come from
 * the table alone.
 */
#include "api/model_table.h"

namespace orvx {
namespace {

// Arguments in the order of the model sheet: DO, DI, counter, AI, AO voltage, AO current, aux.
constexpr ModelRow row(const char* name, uint32_t productCode, uint32_t revisionMajor,
                       uint16_t doCount, uint16_t diCount, uint16_t counterCount, uint16_t aiCount,
                       uint16_t aoVoltageCount, uint16_t aoCurrentCount, uint16_t auxCount) {
  // The row's arguments keep the sheet's order; the zero between the AO voltage and AO current
  // counts fills a field the sheet has no column for, so every row gets 0 there.
  return ModelRow{kMakerVendorId, productCode, revisionMajor,  doCount, diCount,
                  counterCount,   aiCount,     aoVoltageCount, 0,       aoCurrentCount,
                  auxCount,       name};
}

}  // namespace

// clang-format off
const std::array<ModelRow, kModelRowCount> kModelTable = {{
    row("QM-7101", 0x00001bbd, 0, 0, 0, 0, 16, 0, 0, 0),  // 0
    row("QM-7102", 0x00001bbe, 0, 0, 0, 0, 16, 0, 0, 0),  // 1
    row("QM-7103", 0x00001bbf, 0, 0, 0, 0, 16, 0, 0, 0),  // 2
    row("QM-7104-3", 0x00001bc0, 0, 0, 0, 0, 3, 0, 0, 0),  // 3
    row("QM-7104N", 0x00001bc0, 1, 0, 0, 0, 1, 0, 0, 0),  // 4
    row("QM-7105", 0x00001bc1, 0, 0, 0, 0, 0, 4, 0, 0),  // 5
    row("QM-7105C", 0x00001bc1, 1, 0, 0, 0, 0, 4, 4, 0),  // 6
    row("QM-7106", 0x00001bc2, 0, 0, 0, 0, 0, 8, 0, 0),  // 7
    row("QM-7106C", 0x00001bc2, 1, 0, 0, 0, 0, 8, 8, 0),  // 8
    row("QM-7107", 0x00001bc3, 0, 16, 0, 0, 0, 0, 0, 0),  // 9
    row("QM-7107", 0x00001bc3, 1, 16, 0, 0, 0, 0, 0, 0),  // 10
    row("QM-7107-32", 0x00001bc3, 2, 32, 0, 0, 0, 0, 0, 0),  // 11
    row("QM-7107-32(Rev.C)", 0x00001bc3, 3, 32, 0, 0, 0, 0, 0, 0),  // 12
    row("QM-7108", 0x00001bc4, 0, 4, 13, 0, 0, 0, 0, 0),  // 13
    row("QM-7109", 0x00001bc5, 0, 0, 16, 0, 0, 0, 0, 0),  // 14
    row("QM-7109", 0x00001bc5, 1, 0, 16, 0, 0, 0, 0, 0),  // 15
    row("QM-7109-32", 0x00001bc5, 2, 0, 32, 0, 0, 0, 0, 0),  // 16
    row("QM-7109-32(Rev.C)", 0x00001bc5, 3, 0, 32, 0, 0, 0, 0, 0),  // 17
    row("QM-7112", 0x00001bc8, 0, 8, 8, 0, 0, 0, 0, 0),  // 18
    row("QM-7112", 0x00001bc8, 1, 8, 8, 0, 0, 0, 0, 0),  // 19
    row("QM-7112-32", 0x00001bc8, 2, 16, 16, 0, 0, 0, 0, 0),  // 20
    row("QM-7112-32(Rev.C)", 0x00001bc8, 3, 16, 16, 0, 0, 0, 0, 0),  // 21
    row("QN-10", 0x00f1000a, 0, 16, 16, 0, 0, 0, 0, 0),  // 22
    row("QN-09", 0x00f10009, 0, 0, 32, 0, 0, 0, 0, 0),  // 23
    row("QN-08", 0x00f10008, 0, 32, 0, 0, 0, 0, 0, 0),  // 24
    row("QN-03", 0x00f10003, 0, 4, 8, 0, 8, 4, 0, 0),  // 25
    row("QN-01", 0x00f10001, 0, 0, 0, 0, 0, 4, 0, 0),  // 26
    row("QN-02", 0x00f10002, 0, 0, 0, 0, 8, 0, 0, 0),  // 27
    row("QN-04", 0x00f10004, 0, 0, 0, 0, 8, 0, 0, 0),  // 28
    row("QN-05", 0x00f10005, 0, 0, 0, 0, 16, 0, 0, 0),  // 29
    row("QN-06", 0x00f10006, 0, 0, 0, 0, 8, 0, 0, 0),  // 30
    row("QN-07", 0x00f10007, 0, 0, 0, 0, 16, 0, 0, 0),  // 31
    row("QN4-05", 0x40f10005, 0, 0, 0, 0, 0, 0, 0, 0),  // 32
    row("QN4-07", 0x40f10007, 0, 0, 16, 0, 0, 0, 0, 0),  // 33
    row("QN4-06", 0x40f10006, 0, 16, 0, 0, 0, 0, 0, 0),  // 34
    row("QN4-01", 0x40f10001, 0, 0, 0, 0, 0, 4, 4, 0),  // 35
    row("QN4-02", 0x40f10002, 0, 0, 0, 0, 8, 0, 0, 0),  // 36
    row("QN4-03", 0x40f10003, 0, 0, 0, 0, 8, 0, 0, 0),  // 37
    row("QN4-04", 0x40f10004, 0, 0, 0, 0, 8, 0, 0, 0),  // 38
    row("QM-7110", 0x00001bc6, 0, 8, 8, 0, 0, 0, 0, 0),  // 39
    row("QM-7111", 0x00001bc7, 0, 0, 16, 0, 0, 0, 0, 0),  // 40
    row("QM-7114", 0x00001bca, 0, 16, 0, 0, 0, 0, 0, 0),  // 41
    row("QM-7114", 0x00001bca, 1, 16, 0, 0, 0, 0, 0, 0),  // 42
    row("QM-7114", 0x00001bca, 2, 16, 0, 0, 0, 0, 0, 0),  // 43
    row("QM-7115", 0x00001bcb, 0, 6, 6, 0, 0, 0, 0, 0),  // 44
    row("QM-7115", 0x00001bcb, 1, 6, 6, 0, 0, 0, 0, 0),  // 45
    row("QM-7116", 0x00001bcc, 0, 16, 0, 0, 0, 0, 0, 0),  // 46
    row("QM-7118", 0x00001bce, 0, 0, 0, 2, 0, 0, 0, 0),  // 47
    row("QM-7119", 0x00001bcf, 0, 0, 0, 3, 0, 0, 0, 0),  // 48
    row("QM-7121", 0x00001bd1, 0, 0, 0, 0, 0, 0, 0, 1),  // 49
    row("QM-7122", 0x00001bd2, 0, 0, 0, 0, 0, 0, 0, 1),  // 50
    row("QM-7123", 0x00001bd3, 0, 0, 0, 0, 0, 0, 0, 1),  // 51
    row("QM-7124", 0x00001bd4, 0, 0, 0, 0, 0, 0, 0, 1),  // 52
    row("QM-7125C", 0x00001bd5, 0, 0, 0, 0, 0, 0, 0, 1),  // 53
    row("QM-7125D", 0x00001bd5, 1, 0, 0, 0, 0, 0, 0, 1),  // 54
    row("QM-7126C", 0x00001bd6, 0, 0, 0, 0, 0, 0, 0, 1),  // 55
    row("QM-7126D", 0x00001bd6, 1, 0, 0, 0, 0, 0, 0, 1),  // 56
    row("QM-7120(IN/OUT1)", 0x00001bd0, 0, 0, 0, 0, 0, 0, 0, 0),  // 57
    row("QM-7120(OUT2)", 0x00001bd0, 1, 0, 0, 0, 0, 0, 0, 0),  // 58
    row("QM-7120(OUT3)", 0x00001bd0, 2, 0, 0, 0, 0, 0, 0, 0),  // 59
    row("QM-7120(OUT4)", 0x00001bd0, 3, 0, 0, 0, 0, 0, 0, 0),  // 60
    row("QM-7120(OUT5)", 0x00001bd0, 4, 0, 0, 0, 0, 0, 0, 0),  // 61
    row("QM-7120(OUT6/7)", 0x00001bd0, 5, 0, 0, 0, 0, 0, 0, 0),  // 62
    row("QM-7203S", 0x00e10003, 0, 1, 2, 1, 0, 0, 0, 0),  // 63
    row("QM-7206S", 0x00e10006, 0, 2, 8, 4, 0, 0, 0, 0),  // 64
    row("QM-7206S", 0x00e10006, 0x00010000, 2, 8, 4, 0, 0, 0, 0),  // 65
}};
// clang-format on

const ModelRow* findModel(uint32_t vendorId, uint32_t productCode, uint32_t revision,
                          std::span<const ModelRow> table) {
  // A slave of any other vendor never matches, even when its product code equals one in the table.
  if (vendorId != kMakerVendorId) return nullptr;
  // Stays null unless some row matches both the product code and the revision major.
  const ModelRow* match = nullptr;
  // The loop does not stop at the first hit, so if two rows share a product code and revision
  // major, the later row is the one returned.
  for (const ModelRow& candidate : table) {
    // Only the revision's top 12 bits take part. For example, revision 0x00100000 gives 1 and
    // matches rows with revisionMajor 1, such as QM-7104N. Revision 0x000FFFFF gives 0 and matches
    // the revision-0 row of the same product code.
    if (candidate.productCode == productCode && candidate.revisionMajor == (revision >> 20)) {
      match = &candidate;
    }
  }
  // nullptr when no row matched; callers must test for it.
  return match;
}

// The lookup uses the record's own vendor ID, product code and revision, so these must be filled
// before this is called.
void applyModelCounts(DeviceRecord& device) {
  // Value-initialised, so all its counts are zero. A slave that matches no row reports no channels
  // of any kind instead of taking another model's counts.
  static constexpr ModelRow kNoModel{};
  const ModelRow* model = findModel(device.vendorId, device.productCode, device.revision);
  if (model == nullptr) model = &kNoModel;
  // Every count is written whether a row matched or not, so none keeps a value from before the
  // call. Fields of the record other than the counts are left as they were.
  device.diCount = model->diCount;
  device.doCount = model->doCount;
  device.aiCount = model->aiCount;
  device.spareCount = model->spareCount;
  device.aoVoltageCount = model->aoVoltageCount;
  device.aoCurrentCount = model->aoCurrentCount;
  device.counterCount = model->counterCount;
  device.auxCount = model->auxCount;
}

}  // namespace orvx
