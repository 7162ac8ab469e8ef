/*
 * Maps one group's process data in a fixed sequence. Every slave of the group is first brought to
 * PRE-OP and sized from its CoE or SoE dictionary; where that gave nothing, it is sized from an
 * identical earlier slave or from its EEPROM PDO categories, and its sync managers are then
 * programmed. A LogicalLayout receives all outputs, then all inputs, advancing one logical address
 * and splitting it into frame segments, and SAFE-OP is requested slave by slave while the inputs
 * are laid out. The group record ends up with image pointers, byte counts and segment sizes, or
 * with none when the layout overflows the image or needs too many frames.
 */
#include "master/config_map.h"

#include "master/datagram_services.h"
#include "master/eeprom.h"
#include "master/fmmu_mapping.h"
#include "master/mailbox.h"
#include "master/mapping_errors.h"
#include "master/master_timing.h"
#include "master/pdo_map.h"
#include "master/process_data.h"
#include "master/register_images.h"
#include "master/sii.h"
#include "master/state.h"

namespace orvx {
namespace {

constexpr uint8_t kCompleteAccessSupported = 0x20;
constexpr uint32_t kSmEnable = 0x00010000;
constexpr int kSiiTxPdo = 0;
constexpr int kSiiRxPdo = 1;

bool inGroup(const SlaveRecord& record, uint8_t group) {
  return group == 0 || record.group == group;
}

// Sizes from the slave's own dictionary: CoE mapping objects, else SoE IDN lists.
void sizeFromMailbox(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  stateCheck(context, slave, ecat::al::kPreOp, timeoutState);
  runPreOpToSafeOpHooks(context, slave);
  // A slave with a known-slave index keeps whatever bit counts its record already holds; the state
  // check and hooks above still run for it.
  if (record.knownSlaveIndex != 0) return;
  uint32_t outputBits = 0;
  uint32_t inputBits = 0;
  if (record.mailboxProtocols & ecat::mbx::kProtocolCoe) {
    int found = 0;
    // Complete access is tried first when the slave's CoE details advertise it; a result of 0
    // falls back to readPdoMap.
    if (record.coeDetails & kCompleteAccessSupported) {
      found = readPdoMapComplete(context, slave, outputBits, inputBits);
    }
    if (!found) readPdoMap(context, slave, outputBits, inputBits);
  }
  // SoE is consulted only when CoE produced no bits at all; its sizes also set SM2 (outputs) and
  // SM3 (inputs) in whole bytes, e.g. 12 output bits give (12 + 7) / 8 = 2 bytes.
  if (outputBits + inputBits == 0 && (record.mailboxProtocols & ecat::mbx::kProtocolSoe)) {
    readIdnMap(context, slave, outputBits, inputBits);
    record.sm[2].length = static_cast<uint16_t>((outputBits + 7) / 8);
    record.sm[3].length = static_cast<uint16_t>((inputBits + 7) / 8);
  }
  record.outputBits = static_cast<uint16_t>(outputBits);
  record.inputBits = static_cast<uint16_t>(inputBits);
}

bool copyFromTwin(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  // Only lower-numbered slaves are searched, so the twin is the first earlier slave with equal
  // vendor, product code and revision; its sync-manager lengths and types and both bit counts are
  // copied.
  for (uint16_t earlier = 1; earlier < slave; ++earlier) {
    const SlaveRecord& twin = context.slaves[earlier];
    if (twin.vendorId != record.vendorId || twin.productCode != record.productCode ||
        twin.revision != record.revision) {
      continue;
    }
    for (int n = 0; n < kMaxSm; ++n) {
      record.sm[n].length = twin.sm[n].length;
      record.smType[n] = twin.smType[n];
    }
    record.outputBits = twin.outputBits;
    record.inputBits = twin.inputBits;
    return true;
  }
  return false;
}

uint32_t sizeFromSiiCategory(MasterContext& context, uint16_t slave, int direction) {
  SlaveRecord& record = context.slaves[slave];
  PdoScratch pdo{};
  const uint32_t bits = siiPdo(context, slave, pdo, direction);
  for (int n = 0; n < kMaxSm; ++n) {
    // Sync managers that the EEPROM category leaves at zero bits keep their current length and
    // type.
    if (pdo.smBitSize[n] == 0) continue;
    record.sm[n].length = static_cast<uint16_t>((pdo.smBitSize[n] + 7) / 8);
    // TxPDOs are what the master reads from the slave, so they mark the sync manager as inputs;
    // RxPDOs mark it as outputs.
    record.smType[n] = direction == kSiiTxPdo ? kSmInputs : kSmOutputs;
  }
  return bits;
}

// Sizes of slaves without a usable dictionary: an identical earlier slave, else the EEPROM.
void sizeFromSii(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  // Sizes found through the mailbox, or already present, win: nothing here runs when either count
  // is nonzero.
  if (record.outputBits != 0 || record.inputBits != 0) return;
  // A twin with both counts at zero is copied but not relied on, so the EEPROM is read as well.
  if (copyFromTwin(context, slave) && (record.outputBits != 0 || record.inputBits != 0)) return;
  record.inputBits = static_cast<uint16_t>(sizeFromSiiCategory(context, slave, kSiiTxPdo));
  record.outputBits = static_cast<uint16_t>(sizeFromSiiCategory(context, slave, kSiiRxPdo));
}

void programSyncManagers(MasterContext& context, uint16_t slave) {
  SlaveRecord& record = context.slaves[slave];
  // A slave without a mailbox also gets SM0 and SM1 written, but only those with a start address.
  if (record.mailboxLength == 0) {
    for (int n = 0; n < 2; ++n) {
      if (record.sm[n].startAddress != 0) writeSmRegisters(context, slave, n, timeoutReturn3);
    }
  }
  for (int n = 2; n < kMaxSm; ++n) {
    SyncManagerSetting& sm = record.sm[n];
    if (sm.startAddress == 0) continue;
    // The enable bit follows the length, so a sync manager sized to zero is still written, but
    // disabled.
    sm.flags = sm.length != 0 ? sm.flags | kSmEnable : sm.flags & ~kSmEnable;
    writeSmRegisters(context, slave, n, timeoutReturn3);
  }
  // Fewer than 8 bits count as 0 whole bytes; above that the count rounds up, e.g. 4 bits give 0
  // and 9 bits give 2.
  record.inputBytes = record.inputBits > 7 ? (record.inputBits + 7u) / 8 : 0;
  record.outputBytes = record.outputBits > 7 ? (record.outputBits + 7u) / 8 : 0;
}

void requestSafeOp(MasterContext& context, uint16_t slave, GroupRecord& group) {
  SlaveRecord& record = context.slaves[slave];
  eepromToPdi(context, slave);
  // With manualStateChange set, the state request is left to the caller; the EEPROM is handed to
  // the PDI either way.
  if (context.manualStateChange == 0) {
    fpwrw(*context.port, record.configuredAddress, ecat::reg::kAlControl, ecat::al::kSafeOp,
          timeoutReturn3);
  }
  // Each slave's LRW block and E-bus current are summed into the group record.
  if (record.blockLrw) group.blockLrw++;
  group.ebusCurrent = static_cast<int16_t>(group.ebusCurrent + record.ebusCurrent);
}

void mapOutputs(LogicalLayout& layout, uint8_t groupIndex) {
  MasterContext& context = layout.context;
  for (int slave = 1; slave <= slaveLimit(context); ++slave) {
    const SlaveRecord& record = context.slaves[slave];
    if (!inGroup(record, groupIndex) || record.outputBits == 0) continue;
    // The bytes by which mapSlaveData advanced the logical address are charged to the current
    // frame segment.
    const uint32_t before = layout.address;
    mapSlaveData(layout, static_cast<uint16_t>(slave), true);
    layout.addToSegment(layout.address - before);
  }
  layout.closePartialByte();
}

void mapInputs(LogicalLayout& layout, uint8_t groupIndex) {
  MasterContext& context = layout.context;
  for (int slave = 1; slave <= slaveLimit(context); ++slave) {
    const SlaveRecord& record = context.slaves[slave];
    if (!inGroup(record, groupIndex)) continue;
    if (record.inputBits > 0) {
      const uint32_t before = layout.address;
      mapSlaveData(layout, static_cast<uint16_t>(slave), false);
      layout.addToSegment(layout.address - before);
    }
    // SAFE-OP is requested for every slave of the group, with or without inputs, and only after
    // all outputs and this slave's own inputs are mapped.
    requestSafeOp(context, static_cast<uint16_t>(slave), layout.group);
  }
  layout.closePartialByte();
}

// A mapping that does not fit leaves the group without process data rather than let a cycle
// write past the image, build frames larger than the wire takes or send only part of its frames.
int refuseMapping(MasterContext& context, GroupRecord& group, uint8_t groupIndex, uint16_t code) {
  // The error names slave 0, index 0 and sub-index 0, since the fault belongs to the whole group.
  context.errors.pushPacketError(0, 0, 0, code);
  group.outputBytes = group.inputBytes = 0;
  group.outputs = group.inputs = nullptr;
  group.segmentCount = 0;
  // Slave 0 always loses its pointers and byte counts; the other slaves of the group lose only
  // their pointers.
  for (int slave = 0; slave <= slaveLimit(context); ++slave) {
    SlaveRecord& record = context.slaves[slave];
    if (slave != 0 && !inGroup(record, groupIndex)) continue;
    record.outputs = record.inputs = nullptr;
    if (slave == 0) record.outputBytes = record.inputBytes = 0;
  }
  return kMappingRefused;
}

}  // namespace

int configMapGroup(MasterContext& context, uint8_t* image, size_t imageSize, uint8_t group) {
  // Group 0 takes every slave, because inGroup accepts any slave for it.
  if (context.slaveCount < 1 || group >= kMaxGroups || image == nullptr) return 0;
  GroupRecord& record = context.groups[group];
  record.segmentCount = 0;
  record.expectedOutputWkc = record.expectedInputWkc = 0;
  const int count = slaveLimit(context);
  // The mailbox pass finishes for all slaves before the EEPROM pass, so every earlier slave of the
  // group already carries its sizes when copyFromTwin looks at it.
  for (int slave = 1; slave <= count; ++slave) {
    if (inGroup(context.slaves[slave], group)) sizeFromMailbox(context, slave);
  }
  for (int slave = 1; slave <= count; ++slave) {
    if (!inGroup(context.slaves[slave], group)) continue;
    sizeFromSii(context, slave);
    programSyncManagers(context, slave);
  }
  LogicalLayout layout{context, record, image, imageSize, record.logicalStart};
  mapOutputs(layout, group);
  record.outputs = image;
  // Outputs fill the image from its start; the segment and the offset within it where the layout
  // stands afterwards are where the inputs begin.
  record.outputBytes = layout.address - record.logicalStart;
  record.inputSegment = static_cast<uint16_t>(layout.segment);
  record.inputOffset = static_cast<uint16_t>(layout.segmentSize);
  mapInputs(layout, group);
  // The segment still open is closed here, so segmentCount includes it.
  record.segmentSizes[layout.segment] = layout.segmentSize;
  record.segmentCount = static_cast<uint16_t>(layout.segment + 1);
  const uint32_t total = layout.address - record.logicalStart;
  // Both limits are checked only after the whole layout, so the group record is already filled in
  // when it is refused.
  if (layout.overflow || total > imageSize) {
    return refuseMapping(context, record, group, kPacketImageTooLarge);
  }
  // Example: 10 output bytes and 6 input bytes give a total of 16, inputs at image + 10 and
  // inputBytes 6.
  record.inputs = image + record.outputBytes;
  record.inputBytes = total - record.outputBytes;
  if (processDataFrames(context, group) > kMaxIndexStack) {
    return refuseMapping(context, record, group, kPacketTooManyFrames);
  }
  // For group 0, the same image description is copied into slaves[0].
  if (group == 0) {
    SlaveRecord& segment = context.slaves[0];
    segment.outputs = record.outputs;
    segment.outputBytes = record.outputBytes;
    segment.inputs = record.inputs;
    segment.inputBytes = record.inputBytes;
  }
  return static_cast<int>(total);
}

}  // namespace orvx
