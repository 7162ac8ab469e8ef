// Motion modules (QM-7203S one axis, QM-7206S four). Axis a has the PDOs 0x16a1, 0x16a2, 0x16a6,
// 0x16a7 (30 output bytes) and 0x1Aa1, 0x1Aa3, 0x1Aa4, 0x1Aa6, 0x1Aa8 (36 input bytes), each
// mapping the entries of 0x7000/0x6000 + 0x100·a + 0x10·part, so that axis a's blocks start at
// a × 30 and a × 36. The master may assign the PDOs in PRE-OP; the default assignment is the
// complete one. What the firmware does with them, the axis settings and the load-default object
// are in motion_module.h.
#include "sim/modules/module_builder.h"
#include "sim/modules/module_definition.h"
#include "sim/modules/motion_module.h"

namespace orvx::sim {
namespace {

using namespace module;

constexpr uint16_t kRxPdo = 0x1600;
constexpr uint16_t kTxPdo = 0x1A00;
constexpr uint16_t kOutputObject = 0x7000;
constexpr uint16_t kInputObject = 0x6000;
constexpr uint16_t kAxisPdoStep = 0x10;
constexpr uint16_t kAxisObjectStep = 0x100;
constexpr uint16_t kPartObjectStep = 0x10;

constexpr PdoPart kAxisOut[] = {
    {1,
     "Counter load",
     {{1, kUnsigned8, 8, "Counter control"},
      kGap8,
      {0x11, kInt32, 32, "Encoder value"},
      {0x12, kInt32, 32, "Position value"}}},
    {2, "Servo", {{1, kUnsigned8, 8, "Servo control"}, kGap8}},
    {6,
     "Move",
     {{1, kUnsigned8, 8, "Motion control"},
      kGap8,
      {0x11, kInt32, 32, "Target position"},
      {0x12, kInt32, 32, "Velocity"},
      {0x13, kUnsigned16, 16, "Move command"},
      {0x14, kUnsigned16, 16, "Acceleration"},
      {0x15, kUnsigned16, 16, "Deceleration"}}},
    {7, "Homing", {{1, kUnsigned8, 8, "Homing control"}, kGap8}},
};
constexpr PdoPart kAxisIn[] = {
    {1, "Encoder", {{1, kUnsigned8, 8, "Counter status"}, kGap8, {0x11, kInt32, 32, "Encoder"}}},
    {3, "Status", {{1, kUnsigned8, 8, "Status A"}, {2, kUnsigned8, 8, "Status B"}}},
    {4, "Monitor", {{0x11, kInt32, 32, "Monitor 1"}, {0x12, kInt32, 32, "Monitor 2"}}},
    {6,
     "Motion",
     {{1, kUnsigned8, 8, "Motion status"},
      kGap8,
      {0x11, kInt32, 32, "Position"},
      {0x12, kInt32, 32, "Velocity"}}},
    {8,
     "Latch",
     {{1, kUnsigned8, 8, "Homing status"},
      kGap8,
      {0x11, kInt32, 32, "Monitor 3"},
      {0x12, kInt32, 32, "Latched position"}}},
};

struct MotionRow {
  const char* name;
  uint32_t product;
  uint8_t axes;
};

constexpr MotionRow kRows[] = {
    {"QM-7203S", 0x00e10003, 1},
    {"QM-7206S", 0x00e10006, 4},
};

uint16_t pdoIndex(uint16_t base, size_t axis, uint8_t part) {
  return static_cast<uint16_t>(base + kAxisPdoStep * axis + part);
}

uint16_t objectIndex(uint16_t base, size_t axis, uint8_t part) {
  return static_cast<uint16_t>(base + kAxisObjectStep * axis + kPartObjectStep * part);
}

void addAxis(DeviceModel& m, size_t axis) {
  for (const PdoPart& part : kAxisOut) {
    m.rxPdos.push_back(fieldPdo(pdoIndex(kRxPdo, axis, part.number), kOutputSm, part,
                                objectIndex(kOutputObject, axis, part.number)));
  }
  for (const PdoPart& part : kAxisIn) {
    m.txPdos.push_back(fieldPdo(pdoIndex(kTxPdo, axis, part.number), kInputSm, part,
                                objectIndex(kInputObject, axis, part.number)));
  }
}

DeviceModel build(const MotionRow& row) {
  DeviceModel m = makerModule(row.name, row.product, 0, "Motion", PdoConfig::kAssignable);
  for (size_t a = 0; a < row.axes; ++a) addAxis(m, a);
  layoutSyncManagers(m);
  return m;
}

void extend(const MotionRow& row, ObjectDictionary& d) {
  MotionModule::addObjects(d, row.axes);
}

}  // namespace

std::vector<ModuleDefinition> motionModuleDefinitions() {
  std::vector<ModuleDefinition> definitions = rowDefinitions(kRows, build, extend);
  for (size_t i = 0; i < definitions.size(); ++i) {
    const size_t axes = kRows[i].axes;
    definitions[i].behaviour = [axes](const DeviceModel&) -> std::shared_ptr<ModuleBehaviour> {
      return std::make_shared<MotionModule>(axes);
    };
  }
  return definitions;
}

}  // namespace orvx::sim
