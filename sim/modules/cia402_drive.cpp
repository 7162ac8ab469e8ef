// Generic CiA 402 drives of other vendors, by model name: `cia402-kK-aN` has N axes (1 to 4)
// whose default PDOs follow drive kind K (0 to 4), `cia402` is `cia402-k0-a1`. Axis a has the
// CiA 402 objects of the first axis plus 0x800·a in the index, the RxPDOs 0x1600 + 0x10·a and
// 0x1601 + 0x10·a and the TxPDO 0x1A00 + 0x10·a (8 entries each), and the master may assign and
// map them in PRE-OP (0x1C12 holds 8 PDOs, 0x1C13 4); the process data is whatever it assigned.
// Vendor 0x00000A55 (the segment's own) and product 0x0402KK0N unless a segment file gives
// vendor= and product=. The maker's stepper drives are CiA 402 drives of kind 2 with the
// micro-step object 0x3006: QM-7205 and QM-7208 with four axes, RI-7207 with two. What the
// drives do is in cia402_device.h.
#include "master/ethercat_protocol.h"
#include "sim/dictionary_catalog.h"
#include "sim/modules/cia402_device.h"
#include "sim/modules/module_builder.h"
#include "sim/modules/module_definition.h"

namespace orvx::sim {
namespace {

using namespace module;

constexpr uint32_t kDriveVendor = 0x00000A55;
constexpr uint32_t kProductBase = 0x04020000;
constexpr uint16_t kAxisObjectStep = 0x800;
constexpr uint16_t kAxisPdoStep = 0x10;
constexpr uint8_t kMappingSlots = 8;
constexpr uint8_t kRxAssignSlots = 8;
constexpr uint8_t kTxAssignSlots = 4;
constexpr uint32_t kServoDeviceType = 0x00020192;  // CiA 402, servo drive
constexpr int kKinds = 5;
constexpr int kMaxAxes = 4;
constexpr int kStepperKind = 2;
constexpr uint32_t kFirstBuild = 0x00000001;  // revision major 0, firmware build 1

// Who a drive is: the segment's generic drives, or the maker's stepper drives.
struct DriveIdentity {
  std::string name;
  uint32_t vendor;
  uint32_t product;
  uint32_t revision;
  std::string group;
};

struct StepperRow {
  const char* name;
  uint32_t product;
  int axes;
};

constexpr StepperRow kSteppers[] = {
    {"QM-7205", 0x00e10005, 4},
    {"QM-7208", 0x00e10008, 4},
    {"RI-7207", 0x00e10007, 2},
};

struct DriveObject {
  uint16_t index;
  uint8_t type;
  uint8_t bits;
  const char* name;
  bool output;
};

constexpr DriveObject kObjects[] = {
    {0x6040, kUnsigned16, 16, "Controlword", true},
    {0x6060, kInt8, 8, "Modes of operation", true},
    {0x607A, kInt32, 32, "Target position", true},
    {0x6081, kUnsigned32, 32, "Profile velocity", true},
    {0x6083, kUnsigned32, 32, "Profile acceleration", true},
    {0x6084, kUnsigned32, 32, "Profile deceleration", true},
    {0x60FF, kInt32, 32, "Target velocity", true},
    {0x6071, kInt16, 16, "Target torque", true},
    {0x6087, kUnsigned32, 32, "Torque slope", true},
    {0x6041, kUnsigned16, 16, "Statusword", false},
    {0x603F, kUnsigned16, 16, "Error code", false},
    {0x6061, kInt8, 8, "Modes of operation display", false},
    {0x6064, kInt32, 32, "Position actual value", false},
    {0x606C, kInt32, 32, "Velocity actual value", false},
    {0x60FD, kUnsigned32, 32, "Digital inputs", false},
    {0x6077, kInt16, 16, "Torque actual value", false},
};

// The default mappings of a drive kind, as objects of the first axis.
constexpr uint16_t kRxFirst[] = {0x6040, 0x6060, 0x607A, 0x6081, 0x6083, 0x6084};
constexpr uint16_t kRxVelocity[] = {0x60FF};
constexpr uint16_t kRxTorque[] = {0x60FF, 0x6071, 0x6087};
constexpr uint16_t kTxBasic[] = {0x6041, 0x603F, 0x6061, 0x6064, 0x606C, 0x60FD};
constexpr uint16_t kTxTorque[] = {0x6041, 0x603F, 0x6061, 0x6064, 0x606C, 0x60FD, 0x6077};

std::span<const uint16_t> secondRx(int kind) {
  if (kind == 4) return kRxTorque;
  if (kind >= 2) return kRxVelocity;
  return {};
}

std::span<const uint16_t> inputs(int kind) {
  if (kind == 1 || kind >= 3) return kTxTorque;
  return kTxBasic;
}

const DriveObject& objectOf(uint16_t index) {
  for (const DriveObject& o : kObjects) {
    if (o.index == index) return o;
  }
  return kObjects[0];
}

uint16_t onAxis(uint16_t index, int axis) {
  return static_cast<uint16_t>(index + kAxisObjectStep * axis);
}

uint16_t pdoOf(uint16_t first, int axis) {
  return static_cast<uint16_t>(first + kAxisPdoStep * axis);
}

std::vector<PdoEntry> entriesOf(std::span<const uint16_t> objects, int axis) {
  std::vector<PdoEntry> entries;
  for (const uint16_t index : objects) {
    const DriveObject& o = objectOf(index);
    entries.push_back(pdoEntry(onAxis(index, axis), 0, o.type, o.bits, o.name));
  }
  return entries;
}

std::string modelName(int kind, int axes) {
  return "cia402-k" + std::to_string(kind) + "-a" + std::to_string(axes);
}

DeviceModel build(const DriveIdentity& identity, int kind, int axes) {
  DeviceModel m;
  m.vendorId = identity.vendor;
  m.productCode = identity.product;
  m.revision = identity.revision;
  m.deviceName = identity.name;
  m.orderNumber = m.deviceName;
  m.groupName = identity.group;
  m.mailbox.protocols = ecat::mbx::kProtocolCoe;
  m.fmmus = {1, 2, 3};
  for (int a = 0; a < axes; ++a) {
    m.rxPdos.push_back(pdo(pdoOf(0x1600, a), kOutputSm, "Outputs", entriesOf(kRxFirst, a)));
    if (!secondRx(kind).empty()) {
      m.rxPdos.push_back(
          pdo(pdoOf(0x1601, a), kOutputSm, "Outputs 2", entriesOf(secondRx(kind), a)));
    }
    m.txPdos.push_back(pdo(pdoOf(0x1A00, a), kInputSm, "Inputs", entriesOf(inputs(kind), a)));
  }
  setupMailbox(m, PdoConfig::kMappable);
  return m;
}

Object mappingObject(uint16_t index, const char* name, std::span<const uint16_t> objects,
                     int axis) {
  std::vector<Entry> entries;
  for (uint8_t sub = 1; sub <= kMappingSlots; ++sub) {
    uint32_t value = 0;
    if (sub <= objects.size()) {
      const uint16_t object = objects[sub - 1];
      value = uint32_t{onAxis(object, axis)} << 16 | objectOf(object).bits;
    }
    entries.push_back(makeEntry(sub, "SubIndex " + std::to_string(sub), coe_type::kUnsigned32, 32,
                                coe_access::kRWPreOp, littleEndian(value, 4)));
  }
  return listObject(index, ObjectCode::kRecord, coe_type::kPdoMapping, name,
                    static_cast<uint8_t>(objects.size()), coe_access::kRWPreOp, std::move(entries));
}

void addAxisObjects(ObjectDictionary& d, int axis) {
  using namespace coe_access;
  for (const DriveObject& o : kObjects) {
    const uint16_t access = o.output ? (kRW | kRxPdo) : (kRO | kTxPdo);
    d.add(
        varObject(onAxis(o.index, axis), o.name,
                  makeEntry(0, o.name, o.type, o.bits, access, std::vector<uint8_t>(o.bits / 8))));
  }
}

void extend(ObjectDictionary& d, int kind, int axes, bool microStep) {
  d.add(varObject(0x1000, "Device type",
                  makeEntry(0, "", coe_type::kUnsigned32, 32, coe_access::kRO,
                            littleEndian(kServoDeviceType, 4))));
  for (int a = 0; a < axes; ++a) {
    addAxisObjects(d, a);
    d.add(mappingObject(pdoOf(0x1600, a), "Outputs", kRxFirst, a));
    d.add(mappingObject(pdoOf(0x1601, a), "Outputs 2", secondRx(kind), a));
    d.add(mappingObject(pdoOf(0x1A00, a), "Inputs", inputs(kind), a));
  }
  resizeAssignment(d, 0x1C12, kRxAssignSlots);
  resizeAssignment(d, 0x1C13, kTxAssignSlots);
  Cia402Drive::addObjects(d, kind, static_cast<size_t>(axes), microStep);
}

ModuleDefinition driveDefinition(const DriveIdentity& identity, int kind, int axes,
                                 bool microStep) {
  return {identity.name,
          [identity, kind, axes] { return build(identity, kind, axes); },
          {},
          [kind, axes, microStep](ObjectDictionary& d, const DeviceModel&) {
            extend(d, kind, axes, microStep);
          },
          [kind, axes, microStep](const DeviceModel&) -> std::shared_ptr<ModuleBehaviour> {
            return std::make_shared<Cia402Drive>(kind, static_cast<size_t>(axes), microStep);
          }};
}

DriveIdentity genericDrive(std::string name, int kind, int axes) {
  const uint32_t product =
      kProductBase | static_cast<uint32_t>(kind) << 8 | static_cast<uint32_t>(axes);
  return {std::move(name), kDriveVendor, product, 0x00010000, "CiA 402 drive"};
}

}  // namespace

std::vector<ModuleDefinition> driveModuleDefinitions() {
  std::vector<ModuleDefinition> definitions = {
      driveDefinition(genericDrive("cia402", 0, 1), 0, 1, false)};
  for (int kind = 0; kind < kKinds; ++kind) {
    for (int axes = 1; axes <= kMaxAxes; ++axes) {
      definitions.push_back(
          driveDefinition(genericDrive(modelName(kind, axes), kind, axes), kind, axes, false));
    }
  }
  return definitions;
}

std::vector<ModuleDefinition> stepperDriveDefinitions() {
  std::vector<ModuleDefinition> definitions;
  for (const StepperRow& row : kSteppers) {
    const DriveIdentity identity{row.name, kMakerVendor, row.product, kFirstBuild, "Stepper drive"};
    definitions.push_back(driveDefinition(identity, kStepperKind, row.axes, true));
  }
  return definitions;
}

}  // namespace orvx::sim
