/*
 * Serves a slave's object dictionary: objects sit in a map keyed by index, and add() keeps each
 * object's entries sorted by sub-index. Uploads and downloads check the entry's access bits for
 * the AL state and the transfer size. A complete access packs every covered entry into one gapless
 * little-endian bit stream. download() first runs checkDownload(). Complete writes and PDO objects
 * are then staged on a copy, so a refusal by the check hook or by checkPdoObject leaves the object
 * unchanged. Any change that may touch the process-data layout takes a new version from a counter
 * shared by all dictionaries.
 */
#include "sim/object_dictionary.h"

#include <algorithm>
#include <atomic>

#include "master/ethercat_protocol.h"

namespace orvx::sim {
namespace {

using namespace sdo_abort;

// The access bits that count in `alState`. Outside PRE-OP, SAFE-OP and OP (the mailbox serves
// CoE in none of them) the PRE-OP rights apply.
uint16_t readBit(uint16_t alState) {
  if (alState == ecat::al::kSafeOp) return coe_access::kReadSafeOp;
  if (alState == ecat::al::kOp) return coe_access::kReadOp;
  return coe_access::kReadPreOp;
}

// Each write bit sits three places above the matching read bit, e.g. kReadSafeOp 0x0002 << 3 gives
// 0x0010, kWriteSafeOp.
uint16_t writeBit(uint16_t alState) {
  return static_cast<uint16_t>(readBit(alState) << 3);
}

// Returns 0 when the current state's read bit is set. Otherwise it returns kDeviceState if the
// entry is readable in some other state, or kWriteOnly if it has no read bit at all.
uint32_t checkRead(const Entry& entry, uint16_t alState) {
  if (entry.access & readBit(alState)) return 0;
  return (entry.access & coe_access::kRead) ? kDeviceState : kWriteOnly;
}

// Example: a kRWPreOp entry written in OP lacks 0x0020 but has 0x0008, so the result is
// kDeviceState rather than kReadOnly.
uint32_t checkWrite(const Entry& entry, uint16_t alState) {
  if (entry.access & writeBit(alState)) return 0;
  return (entry.access & coe_access::kWrite) ? kDeviceState : kReadOnly;
}

// Variable-length entries take any size up to maxBytes(), zero included. A fixed entry needs
// exactly byteSize(), e.g. a 16-bit entry given 4 bytes gets kLengthTooHigh and given 1 byte gets
// kLengthTooLow.
uint32_t checkSize(const Entry& entry, size_t size) {
  if (entry.variableLength()) return size > entry.maxBytes() ? kLengthTooHigh : 0;
  if (size == entry.byteSize()) return 0;
  return size > entry.byteSize() ? kLengthTooHigh : kLengthTooLow;
}

// resize zero-fills a short stored value, or cuts a long one, to the declared width, so fixed
// entries always travel at byteSize() bytes.
std::vector<uint8_t> padded(const Entry& entry) {
  std::vector<uint8_t> bytes = entry.value;
  bytes.resize(entry.byteSize(), 0);
  return bytes;
}

// Bits a complete access covers: sub-index 0 as 16 bits when it starts there, then every entry
// at its declared bit length, packed without gaps.
size_t completeBits(const Object& object, uint8_t subIndex) {
  // Entries with sub-index 0 are left out of the loop because the 16 bits above already stand for
  // sub-index 0. Example: a record with sub-index 0 and two 32-bit entries covers 16 + 64 = 80
  // bits from sub-index 0, or 64 bits from sub-index 1.
  size_t bits = subIndex == 0 ? 16 : 0;
  for (const Entry& e : object.entries) {
    if (e.subIndex > 0) bits += e.bitLength;
  }
  return bits;
}

// The width an entry takes in a complete access.
size_t completeWidth(const Entry& entry) {
  return entry.subIndex == 0 ? 16 : entry.bitLength;
}

void putBits(std::vector<uint8_t>& out, size_t& at, const std::vector<uint8_t>& value,
             size_t bits) {
  // Grows `out` to hold bit `at + bits` and ORs the value in LSB-first from bit `at`, advancing
  // `at`. Example: at 16 and 1 bit give a 3-byte `out`. Bits past the end of `value` stay zero,
  // and the OR relies on the target bits still being zero.
  out.resize((at + bits + 7) / 8, 0);
  for (size_t i = 0; i < bits; ++i, ++at) {
    const bool set = i / 8 < value.size() && ((value[i / 8] >> (i % 8)) & 1);
    if (set) out[at / 8] = static_cast<uint8_t>(out[at / 8] | (1u << (at % 8)));
  }
}

// Reads `bits` bits LSB-first from bit `at` of `data`, with no bounds check. Callers rely on the
// size that checkDownload already matched to the layout.
std::vector<uint8_t> getBits(const uint8_t* data, size_t& at, size_t bits) {
  std::vector<uint8_t> value((bits + 7) / 8, 0);
  for (size_t i = 0; i < bits; ++i, ++at) {
    if ((data[at / 8] >> (at % 8)) & 1)
      value[i / 8] = static_cast<uint8_t>(value[i / 8] | (1u << (i % 8)));
  }
  return value;
}

// A read-only entry may be "written" with the value it has: a complete access carries every
// entry, including constant ones.
uint32_t checkCompleteWrite(const Entry& entry, uint16_t alState,
                            const std::vector<uint8_t>& value) {
  // The caller has already resized `value` to byteSize(), so equality means the entry keeps its
  // exact padded bytes.
  if (value == padded(entry)) return 0;
  return checkWrite(entry, alState);
}

}  // namespace

bool Entry::variableLength() const {
  return dataType == coe_type::kVisibleString || dataType == coe_type::kOctetString ||
         dataType == coe_type::kUnicodeString || dataType == coe_type::kDomain;
}

// A linear search by sub-index; nullptr when the object does not declare that sub-index.
const Entry* Object::entry(uint8_t subIndex) const {
  for (const Entry& e : entries) {
    if (e.subIndex == subIndex) return &e;
  }
  return nullptr;
}

// Shares the const lookup; the const_cast is sound because `this` is non-const here.
Entry* Object::entry(uint8_t subIndex) {
  return const_cast<Entry*>(static_cast<const Object*>(this)->entry(subIndex));
}

// Depends on the ascending order that add() establishes.
uint8_t Object::maxSubIndex() const {
  return entries.empty() ? 0 : entries.back().subIndex;
}

// Counts up by pre-increment, so the first version handed out is 1. Because the counter is static,
// versions are unique across every dictionary in the process.
uint64_t ObjectDictionary::nextLayoutVersion() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// The sort gives the entry order that maxSubIndex(), the complete-access packing and tellWritten
// depend on. An object with an existing index replaces the old one.
Object& ObjectDictionary::add(Object object) {
  std::sort(object.entries.begin(), object.entries.end(),
            [](const Entry& a, const Entry& b) { return a.subIndex < b.subIndex; });
  const uint16_t index = object.index;
  layoutVersion_ = nextLayoutVersion();
  // The returned reference stays valid until that index is removed or replaced.
  return objects_[index] = std::move(object);
}

void ObjectDictionary::remove(uint16_t index) {
  objects_.erase(index);
  // Bumped even when no object had that index.
  layoutVersion_ = nextLayoutVersion();
}

const Object* ObjectDictionary::find(uint16_t index) const {
  const auto it = objects_.find(index);
  return it == objects_.end() ? nullptr : &it->second;
}

Object* ObjectDictionary::find(uint16_t index) {
  const auto it = objects_.find(index);
  return it == objects_.end() ? nullptr : &it->second;
}

uint32_t ObjectDictionary::completeLayout(const Object& object, uint8_t subIndex,
                                          size_t& size) const {
  // Complete access is refused when switched off, for a VAR, or when it starts above sub-index 1.
  // The size is rounded up to bytes, e.g. 80 bits give 10 bytes and 17 bits give 3.
  if (!completeAccess || object.code == ObjectCode::kVar || subIndex > 1) return kCompleteAccess;
  size = (completeBits(object, subIndex) + 7) / 8;
  return 0;
}

uint32_t ObjectDictionary::upload(uint16_t index, uint8_t subIndex, bool complete, uint16_t alState,
                                  std::vector<uint8_t>& out) const {
  const Object* object = find(index);
  if (!object) return kObjectMissing;
  // `out` is untouched when the object is missing. After a later abort it may hold partial data.
  out.clear();
  if (!complete) {
    const Entry* entry = object->entry(subIndex);
    if (!entry) return kSubIndexMissing;
    if (const uint32_t abort = checkRead(*entry, alState)) return abort;
    // Strings and domains upload only the bytes they currently hold; fixed types are padded to
    // their declared width.
    out = entry->variableLength() ? entry->value : padded(*entry);
    return 0;
  }
  size_t size = 0;
  if (const uint32_t abort = completeLayout(*object, subIndex, size)) return abort;
  size_t at = 0;
  for (const Entry& e : object->entries) {
    if (e.subIndex == 0 && subIndex != 0) continue;
    // One unreadable entry aborts the whole complete upload.
    if (const uint32_t abort = checkRead(e, alState)) return abort;
    putBits(out, at, padded(e), completeWidth(e));  // sub-index 0 travels as 16 bits
  }
  out.resize(size, 0);
  // Drops the high byte of a 16-bit sub-index 0 when a byte-wide sub-index 1 follows. Example:
  // 0x1C00 with four 8-bit entries packs 16 + 32 bits = 6 bytes and is sent as 5.
  if (subIndex == 0 && completeSubIndex0Bits == 8 && object->entries.size() > 1 &&
      object->entries[1].bitLength == 8) {
    out.erase(out.begin() + 1);
  }
  return 0;
}

uint32_t ObjectDictionary::checkEntryWrite(const Entry& entry, uint16_t alState,
                                           size_t size) const {
  // Access is checked before size, so a write in the wrong state reports the state abort even when
  // its length is also wrong.
  if (const uint32_t abort = checkWrite(entry, alState)) return abort;
  return checkSize(entry, size);
}

uint32_t ObjectDictionary::checkDownload(uint16_t index, uint8_t subIndex, bool complete,
                                         uint16_t alState, size_t size) const {
  const Object* object = find(index);
  if (!object) return kObjectMissing;
  // A complete download only needs the exact packed size here; access and values are judged per
  // entry in downloadComplete().
  if (complete) {
    size_t expected = 0;
    if (const uint32_t abort = completeLayout(*object, subIndex, expected)) return abort;
    if (size == expected) return 0;
    return size > expected ? kLengthTooHigh : kLengthTooLow;
  }
  const Entry* entry = object->entry(subIndex);
  if (!entry) return kSubIndexMissing;
  if (const uint32_t abort = checkEntryWrite(*entry, alState, size)) return abort;
  const bool pdoObject = isPdoAssignment(index) || isPdoMapping(index);
  // Entries of an assignment or mapping object may change only while its sub-index 0 reads 0.
  // Example: writing 0x1A00:1 while 0x1A00:0 holds 2 gets kSubIndex0NotZero.
  if (pdoObject && subIndex > 0 && number(index, 0) != 0) return kSubIndex0NotZero;
  return 0;
}

uint32_t ObjectDictionary::download(uint16_t index, uint8_t subIndex, bool complete,
                                    uint16_t alState, const uint8_t* data, size_t size) {
  if (const uint32_t abort = checkDownload(index, subIndex, complete, alState, size)) return abort;
  // Cannot be null, since checkDownload() found the object.
  Object& object = *find(index);
  if (complete) return downloadComplete(object, subIndex, alState, data, size);
  Entry& entry = *object.entry(subIndex);
  std::vector<uint8_t> value(data, data + size);
  const bool counts = subIndex == 0 && object.code != ObjectCode::kVar;
  // A new count above the highest declared sub-index is refused. Example: an array declaring
  // sub-indexes up to 4 refuses 5.
  if (counts && value[0] > object.maxSubIndex()) return kValueTooHigh;
  if (const uint32_t abort = checkHook(index, subIndex, value)) return abort;
  if (!isPdoAssignment(index) && !isPdoMapping(index)) {
    entry.value = std::move(value);
    layoutMayChange(index);
    if (hooks_.written) hooks_.written(index, subIndex);
    return 0;
  }
  // The value is staged on a copy so checkPdoObject() sees it together with the rest of the
  // dictionary. Only a passing copy replaces the object, and this path calls no written hook.
  Object changed = object;
  changed.entry(subIndex)->value = std::move(value);
  if (const uint32_t abort = checkPdoObject(*this, changed)) return abort;
  object = std::move(changed);
  ++pdoChanges_;
  layoutMayChange(index);
  return 0;
}

// Every covered entry takes its bytes from the data in sub-index order; all must be writable
// (or unchanged) before anything is committed.
uint32_t ObjectDictionary::downloadComplete(Object& object, uint8_t subIndex, uint16_t alState,
                                            const uint8_t* data, size_t size) {
  Object changed = object;
  size_t at = 0;
  for (Entry& e : changed.entries) {
    if (e.subIndex == 0 && subIndex != 0) continue;
    // Sub-index 0 is read as 16 bits and the others at their bit length, matching completeBits().
    std::vector<uint8_t> value = getBits(data, at, completeWidth(e));
    // Cuts sub-index 0's 16 bits down to its declared width (1 byte for an 8-bit count) and
    // zero-pads the others.
    value.resize(e.byteSize());
    if (const uint32_t abort = checkCompleteWrite(e, alState, value)) return abort;
    // A hook refusal at any entry discards every value staged so far, because only `changed` was
    // modified.
    if (const uint32_t abort = checkHook(object.index, e.subIndex, value)) return abort;
    e.value = std::move(value);
  }
  if ((at + 7) / 8 != size) return kLengthMismatch;
  const Entry* count = changed.entry(0);
  if (count && count->value.at(0) > changed.maxSubIndex()) return kValueTooHigh;
  const bool pdoObject = isPdoAssignment(object.index) || isPdoMapping(object.index);
  if (pdoObject) {
    // A complete write may set a PDO object's count and entries in one transfer; the sub-index-0
    // rule from checkDownload does not apply, and checkPdoObject() judges the result.
    if (const uint32_t abort = checkPdoObject(*this, changed)) return abort;
    ++pdoChanges_;
  }
  object = std::move(changed);
  layoutMayChange(object.index);
  // When the access started at sub-index 1, sub-index 0 is not reported.
  tellWritten(object, subIndex);
  return 0;
}

uint32_t ObjectDictionary::checkHook(uint16_t index, uint8_t subIndex,
                                     const std::vector<uint8_t>& value) const {
  return hooks_.check ? hooks_.check(index, subIndex, value) : 0;
}

void ObjectDictionary::tellWritten(const Object& object, uint8_t fromSubIndex) const {
  if (!hooks_.written) return;
  for (const Entry& e : object.entries) {
    if (e.subIndex >= fromSubIndex) hooks_.written(object.index, e.subIndex);
  }
}

// Device-side write: no access, size, hook or PDO rules. It still bumps the layout version for
// layout objects.
bool ObjectDictionary::setValue(uint16_t index, uint8_t subIndex,
                                const std::vector<uint8_t>& value) {
  Object* object = find(index);
  Entry* entry = object ? object->entry(subIndex) : nullptr;
  if (!entry) return false;
  entry->value = value;
  layoutMayChange(index);
  return true;
}

std::optional<std::vector<uint8_t>> ObjectDictionary::value(uint16_t index,
                                                            uint8_t subIndex) const {
  const Object* object = find(index);
  const Entry* entry = object ? object->entry(subIndex) : nullptr;
  if (!entry) return std::nullopt;
  return entry->value;
}

// Little-endian over at most 8 bytes, e.g. {0x34, 0x12} gives 0x1234. A missing or empty value
// gives 0.
uint64_t ObjectDictionary::number(uint16_t index, uint8_t subIndex) const {
  const std::optional<std::vector<uint8_t>> bytes = value(index, subIndex);
  if (!bytes) return 0;
  uint64_t n = 0;
  for (size_t i = std::min<size_t>(bytes->size(), 8); i-- > 0;) n = (n << 8) | (*bytes)[i];
  return n;
}

std::vector<uint16_t> ObjectDictionary::list(uint16_t listType) const {
  // Indexed by list type. Slots 0 and 1 are never used as filters, since type 0 returns early and
  // type 1 matches every object.
  static constexpr uint16_t kFilter[] = {
      0, 0, coe_access::kRxPdo, coe_access::kTxPdo, coe_access::kBackup, coe_access::kSetting};
  std::vector<uint16_t> indexes;
  if (listType == 0 || listType > 5) return indexes;
  // The map iterates in key order, so the indexes come out ascending. Types 2 to 5 match an object
  // when any of its entries carries the flag.
  for (const auto& [index, object] : objects_) {
    const bool match = listType == 1 || std::any_of(object.entries.begin(), object.entries.end(),
                                                    [&](const Entry& e) {
                                                      return (e.access & kFilter[listType]) != 0;
                                                    });
    if (match) indexes.push_back(index);
  }
  return indexes;
}

}  // namespace orvx::sim
