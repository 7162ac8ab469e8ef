/*
 * Runs the bus scan on the caller's thread: the context is emptied, INIT is requested by broadcast
 * and the slaves are counted, and register defaults are broadcast. Then each slave is addressed,
 * its identity read, the SII prefetched, and every slave configured in ascending order. EEPROM
 * reads are split into a request and a later collect, so one slave's EEPROM works while the others
 * are served. Slot 0 of the slave table holds totals (LRW-blocking slaves, summed E-bus current),
 * which lookupPreviousSii adds to.
 */
#include "master/scan.h"

#include <cstdio>
#include <cstring>

#include "master/byte_order.h"
#include "master/datagram_services.h"
#include "master/eeprom.h"
#include "master/known_slaves.h"
#include "master/master_timing.h"
#include "master/port.h"
#include "master/scan_slave.h"
#include "master/sii.h"
#include "master/state.h"

namespace orvx {
namespace {

// Each group owns a 64 KiB window of the logical address space: group 2 starts at 2 * 0x10000 =
// 0x20000.
constexpr uint32_t kGroupAddressSpan = 0x10000;
// Sends of the broadcast that counts the slaves when no reply to it comes back.
constexpr int kCountAttempts = 4;

void broadcastByte(MasterContext& context, uint16_t reg, uint8_t value) {
  bwr(*context.port, 0, reg, 1, &value, timeoutReturn3);
}

void broadcastWord(MasterContext& context, uint16_t reg, uint16_t value) {
  uint8_t word[2];
  writeLe16(word, value);
  bwr(*context.port, 0, reg, 2, word, timeoutReturn3);
}

void broadcastZeros(MasterContext& context, uint16_t reg, uint16_t length) {
  // Callers must keep `length` at or below 48, the size of this zero buffer.
  uint8_t zeros[48] = {};
  bwr(*context.port, 0, reg, length, zeros, timeoutReturn3);
}

// Every slave's EEPROM already reads the vendor ID: collect each word on all slaves and request
// the next, so that all EEPROMs work at the same time.
void collectIdentity(MasterContext& context, int count) {
  // Each pass collects the word requested in the pass before (the vendor ID in the first pass,
  // started by addressSlave). It then at once requests the next word of the same slave.
  for (int slave = 1; slave <= count; ++slave) {
    context.slaves[slave].vendorId = eepromCollectRead(context, slave, timeoutSafe);
    eepromRequestRead(context, slave, ecat::sii::kWordProductCode);
  }
  for (int slave = 1; slave <= count; ++slave) {
    context.slaves[slave].productCode = eepromCollectRead(context, slave, timeoutSafe);
    eepromRequestRead(context, slave, ecat::sii::kWordRevision);
  }
  for (int slave = 1; slave <= count; ++slave) {
    context.slaves[slave].revision = eepromCollectRead(context, slave, timeoutSafe);
    eepromRequestRead(context, slave, ecat::sii::kWordRxMailbox);
  }
  for (int slave = 1; slave <= count; ++slave) {
    SlaveRecord& record = context.slaves[slave];
    // The 32-bit read carries two words: the low one is the mailbox write offset and the high one
    // its length. For example, 0x00801000 gives offset 0x1000 and length 0x0080.
    const uint32_t mailbox = eepromCollectRead(context, slave, timeoutSafe);
    record.mailboxWriteOffset = static_cast<uint16_t>(mailbox);
    record.mailboxLength = static_cast<uint16_t>(mailbox >> 16);
    // Length 0 means no mailbox, so no TX mailbox read is started. collectMailboxLayout skips its
    // collect on the same test, so requests and collects stay paired.
    if (record.mailboxLength != 0) eepromRequestRead(context, slave, ecat::sii::kWordTxMailbox);
  }
}

}  // namespace

void initContext(MasterContext& context) {
  context.slaveCount = 0;
  for (SlaveRecord& slave : context.slaves) slave = SlaveRecord{};
  for (int group = 0; group < kMaxGroups; ++group) {
    context.groups[group] = GroupRecord{};
    context.groups[group].logicalStart = static_cast<uint32_t>(group) * kGroupAddressSpan;
  }
  siiForgetAll(context);
}

int detectSlaves(MasterContext& context) {
  broadcastByte(context, ecat::reg::kDlControlAlias, 0);
  broadcastByte(context, ecat::reg::kAlControl, ecat::al::kInit | ecat::al::kError);
  broadcastByte(context, ecat::reg::kAlControl, ecat::al::kInit | ecat::al::kError);
  // A broadcast that came back tells the count, none at all (a slave answering late, a lost
  // frame) tells nothing: only that is repeated, so an empty segment is still told at once.
  int count = kNothingReceived;
  for (int attempt = 0; attempt < kCountAttempts && count < 0; ++attempt) {
    uint8_t type[2] = {};
    count = brd(*context.port, 0, ecat::reg::kType, 2, type, timeoutSafe);
  }
  // Slot 0 is not a slave, so only kMaxSlaves - 1 slaves fit; a count equal to kMaxSlaves is
  // already too many.
  if (count >= kMaxSlaves) return kTooManySlaves;
  if (count > 0) context.slaveCount = count;
  return count;
}

void resetSlavesToDefault(MasterContext& context) {
  broadcastByte(context, ecat::reg::kDlControlLoop, 0);
  broadcastWord(context, ecat::reg::kEventMask, 0x0004);
  broadcastZeros(context, ecat::reg::kErrorCounters, 8);
  broadcastZeros(context, ecat::reg::kFmmuBase, 3 * ecat::reg::kFmmuStride);
  broadcastZeros(context, ecat::reg::kSmBase, 4 * ecat::reg::kSmStride);
  broadcastByte(context, ecat::reg::kDcSyncActivation, 0);
  broadcastZeros(context, ecat::reg::kDcSystemTime, 4);
  broadcastWord(context, ecat::reg::kDcSpeedCounterStart, 0x1000);
  broadcastWord(context, ecat::reg::kDcTimeFilterDepth, 0x0C00);
  broadcastByte(context, ecat::reg::kDlControlAlias, 0);
  broadcastByte(context, ecat::reg::kAlControl, ecat::al::kInit | ecat::al::kError);
  broadcastByte(context, ecat::reg::kEepromConfig, 2);
  broadcastByte(context, ecat::reg::kEepromConfig, 0);
}

// All slaves are addressed before collectIdentity, which collects the vendor ID reads that
// addressSlave started. siiPrefetch needs the identities and mailbox lengths to pick which slaves
// to read.
int configInit(MasterContext& context, bool useTable) {
  initContext(context);
  const int count = detectSlaves(context);
  if (count <= 0) return count;
  resetSlavesToDefault(context);
  for (int slave = 1; slave <= count; ++slave) addressSlave(context, static_cast<uint16_t>(slave));
  collectIdentity(context, count);
  siiPrefetch(context, count, useTable);
  for (int slave = 1; slave <= count; ++slave) {
    configureSlave(context, static_cast<uint16_t>(slave), useTable);
  }
  return count;
}

int lookupPreviousSii(MasterContext& context, uint16_t slave) {
  if (slave <= 1 || slave >= kMaxSlaves) return 0;
  SlaveRecord& record = context.slaves[slave];
  for (uint16_t earlier = 1; earlier < slave; ++earlier) {
    const SlaveRecord& twin = context.slaves[earlier];
    if (twin.vendorId != record.vendorId || twin.productCode != record.productCode ||
        twin.revision != record.revision) {
      continue;
    }
    record.coeDetails = twin.coeDetails;
    record.foeDetails = twin.foeDetails;
    record.eoeDetails = twin.eoeDetails;
    record.soeDetails = twin.soeDetails;
    record.blockLrw = twin.blockLrw;
    // The twin's values are added to the slot-0 totals again for this slave, as
    // readGeneralCategory does for a slave read from its own EEPROM.
    if (twin.blockLrw) context.slaves[0].blockLrw++;
    record.ebusCurrent = twin.ebusCurrent;
    context.slaves[0].ebusCurrent =
        static_cast<int16_t>(context.slaves[0].ebusCurrent + twin.ebusCurrent);
    std::memcpy(record.name, twin.name, sizeof record.name);
    std::memcpy(record.sm, twin.sm, sizeof record.sm);
    std::memcpy(record.fmmuFunction, twin.fmmuFunction, sizeof record.fmmuFunction);
    return 1;
  }
  return 0;
}

}  // namespace orvx
