#include "master/pdo_map.h"

#include <algorithm>

#include "master/byte_order.h"
#include "master/coe_sdo.h"
#include "master/mapping_errors.h"
#include "master/master_timing.h"
#include "master/soe.h"

namespace orvx {
namespace {

constexpr uint16_t kSmCommTypeObject = 0x1C00;
constexpr uint16_t kFirstAssignObject = 0x1C10;
constexpr uint8_t kMaxPdosPerSm = 254;
constexpr uint32_t kSmEnable = 0x00010000;
constexpr uint16_t kIdnOutputList = 24;
constexpr uint16_t kIdnInputList = 16;
constexpr int kMaxIdnsInList = 64;
// An IDN list: its current and maximum length in bytes, then 16-bit IDNs.
constexpr int kIdnListHeader = 4;
constexpr int kIdnSize = 2;
// An IDN's attribute: bits 16-17 give its data length (8 << n bits), bit 18 marks a list of
// variable length.
constexpr uint32_t kIdnListFlag = 1u << 18;
constexpr int kIdnLengthShift = 16;
constexpr uint32_t kIdnLengthMask = 0x03;
// A mapping entry: index, sub-index, bit length in its low byte.
constexpr uint32_t kEntryBitLengthMask = 0xFF;
constexpr int kDrives = 8;

int readValue(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex, int size,
              void* value) {
  return sdoRead(context, slave, index, subIndex, false, size, value, timeoutMailboxReceive);
}

uint8_t boundedPdoCount(MasterContext& context, uint16_t slave, uint16_t assignment, int count) {
  if (count <= kMaxPdosPerSm) return static_cast<uint8_t>(std::max(count, 0));
  context.errors.pushPacketError(slave, assignment, 0, kPacketTooManyPdos);
  return kMaxPdosPerSm;
}

// Turns the reported communication type of SM n into the one the slave means; some slaves
// count SM2 as type 2, others leave SM2/SM3 at 0.
uint8_t correctedType(int n, uint8_t reported, bool& shiftTypes) {
  if (n == 2 && reported == 2) shiftTypes = true;
  uint8_t type = reported != 0 && shiftTypes ? static_cast<uint8_t>(reported + 1) : reported;
  if (n == 2 && type == 0) type = kSmOutputs;
  if (n == 3 && type == 0) type = kSmInputs;
  return type;
}

// Applies one process-data sync manager's type and its summed PDO bits.
void applySyncManager(MasterContext& context, uint16_t slave, int n, uint8_t type, bool complete,
                      uint32_t& outputBits, uint32_t& inputBits) {
  SlaveRecord& record = context.slaves[slave];
  record.smType[n] = type;
  if (type == kSmUnused) record.sm[n].flags &= ~kSmEnable;
  if (type != kSmOutputs && type != kSmInputs) return;
  const auto assignment = static_cast<uint16_t>(kFirstAssignObject + n);
  const uint32_t bits = complete ? readPdoAssignComplete(context, slave, assignment)
                                 : readPdoAssign(context, slave, assignment);
  if (bits == 0) return;
  record.sm[n].length = static_cast<uint16_t>((bits + 7) / 8);
  (type == kSmOutputs ? outputBits : inputBits) += bits;
}

// A complete-access reply fits its count when it holds sub-index 0 padded to 16 bits and then
// `count` entries of `width` bytes. Some slave stacks send sub-index 0 unpadded before byte-wide
// entries: everything after it is then one byte off, and the entries must be read one by one.
bool fitsCount(int size, int count, int width) {
  return size >= 2 + count * width && (size - 2) % width == 0;
}

// One complete-access upload of `index` into a scratch record, cleared first. Returns the bytes
// received, or -1 when the upload failed.
template <class Scratch>
int uploadComplete(MasterContext& context, uint16_t slave, uint16_t index, Scratch& scratch) {
  scratch = Scratch{};
  int size = sizeof scratch;
  if (sdoRead(context, slave, index, 0, true, size, &scratch, timeoutMailboxReceive) <= 0) {
    return -1;
  }
  return size;
}

// The summed bit lengths of one PDO's entries, read entry by entry.
uint32_t sumPdoEntries(MasterContext& context, uint16_t slave, uint16_t pdoIndex) {
  uint8_t entries = 0;
  if (readValue(context, slave, pdoIndex, 0, 1, &entries) <= 0) return 0;
  uint32_t total = 0;
  for (int e = 1; e <= entries; ++e) {
    uint8_t entry[4] = {};
    if (readValue(context, slave, pdoIndex, static_cast<uint8_t>(e), 4, entry) > 0) {
      total += entry[0];
    }
  }
  return total;
}

// The same with one complete-access upload of the PDO object.
uint32_t sumPdoEntriesComplete(MasterContext& context, uint16_t slave, uint16_t pdoIndex) {
  PdoDescription& description = context.pdoDescription;
  const int size = uploadComplete(context, slave, pdoIndex, description);
  if (size < 0) return 0;
  if (!fitsCount(size, description.count, sizeof description.entry[0])) {
    return sumPdoEntries(context, slave, pdoIndex);
  }
  uint32_t total = 0;
  for (int e = 0; e < description.count; ++e) total += description.entry[e] & kEntryBitLengthMask;
  return total;
}

uint32_t sumIdnList(MasterContext& context, uint16_t slave, uint8_t drive, uint16_t listIdn) {
  uint8_t list[kIdnListHeader + kIdnSize * kMaxIdnsInList] = {};
  int size = sizeof list;
  if (soeRead(context, slave, drive, kSoeElementValue, listIdn, size, list,
              timeoutMailboxReceive) <= 0 ||
      size < kIdnListHeader) {
    return 0;
  }
  const int count = std::min<int>(readLe16(list) / kIdnSize, (size - kIdnListHeader) / kIdnSize);
  if (count < 1 || count > kMaxIdnsInList) return 0;
  uint32_t bits = 16;  // the control or status word is always mapped
  for (int i = 0; i < count; ++i) {
    uint8_t attribute[4] = {};
    int attributeSize = sizeof attribute;
    if (soeRead(context, slave, drive, kSoeElementAttribute,
                readLe16(list + kIdnListHeader + kIdnSize * i), attributeSize, attribute,
                timeoutMailboxReceive) <= 0) {
      continue;
    }
    const uint32_t value = readLe32(attribute);
    if ((value & kIdnListFlag) == 0) bits += 8u << ((value >> kIdnLengthShift) & kIdnLengthMask);
  }
  return bits;
}

}  // namespace

uint32_t readPdoAssign(MasterContext& context, uint16_t slave, uint16_t assignment) {
  uint8_t countBytes[2] = {};
  if (readValue(context, slave, assignment, 0, sizeof countBytes, countBytes) <= 0) return 0;
  const uint8_t count = boundedPdoCount(context, slave, assignment, readLe16(countBytes));
  uint32_t total = 0;
  for (int i = 1; i <= count; ++i) {
    uint8_t pdo[2] = {};
    if (readValue(context, slave, assignment, static_cast<uint8_t>(i), 2, pdo) <= 0) continue;
    const uint16_t pdoIndex = readLe16(pdo);
    if (pdoIndex != 0) total += sumPdoEntries(context, slave, pdoIndex);
  }
  return total;
}

uint32_t readPdoAssignComplete(MasterContext& context, uint16_t slave, uint16_t assignment) {
  PdoAssignment& assigned = context.pdoAssignment;
  const int size = uploadComplete(context, slave, assignment, assigned);
  if (size < 0) return 0;
  const int count = boundedPdoCount(context, slave, assignment, assigned.count);
  if (!fitsCount(size, count, sizeof assigned.index[0])) {
    return readPdoAssign(context, slave, assignment);
  }
  uint32_t total = 0;
  for (int i = 0; i < count; ++i) {
    if (assigned.index[i] != 0) total += sumPdoEntriesComplete(context, slave, assigned.index[i]);
  }
  return total;
}

int readPdoMap(MasterContext& context, uint16_t slave, uint32_t& outputBits, uint32_t& inputBits) {
  outputBits = inputBits = 0;
  uint8_t count = 0;
  if (readValue(context, slave, kSmCommTypeObject, 0, 1, &count) <= 0 || count <= 2) return 0;
  count = std::min<uint8_t>(count, kMaxSm);
  bool shiftTypes = false;
  for (int n = 2; n < count; ++n) {
    uint8_t reported = 0;
    readValue(context, slave, kSmCommTypeObject, static_cast<uint8_t>(n + 1), 1, &reported);
    applySyncManager(context, slave, n, correctedType(n, reported, shiftTypes), false, outputBits,
                     inputBits);
  }
  return outputBits + inputBits > 0 ? 1 : 0;
}

int readPdoMapComplete(MasterContext& context, uint16_t slave, uint32_t& outputBits,
                       uint32_t& inputBits) {
  outputBits = inputBits = 0;
  SmCommTypes& types = context.smCommTypes;
  const int size = uploadComplete(context, slave, kSmCommTypeObject, types);
  if (size < 0) return 0;
  int count = types.count;
  if (count > kMaxSm) {
    context.errors.pushPacketError(slave, kSmCommTypeObject, 0, kPacketTooManySyncManagers);
    count = kMaxSm;
  }
  // Not fitting its count, the reply cannot be read; the caller reads the types one by one.
  if (count <= 2 || !fitsCount(size, count, sizeof types.type[0])) return 0;
  bool shiftTypes = false;
  for (int n = 2; n < count; ++n) {
    applySyncManager(context, slave, n, correctedType(n, types.type[n], shiftTypes), true,
                     outputBits, inputBits);
  }
  return outputBits + inputBits > 0 ? 1 : 0;
}

int readIdnMap(MasterContext& context, uint16_t slave, uint32_t& outputBits, uint32_t& inputBits) {
  outputBits = inputBits = 0;
  for (uint8_t drive = 0; drive < kDrives; ++drive) {
    if (const uint32_t bits = sumIdnList(context, slave, drive, kIdnOutputList)) outputBits = bits;
    if (const uint32_t bits = sumIdnList(context, slave, drive, kIdnInputList)) inputBits = bits;
  }
  return outputBits + inputBits > 0 ? 1 : 0;
}

}  // namespace orvx
