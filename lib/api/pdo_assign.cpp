/*
 * Fixes the process-data assignment of the module kinds found in a table by product code, and
 * hands drive slaves on to the drive sequence. A module slave gets its Rx and Tx assignment
 * objects written by complete access, then complete access switched off in its CoE details, then
 * for motion modules a per-axis setting, with a pause after each write. The two hooks take the
 * master's context and a slave number and find the library from the context. The module hook
 * returns 0 in every case, so its write failures never reach the master.
 */
#include "api/pdo_assign.h"

#include <array>
#include <cstddef>

#include "api/library.h"
#include "api/product_codes.h"
#include "api/sdo_access.h"
#include "master/byte_order.h"
#include "platform/clock.h"

namespace orvx {
namespace {

using namespace product;

constexpr uint16_t kRxAssign = 0x1C12;
constexpr uint16_t kTxAssign = 0x1C13;
constexpr uint8_t kCompleteAccessSupported = 0x20;
constexpr uint32_t kSettlePause = 10000;  // µs between the module's writes
constexpr int kMaxAssignSlots = 20;

// One assignment object written by complete access: subindex 0 (sent as 16 bits) holds `count`,
// then `slots` 16-bit entries, the first taken from `entries` and the rest 0.
struct CompleteAssignment {
  uint8_t count;
  uint8_t slots;
  std::array<uint16_t, kMaxAssignSlots> entries;
};

// One row per product code; findModule scans the four rows in order and takes the first match.
struct ModuleAssignment {
  uint32_t productCode;
  CompleteAssignment rx;
  CompleteAssignment tx;
  uint8_t motionAxes;  // axes that get the 0x8020 setting; 0 for the encoder modules
};

// clang-format off
constexpr std::array<ModuleAssignment, 4> kModules = {{
    {kQm7203,
     {4, 4, {0x1601, 0x1602, 0x1606, 0x1607}},
     {5, 5, {0x1A01, 0x1A03, 0x1A04, 0x1A06, 0x1A08}},
     1},
    {kQm7206,
     {16, 16, {0x1601, 0x1602, 0x1606, 0x1607, 0x1611, 0x1612, 0x1616, 0x1617,
               0x1621, 0x1622, 0x1626, 0x1627, 0x1631, 0x1632, 0x1636, 0x1637}},
     {20, 20, {0x1A01, 0x1A03, 0x1A04, 0x1A06, 0x1A08, 0x1A11, 0x1A13, 0x1A14, 0x1A16, 0x1A18,
               0x1A21, 0x1A23, 0x1A24, 0x1A26, 0x1A28, 0x1A31, 0x1A33, 0x1A34, 0x1A36, 0x1A38}},
     4},
    {kQm7204,
     {8, 8, {0x1600, 0x1601, 0x1602, 0x1603, 0x1610, 0x1611, 0x1612, 0x1613}},
     {8, 8, {0x1A00, 0x1A01, 0x1A02, 0x1A03, 0x1A10, 0x1A11, 0x1A12, 0x1A13}},
     0},
    {kQm7119,
     {3, 12, {0x1600, 0x1610, 0x1620}},
     {3, 16, {0x1A00, 0x1A10, 0x1A20}},
     0},
}};
// clang-format on

const ModuleAssignment* findModule(uint32_t productCode) {
  for (const ModuleAssignment& module : kModules) {
    if (module.productCode == productCode) return &module;
  }
  return nullptr;
}

void writeComplete(Library& library, uint16_t slave, uint16_t index,
                   const CompleteAssignment& assignment) {
  // 42 bytes hold subindex 0 and up to 20 entries, and only the first 2 + 2 × slots are sent. For
  // the kQm7119 Rx row that is 26 bytes: count 3, its three objects, then nine zero entries, since
  // std::array fills the unlisted entries with 0.
  uint8_t data[2 + 2 * kMaxAssignSlots] = {};
  writeLe16(data, assignment.count);
  for (int n = 0; n < assignment.slots; ++n) writeLe16(data + 2 + 2 * n, assignment.entries[n]);
  // Subindex 0 with complete access set writes the count and all entries in one download.
  library.sdo.write(library.master.context, slave, index, 0, true, 2 + 2 * assignment.slots, data,
                    kSdoDownloadTimeout);
}

void writeMotionSetting(Library& library, uint16_t slave, uint8_t axes) {
  constexpr uint16_t kSettingObject = 0x8020;
  constexpr uint8_t kSettingSubIndex = 8;
  const uint8_t value = 2;
  for (uint16_t axis = 0; axis < axes; ++axis) {
    // Axis a uses 0x8020 + 0x100 × a: four axes reach 0x8020 to 0x8320, eight writes and 80 ms of
    // pauses.
    const auto index = static_cast<uint16_t>(kSettingObject + 0x100 * axis);
    for (int repeat = 0; repeat < 2; ++repeat) {
      library.sdo.write(library.master.context, slave, index, kSettingSubIndex, false, 1, &value,
                        kSdoDownloadTimeout);
      library.clock.sleepFor(kSettlePause);
    }
  }
}

}  // namespace

bool hasModuleAssignment(uint32_t productCode) {
  return findModule(productCode) != nullptr;
}

int moduleAssignHook(MasterContext& context, uint16_t slave) {
  // Numbers that isSlaveNumber rejects are skipped before the context's slave table is indexed.
  if (!isSlaveNumber(slave)) return 0;
  assignModulePdos(libraryOf(context), slave, context.slaves[slave].productCode);
  return 0;
}

void assignModulePdos(Library& library, uint16_t slave, uint32_t productCode) {
  MasterContext& context = library.master.context;
  const ModuleAssignment* module = findModule(productCode);
  // Unknown product codes and slave numbers outside 1 to slaveLimit leave the slave untouched.
  if (module == nullptr || slave < 1 || slave > slaveLimit(context)) return;
  writeComplete(library, slave, kRxAssign, module->rx);
  library.clock.sleepFor(kSettlePause);
  writeComplete(library, slave, kTxAssign, module->tx);
  library.clock.sleepFor(kSettlePause);
  // The module's complete-access answers do not describe the new mapping; the master must size
  // it object by object.
  context.slaves[slave].coeDetails &= static_cast<uint8_t>(~kCompleteAccessSupported);
  writeMotionSetting(library, slave, module->motionAxes);
}

int driveAssignHook(MasterContext& context, uint16_t slave) {
  // Slave s uses drive-table entry s - 1, so the bound is kMaxDevices rather than the slave limit;
  // out-of-range slaves return 0 with nothing written.
  if (slave < 1 || slave > kMaxDevices) return 0;
  Library& library = libraryOf(context);
  const size_t device = slave - 1u;
  return assignDrivePdos(library, slave, library.drives.axisCount[device],
                         library.drives.kind[device]);
}

}  // namespace orvx
