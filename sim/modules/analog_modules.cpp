// Analog I/O modules and the power module. Every analog input channel c takes 4 bytes at input
// offset 4c: a status word (0x6000 + 0x10·c:01) and the raw code (0x6000 + 0x10·c:11) at
// 4c + 2. Analog output codes are 0x7000 + 0x10·c:11, either every 4 bytes (QM-7105/7106, the
// last code ending the data) or packed every 2 bytes (QN-01, QN4-01), with the output range in
// 0x8000 + 0x10·c:09 (u32). The QN-03 mixes 8 inputs and 4 packed outputs (ranges at
// 0x8100 + 0x10·c) with 8 digital inputs in the input byte after the analog block and 4 digital
// outputs in the low bits of the output byte after it. The power module QN4-05 reports three
// signed words: voltage 0, voltage 1 (32767 = 100 V) and current (32767 = 10 A).
#include "sim/modules/module_builder.h"
#include "sim/modules/module_definition.h"

namespace orvx::sim {
namespace {

using namespace module;

constexpr uint16_t kInputObject = 0x6000;
constexpr uint16_t kOutputObject = 0x7000;
constexpr uint16_t kRangeObject = 0x8000;
constexpr uint16_t kChannelStep = 0x10;
constexpr uint8_t kCodeSubIndex = 0x11;
constexpr uint8_t kRangeSubIndex = 0x09;
// The QN-03's second function block: its outputs and their ranges, then its digital channels.
constexpr uint16_t kMixedOutputObject = 0x7100;
constexpr uint16_t kMixedRangeObject = 0x8100;
constexpr uint16_t kMixedDigitalIn = 0x6200;
constexpr uint16_t kMixedDigitalOut = 0x7200;
constexpr size_t kMixedInputs = 8;
constexpr size_t kMixedOutputs = 4;

enum class AnalogKind : uint8_t {
  kInputs,
  kOutputsEvery4,  // code c at output offset 4c
  kOutputsEvery2,  // code c at output offset 2c
  kMixed,          // QN-03
  kPower,          // QN4-05
};

struct AnalogRow {
  const char* name;
  uint32_t product;
  uint32_t revisionMajor;
  AnalogKind kind;
  uint8_t channels;
};

constexpr AnalogRow kRows[] = {
    {"QM-7101", 0x00001bbd, 0, AnalogKind::kInputs, 16},
    {"QM-7102", 0x00001bbe, 0, AnalogKind::kInputs, 16},
    {"QM-7103", 0x00001bbf, 0, AnalogKind::kInputs, 16},
    {"QM-7104-3", 0x00001bc0, 0, AnalogKind::kInputs, 3},
    {"QM-7104N", 0x00001bc0, 1, AnalogKind::kInputs, 1},
    {"QM-7105", 0x00001bc1, 0, AnalogKind::kOutputsEvery4, 4},
    {"QM-7105C", 0x00001bc1, 1, AnalogKind::kOutputsEvery4, 4},
    {"QM-7106", 0x00001bc2, 0, AnalogKind::kOutputsEvery4, 8},
    {"QM-7106C", 0x00001bc2, 1, AnalogKind::kOutputsEvery4, 8},
    {"QN-01", 0x00f10001, 0, AnalogKind::kOutputsEvery2, 4},
    {"QN-02", 0x00f10002, 0, AnalogKind::kInputs, 8},
    {"QN-03", 0x00f10003, 0, AnalogKind::kMixed, 8},
    {"QN-04", 0x00f10004, 0, AnalogKind::kInputs, 8},
    {"QN-05", 0x00f10005, 0, AnalogKind::kInputs, 16},
    {"QN-06", 0x00f10006, 0, AnalogKind::kInputs, 8},
    {"QN-07", 0x00f10007, 0, AnalogKind::kInputs, 16},
    {"QN4-01", 0x40f10001, 0, AnalogKind::kOutputsEvery2, 4},
    {"QN4-02", 0x40f10002, 0, AnalogKind::kInputs, 8},
    {"QN4-03", 0x40f10003, 0, AnalogKind::kInputs, 8},
    {"QN4-04", 0x40f10004, 0, AnalogKind::kInputs, 8},
    {"QN4-05", 0x40f10005, 0, AnalogKind::kPower, 3},
};

uint16_t channelObject(uint16_t base, size_t channel) {
  return static_cast<uint16_t>(base + kChannelStep * channel);
}

void addInputs(DeviceModel& m, size_t count) {
  for (size_t c = 0; c < count; ++c) {
    const uint16_t object = channelObject(kInputObject, c);
    m.txPdos.push_back(pdo(static_cast<uint16_t>(0x1A00 + c), kInputSm,
                           "AI " + std::to_string(c + 1),
                           {pdoEntry(object, 0x01, kUnsigned16, 16, "Status"),
                            pdoEntry(object, kCodeSubIndex, kInt16, 16, "Value")}));
  }
}

void addOutputs(DeviceModel& m, size_t count, uint16_t base, bool every4) {
  for (size_t c = 0; c < count; ++c) {
    std::vector<PdoEntry> entries = {
        pdoEntry(channelObject(base, c), kCodeSubIndex, kInt16, 16, "Value")};
    if (every4 && c + 1 < count) entries.push_back(gapEntry(16));
    m.rxPdos.push_back(pdo(static_cast<uint16_t>(0x1600 + c), kOutputSm,
                           "AO " + std::to_string(c + 1), std::move(entries)));
  }
}

void addMixed(DeviceModel& m) {
  addInputs(m, kMixedInputs);
  m.txPdos.push_back(pdo(0x1A08, kInputSm, "DI", packedBits(kMixedDigitalIn, 8, "DI")));
  addOutputs(m, kMixedOutputs, kMixedOutputObject, false);
  m.rxPdos.push_back(
      pdo(0x1604, kOutputSm, "DO", packedBits(kMixedDigitalOut, kMixedOutputs, "DO")));
}

void addPower(DeviceModel& m) {
  m.txPdos.push_back(pdo(0x1A00, kInputSm, "Power",
                         {pdoEntry(kInputObject, 1, kInt16, 16, "Voltage 0"),
                          pdoEntry(kInputObject, 2, kInt16, 16, "Voltage 1"),
                          pdoEntry(kInputObject, 3, kInt16, 16, "Current")}));
}

const char* groupOf(AnalogKind kind) {
  switch (kind) {
    case AnalogKind::kInputs:
      return "Analog input";
    case AnalogKind::kMixed:
      return "Analog I/O";
    case AnalogKind::kPower:
      return "Power";
    default:
      return "Analog output";
  }
}

DeviceModel build(const AnalogRow& row) {
  DeviceModel m =
      makerModule(row.name, row.product, row.revisionMajor, groupOf(row.kind), PdoConfig::kFixed);
  switch (row.kind) {
    case AnalogKind::kInputs:
      addInputs(m, row.channels);
      break;
    case AnalogKind::kOutputsEvery4:
    case AnalogKind::kOutputsEvery2:
      addOutputs(m, row.channels, kOutputObject, row.kind == AnalogKind::kOutputsEvery4);
      break;
    case AnalogKind::kMixed:
      addMixed(m);
      break;
    case AnalogKind::kPower:
      addPower(m);
      break;
  }
  layoutSyncManagers(m);
  return m;
}

void addRanges(ObjectDictionary& d, uint16_t base, size_t count) {
  for (size_t c = 0; c < count; ++c) {
    addSettings(d, channelObject(base, c), "AO settings",
                {settingEntry(kRangeSubIndex, "Output range", coe_type::kUnsigned32, 32, 0)});
  }
}

ModuleChannels channelsOf(const AnalogRow& row) {
  ModuleChannels ch;
  switch (row.kind) {
    case AnalogKind::kInputs:
      ch.analogIn = objectRange(kInputObject, kChannelStep, kCodeSubIndex, row.channels);
      break;
    case AnalogKind::kOutputsEvery4:
    case AnalogKind::kOutputsEvery2:
      ch.analogOut = objectRange(kOutputObject, kChannelStep, kCodeSubIndex, row.channels);
      ch.analogRange = objectRange(kRangeObject, kChannelStep, kRangeSubIndex, row.channels);
      break;
    case AnalogKind::kMixed:
      ch.analogIn = objectRange(kInputObject, kChannelStep, kCodeSubIndex, kMixedInputs);
      ch.analogOut = objectRange(kMixedOutputObject, kChannelStep, kCodeSubIndex, kMixedOutputs);
      ch.analogRange = objectRange(kMixedRangeObject, kChannelStep, kRangeSubIndex, kMixedOutputs);
      ch.digitalIn = subIndexRange(kMixedDigitalIn, 1, 8);
      ch.digitalOut = subIndexRange(kMixedDigitalOut, 1, kMixedOutputs);
      break;
    case AnalogKind::kPower:
      ch.power = subIndexRange(kInputObject, 1, 3);
      break;
  }
  return ch;
}

}  // namespace

std::vector<ModuleDefinition> analogModuleDefinitions() {
  std::vector<ModuleDefinition> definitions;
  for (const AnalogRow& row : kRows) {
    ModuleDefinition definition{row.name, [&row] { return build(row); }, channelsOf(row), nullptr};
    if (row.kind == AnalogKind::kOutputsEvery4 || row.kind == AnalogKind::kOutputsEvery2) {
      definition.extend = [&row](ObjectDictionary& d, const DeviceModel&) {
        addRanges(d, kRangeObject, row.channels);
      };
    } else if (row.kind == AnalogKind::kMixed) {
      definition.extend = [](ObjectDictionary& d, const DeviceModel&) {
        addRanges(d, kMixedRangeObject, kMixedOutputs);
      };
    }
    definitions.push_back(std::move(definition));
  }
  return definitions;
}

}  // namespace orvx::sim
