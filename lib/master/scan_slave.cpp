/*
 * Carries out the per-slave steps of the scan and derives the segment's tree from port counts.
 * addressSlave gives a slave its station address by auto-increment position and starts its vendor
 * ID read. Once identities are known, configureSlave collects the pending mailbox reads and reads
 * the topology. It takes sync managers, FMMU functions and the name from the known-slave table, an
 * earlier twin or the SII, writes the mailbox sync managers, hands the EEPROM to the PDI and
 * requests PRE-OP. findParent reads only earlier slaves' topology, so slaves must be configured in
 * ascending order.
 */
#include "master/scan_slave.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "master/byte_order.h"
#include "master/datagram_services.h"
#include "master/eeprom.h"
#include "master/known_slaves.h"
#include "master/master_timing.h"
#include "master/register_images.h"
#include "master/scan.h"
#include "master/sii.h"
#include "master/state.h"

namespace orvx {
namespace {

// Packed the way readSyncManagerCategory packs EEPROM entries: the control byte in the low 16
// bits, the activate byte shifted up by 16.
constexpr uint32_t kMailboxWriteFlags = 0x00010026;
constexpr uint32_t kMailboxReadFlags = 0x00010022;
constexpr uint16_t kDefaultMailboxWrite = 0x1000;
constexpr uint16_t kDefaultMailboxRead = 0x1080;
constexpr uint16_t kDefaultMailboxLength = 0x0080;
constexpr uint8_t kFmmuNotPresent = 0xFF;
constexpr uint8_t kGeneralFlagNoLrw = 0x02;
constexpr uint8_t kFeatureDc = 0x04;

void collectMailboxLayout(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  if (record.mailboxLength == 0) return;
  const uint32_t mailbox = eepromCollectRead(context, slave, timeoutSafe);
  record.mailboxReadOffset = static_cast<uint16_t>(mailbox);
  record.mailboxReadLength = static_cast<uint16_t>(mailbox >> 16);
  if (record.mailboxReadLength == 0) record.mailboxReadLength = record.mailboxLength;
  // The protocols word is collected in setMailboxSyncManagers, so the EEPROM works while
  // readTopology's register reads go out.
  eepromRequestRead(context, slave, ecat::sii::kWordMailboxProtocols);
}

void readTopology(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  NetPort& port = *context.port;
  const uint16_t station = record.configuredAddress;
  record.hasDc = (fprdw(port, station, ecat::reg::kFeatures, timeoutReturn3) & kFeatureDc) != 0;
  const uint16_t dlStatus = fprdw(port, station, ecat::reg::kDlStatus, timeoutReturn3);
  record.physicalType =
      static_cast<uint8_t>(fprdw(port, station, ecat::reg::kPortDescriptor, timeoutReturn3));
  record.activePorts = activePortsFromDlStatus(dlStatus);
  record.topology = static_cast<uint8_t>(std::popcount(record.activePorts));
  record.parent = findParent(context, slave);
}

void setMailboxSyncManagers(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  if (record.mailboxLength == 0) return;
  const uint8_t roles[4] = {kSmMailboxWrite, kSmMailboxRead, kSmOutputs, kSmInputs};
  std::memcpy(record.smType, roles, sizeof roles);
  record.sm[0] = {record.mailboxWriteOffset, record.mailboxLength, kMailboxWriteFlags};
  record.sm[1] = {record.mailboxReadOffset, record.mailboxReadLength, kMailboxReadFlags};
  // Collects the word requested in collectMailboxLayout. Both sides test mailboxLength, so a read
  // is collected only when one was requested.
  record.mailboxProtocols = static_cast<uint16_t>(eepromCollectRead(context, slave, timeoutSafe));
}

void readGeneralCategory(MasterContext& context, uint16_t slave) {
  const uint16_t category = siiFindCategory(context, slave, ecat::sii::kCategoryGeneral);
  if (category == 0) return;
  SlaveRecord& record = context.slaves[slave];
  // siiFindCategory returns the length word's address, so the data starts 2 bytes later. Bytes
  // 5..8 hold the CoE, FoE, EoE and SoE details, byte 11 the flags, and bytes 12 and 13 the
  // current.
  const uint16_t data = static_cast<uint16_t>(category + 2);
  record.coeDetails = siiGetByte(context, slave, data + 5);
  record.foeDetails = siiGetByte(context, slave, data + 6);
  record.eoeDetails = siiGetByte(context, slave, data + 7);
  record.soeDetails = siiGetByte(context, slave, data + 8);
  if (siiGetByte(context, slave, data + 11) & kGeneralFlagNoLrw) {
    record.blockLrw = 1;
    context.slaves[0].blockLrw++;
  }
  // The current is little-endian and signed: bytes 0x2C, 0x01 give 300, which is also added to the
  // slot-0 sum.
  record.ebusCurrent = static_cast<int16_t>(siiGetByte(context, slave, data + 12) |
                                            siiGetByte(context, slave, data + 13) << 8);
  context.slaves[0].ebusCurrent =
      static_cast<int16_t>(context.slaves[0].ebusCurrent + record.ebusCurrent);
}

void readName(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  // siiString returns true whenever the strings category exists, even with an empty name; the
  // fallback is used only when that category is missing.
  if (siiString(context, record.name, slave, 1)) return;
  std::snprintf(record.name, sizeof record.name, "? M:%8.8x I:%8.8x", record.vendorId,
                record.productCode);
}

void readSyncManagerCategory(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  SmScratch& scratch = context.smScratch;
  if (siiSm(context, slave, scratch) == 0) return;
  // Entry 0 is already filled by siiSm. From n = 1 on, siiSmNext fills entry n and returns 0 once
  // n reaches the count or kMaxSm; for example, a count of 3 fills entries 0, 1 and 2.
  for (int n = 0; n < kMaxSm && (n == 0 || siiSmNext(context, slave, scratch, n)); ++n) {
    record.sm[n] = {scratch.startAddress[n], scratch.length[n],
                    scratch.control[n] + (uint32_t{scratch.activate[n]} << 16)};
  }
}

void readFmmuCategory(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  FmmuScratch& scratch = context.fmmuScratch;
  siiFmmu(context, slave, scratch);
  for (int n = 0; n < kMaxFmmu; ++n) {
    if (scratch.function[n] != kFmmuNotPresent) record.fmmuFunction[n] = scratch.function[n];
  }
}

void readSiiDescription(MasterContext& context, uint16_t slave) {
  readGeneralCategory(context, slave);
  readName(context, slave);
  readSyncManagerCategory(context, slave);
  readFmmuCategory(context, slave);
}

// Mailbox slaves whose EEPROM leaves the mailbox sync managers unset get the usual defaults;
// then both are written in one go.
void writeMailboxSyncManagers(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  if (record.mailboxLength == 0) return;
  if (record.sm[0].startAddress == 0) {
    record.sm[0] = {kDefaultMailboxWrite, kDefaultMailboxLength, kMailboxWriteFlags};
    record.smType[0] = kSmMailboxWrite;
  }
  if (record.sm[1].startAddress == 0) {
    record.sm[1] = {kDefaultMailboxRead, kDefaultMailboxLength, kMailboxReadFlags};
    record.smType[1] = kSmMailboxRead;
  }
  uint8_t registers[2 * ecat::reg::kSmStride];
  encodeSm(record.sm[0], registers);
  encodeSm(record.sm[1], registers + ecat::reg::kSmStride);
  fpwr(*context.port, record.configuredAddress, ecat::reg::kSmBase, sizeof registers, registers,
       timeoutReturn3);
}

}  // namespace

// Each port has two bits from bit 8 on, and only the value binary 10 counts. For example, dlStatus
// 0x0A00 gives ports 0 and 1, mask 0b0011.
uint8_t activePortsFromDlStatus(uint16_t dlStatus) {
  uint8_t active = 0;
  for (int port = 0; port < 4; ++port) {
    if (((dlStatus >> (8 + 2 * port)) & 0x3) == 0x2) active |= static_cast<uint8_t>(1 << port);
  }
  return active;
}

// Walks back from the previous slave keeping a balance: one port subtracts 1, three add 1, four
// add 2. The first slave with two or more ports at a non-negative balance is the parent, else
// slave 1. For example, with topologies 3 and 1 for slaves 1 and 2, slave 3 reaches -1 at slave 2
// and 0 at slave 1, so its parent is 1.
uint16_t findParent(const MasterContext& context, uint16_t slave) {
  if (slave <= 1) return 0;
  int balance = 0;
  for (uint16_t candidate = slave - 1; candidate >= 1; --candidate) {
    const uint8_t topology = context.slaves[candidate].topology;
    if (topology == 1) balance -= 1;
    if (topology == 3) balance += 1;
    if (topology == 4) balance += 2;
    if ((balance >= 0 && topology > 1) || candidate == 1) return candidate;
  }
  return 0;
}

// Counts the earlier siblings, then steps through the parent's open ports in processing order
// after its entry port and returns the one at that sibling position. For example, with entry 0,
// active ports 0, 1, 3 and one sibling before, the order 3, 1, 2 gives port 3 to the first child
// and port 1 here.
uint8_t parentPortOf(const MasterContext& context, uint16_t slave) {
  constexpr int kProcessingOrder[4] = {0, 3, 1, 2};
  if (!isSlaveNumber(slave)) return 0;
  const uint16_t parent = context.slaves[slave].parent;
  if (parent == 0 || parent >= slave) return 0;
  const SlaveRecord& record = context.slaves[parent];
  int siblingsBefore = 0;
  for (uint16_t other = parent + 1; other < slave; ++other) {
    if (context.slaves[other].parent == parent) ++siblingsBefore;
  }
  const int entry = static_cast<int>(
      std::find(kProcessingOrder, kProcessingOrder + 4, record.entryPort) - kProcessingOrder);
  for (int step = 1; step < 4; ++step) {
    const int port = kProcessingOrder[(entry + step) % 4];
    if (!((record.activePorts >> port) & 1)) continue;
    if (siblingsBefore-- == 0) return static_cast<uint8_t>(port);
  }
  return 0;
}

void addressSlave(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  NetPort& port = *context.port;
  // Auto-increment positions count down from 0: slave 1 is at 0, slave 2 at 0xFFFF (-1), and so
  // on.
  const uint16_t position = static_cast<uint16_t>(1 - slave);
  record.interfaceType = aprdw(port, position, ecat::reg::kPdiControl, timeoutReturn3);
  apwrw(port, position, ecat::reg::kStationAddress, kStationAddressBase + slave, timeoutReturn3);
  // The first slave drops non-EtherCAT frames so that they never circulate in the segment.
  const uint8_t dlControl = slave == 1 ? 1 : 0;
  apwr(port, position, ecat::reg::kDlControl, 1, &dlControl, timeoutReturn3);
  record.configuredAddress = aprdw(port, position, ecat::reg::kStationAddress, timeoutReturn3);
  record.aliasAddress = aprdw(port, position, ecat::reg::kStationAlias, timeoutReturn3);
  const uint16_t eepromStatus = aprdw(port, position, ecat::reg::kEepromControl, timeoutReturn3);
  record.eeprom8Byte = (eepromStatus & ecat::eeprom::kReadSize8) != 0;
  // collectIdentity collects this read after all slaves are addressed.
  eepromRequestRead(context, slave, ecat::sii::kWordVendorId);
}

void configureSlave(MasterContext& context, uint16_t slave, bool useTable) {
  SlaveRecord& record = context.slaves[slave];
  collectMailboxLayout(context, slave);
  readTopology(context, slave);
  stateCheck(context, slave, ecat::al::kInit, timeoutState);
  setMailboxSyncManagers(context, slave);
  const bool fromTable = useTable && configFromTable(context, slave) != 0;
  // The twin and the SII are consulted only when the table was not used or did not describe the
  // slave.
  if (!fromTable && !lookupPreviousSii(context, slave)) readSiiDescription(context, slave);
  writeMailboxSyncManagers(context, slave);
  eepromToPdi(context, slave);
  if (context.manualStateChange == 0) {
    fpwrw(*context.port, record.configuredAddress, ecat::reg::kAlControl,
          ecat::al::kPreOp | ecat::al::kError, timeoutReturn3);
  }
}

}  // namespace orvx
