// Digital I/O modules. Outputs are the BOOL entries 0x7000:1.., inputs 0x6000:1.., packed from
// bit 0 of the process data (8 channels in a byte, 16 in a 16-bit word, 32 in a 32-bit word,
// 6 in the low bits of a byte), except on the QM-7108, whose channel c sits in bit 0 of byte 4c.
// Each module carries the smallest process data that holds its channels.
#include "sim/modules/module_builder.h"
#include "sim/modules/module_definition.h"

namespace orvx::sim {
namespace {

using namespace module;

constexpr uint16_t kOutputObject = 0x7000;
constexpr uint16_t kInputObject = 0x6000;

struct DigitalRow {
  const char* name;
  uint32_t product;
  uint32_t revisionMajor;
  uint8_t outputs;
  uint8_t inputs;
  bool spread;  // channel c in bit 0 of byte 4c
};

// One model per model name; a name that several revisions share is built with the first of
// them (the revision key of a segment file selects another).
constexpr DigitalRow kRows[] = {
    {"QM-7107", 0x00001bc3, 0, 16, 0, false},
    {"QM-7107-32", 0x00001bc3, 2, 32, 0, false},
    {"QM-7107-32(Rev.C)", 0x00001bc3, 3, 32, 0, false},
    {"QM-7108", 0x00001bc4, 0, 4, 13, true},
    {"QM-7109", 0x00001bc5, 0, 0, 16, false},
    {"QM-7109-32", 0x00001bc5, 2, 0, 32, false},
    {"QM-7109-32(Rev.C)", 0x00001bc5, 3, 0, 32, false},
    {"QM-7110", 0x00001bc6, 0, 8, 8, false},
    {"QM-7111", 0x00001bc7, 0, 0, 16, false},
    {"QM-7112", 0x00001bc8, 0, 8, 8, false},
    {"QM-7112-32", 0x00001bc8, 2, 16, 16, false},
    {"QM-7112-32(Rev.C)", 0x00001bc8, 3, 16, 16, false},
    {"QM-7114", 0x00001bca, 0, 16, 0, false},
    {"QM-7115", 0x00001bcb, 0, 6, 6, false},
    {"QM-7116", 0x00001bcc, 0, 16, 0, false},
    {"QN-08", 0x00f10008, 0, 32, 0, false},
    {"QN-09", 0x00f10009, 0, 0, 32, false},
    {"QN-10", 0x00f1000a, 0, 16, 16, false},
    {"QN4-06", 0x40f10006, 0, 16, 0, false},
    {"QN4-07", 0x40f10007, 0, 0, 16, false},
};

// Channel c in bit 0 of byte 4c; the last channel's byte ends the data.
std::vector<PdoEntry> spreadBits(uint16_t object, size_t count, const std::string& name) {
  std::vector<PdoEntry> entries;
  for (size_t c = 0; c < count; ++c) {
    entries.push_back(pdoEntry(object, static_cast<uint8_t>(c + 1), kBool, 1,
                               name + " " + std::to_string(c + 1)));
    entries.push_back(gapEntry(c + 1 < count ? 31 : 7));
  }
  return entries;
}

DeviceModel build(const DigitalRow& row) {
  DeviceModel m =
      makerModule(row.name, row.product, row.revisionMajor, "Digital I/O", PdoConfig::kFixed);
  const auto bits = row.spread ? &spreadBits : &packedBits;
  if (row.outputs > 0) {
    m.rxPdos.push_back(pdo(0x1600, kOutputSm, "Outputs", bits(kOutputObject, row.outputs, "DO")));
  }
  if (row.inputs > 0) {
    m.txPdos.push_back(pdo(0x1A00, kInputSm, "Inputs", bits(kInputObject, row.inputs, "DI")));
  }
  layoutSyncManagers(m);
  return m;
}

}  // namespace

std::vector<ModuleDefinition> digitalModuleDefinitions() {
  std::vector<ModuleDefinition> definitions;
  for (const DigitalRow& row : kRows) {
    ModuleChannels channels;
    channels.digitalOut = subIndexRange(kOutputObject, 1, row.outputs);
    channels.digitalIn = subIndexRange(kInputObject, 1, row.inputs);
    definitions.push_back({row.name, [&row] { return build(row); }, std::move(channels), nullptr});
  }
  return definitions;
}

}  // namespace orvx::sim
