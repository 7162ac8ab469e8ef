// Counter and encoder modules. Channel c's PDOs are 0x1600/0x1A00 + 0x10·c + part, mapping the
// entries of 0x7000/0x6000 + 0x10·c + part, so that the blocks follow each other as the
// channels do: QM-7119 10 input bytes and 2 output bytes per channel, QM-7204 22 and 20,
// QM-7201/7202 10 input bytes. The QM-7119 and QM-7204 let the master assign their PDOs in
// PRE-OP (their default assignment is the complete one); the counting itself is not modelled
// yet, so their inputs read 0 unless set over the control channel (od-write).
#include "sim/modules/module_builder.h"
#include "sim/modules/module_definition.h"

namespace orvx::sim {
namespace {

using namespace module;

constexpr uint16_t kRxPdo = 0x1600;
constexpr uint16_t kTxPdo = 0x1A00;
constexpr uint16_t kOutputObject = 0x7000;
constexpr uint16_t kInputObject = 0x6000;
constexpr uint16_t kSettingsObject = 0x8000;
constexpr uint16_t kChannelStep = 0x10;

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
  uint8_t channels;
  std::span<const PdoPart> outputs;
  std::span<const PdoPart> inputs;
  PdoConfig config;
  void (*settings)(ObjectDictionary&, uint16_t object);
  uint8_t rxSlots;  // entries of 0x1C12 / 0x1C13 (0: as many as assigned)
  uint8_t txSlots;
};

void countingMode(ObjectDictionary& d, uint16_t object) {
  addSettings(d, object, "Counter settings",
              {settingEntry(9, "Counting mode", coe_type::kUnsigned8, 8, 0)});
}

void qm7204Settings(ObjectDictionary& d, uint16_t object) {
  countingMode(d, object);
  addSettings(d, static_cast<uint16_t>(object + 1), "Compare settings",
              {settingEntry(1, "Compare trigger", coe_type::kUnsigned16, 16, 0),
               settingEntry(11, "Array end index", coe_type::kUnsigned16, 16, 0)});
}

void absoluteSettings(ObjectDictionary& d, uint16_t object) {
  addSettings(d, object, "Encoder settings",
              {settingEntry(6, "First bits", coe_type::kUnsigned8, 8, 0),
               settingEntry(7, "Second bits", coe_type::kUnsigned8, 8, 0),
               settingEntry(8, "Mode", coe_type::kUnsigned8, 8, 0)});
}

const CounterRow kRows[] = {
    {"QM-7119", 0x00001bcf, 3, kQm7119Out, kQm7119In, PdoConfig::kAssignable, &countingMode, 12,
     16},
    {"QM-7204", 0x00e10004, 2, kQm7204Out, kQm7204In, PdoConfig::kAssignable, &qm7204Settings, 0,
     0},
    {"QM-7201", 0x00e10001, 2, {}, kAbsoluteIn, PdoConfig::kFixed, &absoluteSettings, 0, 0},
    {"QM-7202", 0x00e10002, 4, {}, kAbsoluteIn, PdoConfig::kFixed, &absoluteSettings, 0, 0},
};

uint16_t offset(uint16_t base, size_t channel, uint8_t part) {
  return static_cast<uint16_t>(base + kChannelStep * channel + part);
}

DeviceModel build(const CounterRow& row) {
  DeviceModel m = makerModule(row.name, row.product, 0, "Counter", row.config);
  for (size_t c = 0; c < row.channels; ++c) {
    for (const PdoPart& part : row.outputs) {
      m.rxPdos.push_back(fieldPdo(offset(kRxPdo, c, part.number), kOutputSm, part,
                                  offset(kOutputObject, c, part.number)));
    }
    for (const PdoPart& part : row.inputs) {
      m.txPdos.push_back(fieldPdo(offset(kTxPdo, c, part.number), kInputSm, part,
                                  offset(kInputObject, c, part.number)));
    }
  }
  layoutSyncManagers(m);
  return m;
}

void extend(const CounterRow& row, ObjectDictionary& d) {
  for (size_t c = 0; c < row.channels; ++c) row.settings(d, offset(kSettingsObject, c, 0));
  if (row.rxSlots > 0) resizeAssignment(d, 0x1C12, row.rxSlots);
  if (row.txSlots > 0) resizeAssignment(d, 0x1C13, row.txSlots);
}

}  // namespace

std::vector<ModuleDefinition> counterModuleDefinitions() {
  return rowDefinitions(kRows, build, extend);
}

}  // namespace orvx::sim
