// The PDO assignment and mapping of a listed CiA 402 drive: every axis gets the objects of its
// DriveKind, at the CiA 402 objects of the first axis plus 0x800 per axis. A drive that refuses
// the assignment (a drive list line that does not fit it) gets its own assignment back: a drive
// left without one would fail this run and every later run, listed or not.
#include <array>
#include <span>

#include "api/library.h"
#include "api/pdo_assign.h"
#include "api/sdo_access.h"

namespace orvx {
namespace {

constexpr uint16_t kRxAssign = 0x1C12;
constexpr uint16_t kTxAssign = 0x1C13;
constexpr uint16_t kRxPdo = 0x1600;
constexpr uint16_t kRxPdoExtra = 0x1601;
constexpr uint16_t kTxPdo = 0x1A00;
constexpr uint16_t kPdoStride = 0x10;
constexpr uint32_t kAxisObjectStride = 0x800;
constexpr uint16_t kControlword = 0x6040;
constexpr uint16_t kFaultReset = 0x0080;

// Mapping entries: object index, subindex, bit length.
constexpr std::array<uint32_t, 6> kOutputEntries = {0x60400010, 0x60600008, 0x607A0020,
                                                    0x60810020, 0x60830020, 0x60840020};
constexpr std::array<uint32_t, 3> kExtraOutputEntries = {0x60FF0020, 0x60710010, 0x60870020};
constexpr std::array<uint32_t, 7> kInputEntries = {0x60410010, 0x603F0010, 0x60610008, 0x60640020,
                                                   0x606C0020, 0x60FD0020, 0x60770010};

bool hasExtraOutputs(DriveKind kind) {
  return kind == DriveKind::Velocity || kind == DriveKind::VelocityTorqueActual ||
         kind == DriveKind::Torque;
}

size_t extraOutputCount(DriveKind kind) {
  return kind == DriveKind::Torque ? 3 : hasExtraOutputs(kind) ? 1 : 0;
}

size_t inputCount(DriveKind kind) {
  return kind == DriveKind::Position || kind == DriveKind::Velocity ? 6 : 7;
}

// An assignment object as the drive holds it.
constexpr size_t kMaxSavedEntries = 32;
struct SavedAssignment {
  uint16_t index;
  bool read = false;  // every subindex was read
  uint8_t count = 0;
  std::array<uint16_t, kMaxSavedEntries> entries{};
};

SavedAssignment readAssignment(Library& library, uint16_t slave, uint16_t index) {
  SavedAssignment saved{index};
  uint32_t value = 0;
  if (uploadValue(library, slave, index, 0, 1, value, nullptr) != 0) return saved;
  if (value > kMaxSavedEntries) return saved;
  saved.count = static_cast<uint8_t>(value);
  for (uint8_t entry = 1; entry <= saved.count; ++entry) {
    if (uploadValue(library, slave, index, entry, 2, value, nullptr) != 0) return saved;
    saved.entries[entry - 1] = static_cast<uint16_t>(value);
  }
  saved.read = true;
  return saved;
}

// Writes with the status rule and keeps the sum of the statuses.
struct DriveWriter {
  Library& library;
  uint16_t slave;
  int sum = 0;

  void write(uint16_t index, uint8_t subIndex, int size, uint32_t value) {
    sum += downloadValue(library, slave, index, subIndex, size, value, nullptr);
  }
  void u8(uint16_t index, uint8_t subIndex, uint8_t value) { write(index, subIndex, 1, value); }
  void u16(uint16_t index, uint8_t subIndex, uint16_t value) { write(index, subIndex, 2, value); }
  void u32(uint16_t index, uint8_t subIndex, uint32_t value) { write(index, subIndex, 4, value); }

  // An assignment object: cleared, filled, counted.
  void assignment(const SavedAssignment& saved) {
    u8(saved.index, 0, 0);
    for (uint8_t n = 0; n < saved.count; ++n) u16(saved.index, n + 1, saved.entries[n]);
    u8(saved.index, 0, saved.count);
  }

  // A mapping object: cleared, filled with the entries moved to the axis's objects, counted.
  void mapping(uint16_t pdo, std::span<const uint32_t> entries, uint16_t axis) {
    const uint32_t shift = (kAxisObjectStride * axis) << 16;
    u8(pdo, 0, 0);
    for (size_t n = 0; n < entries.size(); ++n) {
      u32(pdo, static_cast<uint8_t>(n + 1), entries[n] + shift);
    }
    u8(pdo, 0, static_cast<uint8_t>(entries.size()));
  }
};

uint16_t pdoOf(uint16_t base, uint16_t axis) {
  return static_cast<uint16_t>(base + kPdoStride * axis);
}

void assignRx(DriveWriter& writer, uint16_t axes, DriveKind kind) {
  writer.u8(kRxAssign, 0, 0);
  const bool extra = hasExtraOutputs(kind);
  for (uint16_t axis = 0; axis < axes; ++axis) {
    if (extra) {
      writer.u16(kRxAssign, static_cast<uint8_t>(2 * axis + 1), pdoOf(kRxPdo, axis));
      writer.u16(kRxAssign, static_cast<uint8_t>(2 * axis + 2), pdoOf(kRxPdoExtra, axis));
    } else {
      writer.u16(kRxAssign, static_cast<uint8_t>(axis + 1), pdoOf(kRxPdo, axis));
    }
  }
  writer.u8(kRxAssign, 0, static_cast<uint8_t>(extra ? 2 * axes : axes));
}

void assignTx(DriveWriter& writer, uint16_t axes) {
  writer.u8(kTxAssign, 0, 0);
  for (uint16_t axis = 0; axis < axes; ++axis) {
    writer.u16(kTxAssign, static_cast<uint8_t>(axis + 1), pdoOf(kTxPdo, axis));
  }
  writer.u8(kTxAssign, 0, static_cast<uint8_t>(axes));
}

// Puts the drive's own assignment back and says so.
void restoreAssignment(Library& library, uint16_t slave, uint16_t axes,
                       const std::array<SavedAssignment, 2>& saved) {
  if (!saved[0].read || !saved[1].read) return;
  DriveWriter restorer{library, slave};
  for (const SavedAssignment& object : saved) restorer.assignment(object);
  library.devices.setupReports.pushDriveSetupError(slave, 0, axes, kDriveAssignmentRefused);
}

}  // namespace

int assignDrivePdos(Library& library, uint16_t slave, uint16_t axes, DriveKind kind) {
  MasterContext& context = library.master.context;
  if (slave < 1 || slave > slaveLimit(context)) return 0;
  const std::array<SavedAssignment, 2> saved = {readAssignment(library, slave, kRxAssign),
                                                readAssignment(library, slave, kTxAssign)};
  DriveWriter writer{library, slave};
  assignRx(writer, axes, kind);
  assignTx(writer, axes);
  for (uint16_t axis = 0; axis < axes; ++axis) {
    writer.mapping(pdoOf(kRxPdo, axis), kOutputEntries, axis);
    if (hasExtraOutputs(kind)) {
      writer.mapping(pdoOf(kRxPdoExtra, axis),
                     std::span(kExtraOutputEntries).first(extraOutputCount(kind)), axis);
    }
  }
  for (uint16_t axis = 0; axis < axes; ++axis) {
    writer.mapping(pdoOf(kTxPdo, axis), std::span(kInputEntries).first(inputCount(kind)), axis);
  }
  for (uint16_t axis = 0; axis < axes; ++axis) {
    writer.u16(static_cast<uint16_t>(kControlword + kAxisObjectStride * axis), 0, kFaultReset);
  }
  if (writer.sum != 0) restoreAssignment(library, slave, axes, saved);
  SlaveRecord& record = context.slaves[slave];
  record.blockLrw = 1;
  record.preOpToSafeOpHookEx = nullptr;
  return writer.sum;
}

}  // namespace orvx
