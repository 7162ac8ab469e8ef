// Counter and encoder modules. Channel c's PDOs are 0x1600/0x1A00 + 0x10·c + part, mapping the
// entries of 0x7000/0x6000 + 0x10·c + part, so that the blocks follow each other as the
// channels do: QM-7119 10 input bytes and 2 output bytes per channel, QM-7204 22 and 20,
// QM-7201/7202 10 input bytes. The QM-7119 and QM-7204 let the master assign their PDOs in
// PRE-OP (their default assignment is the complete one). What the modules do with their data is
// in counter_device.h.
#include <memory>

#include "sim/modules/counter_device.h"
#include "sim/modules/counter_layout.h"
#include "sim/modules/module_builder.h"
#include "sim/modules/module_definition.h"

namespace orvx::sim {
namespace {

using namespace module;
using counter::channelObject;

constexpr uint16_t kRxPdo = 0x1600;
constexpr uint16_t kTxPdo = 0x1A00;
// An absolute encoder's bit counts until the master sets them: 13 bits a turn, 12 bits of turns.
constexpr uint8_t kDefaultFirstBits = 13;
constexpr uint8_t kDefaultSecondBits = 12;

constexpr PdoPart kQm7119Out[] = {
    {0, "Control", {{1, kUnsigned8, 8, "Control"}, kGap8}},
};
constexpr PdoPart kQm7119In[] = {
    {0,
     "Counter",
     {{1, kUnsigned8, 8, "Status"},
      {2, kUnsigned8, 8, "Latch triggers"},
      {0x11, kInt32, 32, "Count"},
      {0x12, kInt32, 32, "Latched count"}}},
};
constexpr PdoPart kQm7204Out[] = {
    {0, "Counter control", {{1, kUnsigned8, 8, "Control"}, kGap8, {0x11, kInt32, 32, "Preset"}}},
    {1, "Latch control", {{1, kUnsigned8, 8, "Latch control"}, kGap8}},
    {2,
     "Compare control",
     {{1, kUnsigned8, 8, "Compare control"},
      kGap8,
      {0x11, kInt32, 32, "Start"},
      {0x12, kInt32, 32, "Interval"}}},
    {3, "Array control", {{1, kUnsigned8, 8, "Array control"}, kGap8}},
};
constexpr PdoPart kQm7204In[] = {
    {0,
     "Counter",
     {{1, kUnsigned8, 8, "Status"},
      {2, kUnsigned8, 8, "Compare status"},
      {0x11, kInt32, 32, "Count"}}},
    {1, "Latches", {{0x11, kInt32, 32, "Latch 1"}, {0x12, kInt32, 32, "Latch 2"}}},
    {2, "Next compare", {{0x11, kInt32, 32, "Next compare"}}},
    {3, "Latched count", {{0x11, kInt32, 32, "Latched count"}}},
};
constexpr PdoPart kAbsoluteIn[] = {
    {0,
     "Encoder",
     {{1, kUnsigned8, 8, "State"},
      kGap8,
      {0x11, kInt32, 32, "First count"},
      {0x12, kInt32, 32, "Second count"}}},
};

struct CounterRow {
  const char* name;
  uint32_t product;
  CounterKind kind;
  uint8_t channels;
  std::span<const PdoPart> outputs;
  std::span<const PdoPart> inputs;
  PdoConfig config;
  void (*settings)(ObjectDictionary&, size_t channel);
  uint8_t rxSlots;  // entries of 0x1C12 / 0x1C13 (0: as many as assigned)
  uint8_t txSlots;
};

void countingMode(ObjectDictionary& d, size_t channel) {
  addSettings(
      d, channelObject(counter::kSettingsObject, channel), "Counter settings",
      {settingEntry(counter::kSubCountingMode, "Counting mode", coe_type::kUnsigned8, 8, 0)});
}

// Counting mode, compare settings and the compare array (entries with a position and the
// trigger its output makes).
void qm7204Settings(ObjectDictionary& d, size_t channel) {
  countingMode(d, channel);
  addSettings(
      d, channelObject(counter::kSettingsObject, channel, 1), "Compare settings",
      {settingEntry(counter::kSubCompareTrigger, "Compare trigger", coe_type::kUnsigned16, 16, 0),
       settingEntry(counter::kSubArrayEndIndex, "Array end index", coe_type::kUnsigned16, 16, 0)});
  for (size_t k = 0; k < counter::kArrayEntries; ++k) {
    addSettings(d, counter::arrayEntryObject(channel, k), "Compare entry " + std::to_string(k),
                {settingEntry(1, "Position", coe_type::kInteger32, 32, 0),
                 settingEntry(2, "Trigger", coe_type::kUnsigned8, 8, 0)});
  }
}

void absoluteSettings(ObjectDictionary& d, size_t channel) {
  addSettings(d, channelObject(counter::kSettingsObject, channel), "Encoder settings",
              {settingEntry(counter::kSubFirstBits, "First bits", coe_type::kUnsigned8, 8,
                            kDefaultFirstBits),
               settingEntry(counter::kSubSecondBits, "Second bits", coe_type::kUnsigned8, 8,
                            kDefaultSecondBits),
               settingEntry(counter::kSubEncoderMode, "Mode", coe_type::kUnsigned8, 8, 0)});
}

const CounterRow kRows[] = {
    {"QM-7119", 0x00001bcf, CounterKind::kLatchCounter, 3, kQm7119Out, kQm7119In,
     PdoConfig::kAssignable, &countingMode, 12, 16},
    {"QM-7204", 0x00e10004, CounterKind::kCompareEncoder, 2, kQm7204Out, kQm7204In,
     PdoConfig::kAssignable, &qm7204Settings, 0, 0},
    {"QM-7201",
     0x00e10001,
     CounterKind::kAbsoluteEncoder,
     2,
     {},
     kAbsoluteIn,
     PdoConfig::kFixed,
     &absoluteSettings,
     0,
     0},
    {"QM-7202",
     0x00e10002,
     CounterKind::kAbsoluteEncoder,
     4,
     {},
     kAbsoluteIn,
     PdoConfig::kFixed,
     &absoluteSettings,
     0,
     0},
};

DeviceModel build(const CounterRow& row) {
  DeviceModel m = makerModule(row.name, row.product, 0, "Counter", row.config);
  for (size_t c = 0; c < row.channels; ++c) {
    for (const PdoPart& part : row.outputs) {
      m.rxPdos.push_back(fieldPdo(channelObject(kRxPdo, c, part.number), kOutputSm, part,
                                  channelObject(counter::kOutputObject, c, part.number)));
    }
    for (const PdoPart& part : row.inputs) {
      m.txPdos.push_back(fieldPdo(channelObject(kTxPdo, c, part.number), kInputSm, part,
                                  channelObject(counter::kInputObject, c, part.number)));
    }
  }
  layoutSyncManagers(m);
  return m;
}

void extend(const CounterRow& row, ObjectDictionary& d) {
  for (size_t c = 0; c < row.channels; ++c) row.settings(d, c);
  if (row.rxSlots > 0) resizeAssignment(d, 0x1C12, row.rxSlots);
  if (row.txSlots > 0) resizeAssignment(d, 0x1C13, row.txSlots);
}

}  // namespace

std::vector<ModuleDefinition> counterModuleDefinitions() {
  std::vector<ModuleDefinition> definitions = rowDefinitions(kRows, build, extend);
  for (size_t i = 0; i < definitions.size(); ++i) {
    const CounterRow& row = kRows[i];
    definitions[i].behaviour = [&row](const DeviceModel&) -> std::shared_ptr<ModuleBehaviour> {
      return std::make_shared<CounterModule>(row.kind, row.channels);
    };
  }
  return definitions;
}

}  // namespace orvx::sim
