// The process-data side of the object dictionary: PDO assignment and mapping rules, and what
// a sync manager carries according to them.
#include "sim/object_dictionary.h"

#include <algorithm>

namespace orvx::sim {
namespace {

// Sub-index n + 1 of this object holds sync manager n's communication type; the two constants
// below are the output and input types.
constexpr uint16_t kSmTypes = 0x1C00;
constexpr uint16_t kFirstAssignment = 0x1C10;
constexpr uint8_t kSmTypeOutputs = 3;
constexpr uint8_t kSmTypeInputs = 4;

bool isRxMapping(uint16_t index) {
  return index >= 0x1600 && index <= 0x17FF;
}

bool isTxMapping(uint16_t index) {
  return index >= 0x1A00 && index <= 0x1BFF;
}

// Little-endian over at most 4 bytes. A missing entry reads as 0, so an object without sub-index 0
// counts as empty.
uint32_t entryNumber(const Object& object, uint8_t subIndex) {
  const Entry* entry = object.entry(subIndex);
  if (!entry) return 0;
  uint32_t n = 0;
  for (size_t i = std::min<size_t>(entry->value.size(), 4); i-- > 0;)
    n = (n << 8) | entry->value[i];
  return n;
}

// An assigned PDO must exist and suit the sync manager's direction (when 0x1C00 tells it).
bool assignable(const ObjectDictionary& dictionary, uint16_t assignment, uint16_t pdo) {
  if (!dictionary.find(pdo) || !isPdoMapping(pdo)) return false;
  // The assignment index gives the sync manager, e.g. 0x1C12 is SM2. If 0x1C00:3 holds 3, only
  // 0x16xx objects are accepted there. With no type or another type, any existing mapping object
  // is accepted.
  const std::optional<uint8_t> type = dictionary.smType(assignment - kFirstAssignment);
  if (type == kSmTypeOutputs) return isRxMapping(pdo);
  if (type == kSmTypeInputs) return isTxMapping(pdo);
  return true;
}

// A mapping entry is index << 16 | sub-index << 8 | bit length. Index 0 and the basic data type
// indexes 1-7 are gaps of the given length.
bool mappable(const ObjectDictionary& dictionary, uint16_t pdo, uint32_t mapping) {
  // Example: 0x60000120 maps 0x6000:01 with 32 bits. For index 0 to 7 only a nonzero length is
  // required.
  const auto index = static_cast<uint16_t>(mapping >> 16);
  const auto subIndex = static_cast<uint8_t>(mapping >> 8);
  const auto bits = static_cast<uint8_t>(mapping);
  if (index <= 0x0007) return bits > 0;
  const Object* object = dictionary.find(index);
  const Entry* entry = object ? object->entry(subIndex) : nullptr;
  // The length must equal the entry's declared bit length, and the entry must carry the mappable
  // flag for this PDO's direction.
  if (!entry || entry->bitLength != bits) return false;
  const uint16_t needed = isRxMapping(pdo) ? coe_access::kRxPdo : coe_access::kTxPdo;
  return (entry->access & needed) != 0;
}

}  // namespace

void ObjectDictionary::layoutMayChange(uint16_t index) {
  // Only 0x1C00 and the assignment and mapping objects move the layout version here; add() and
  // remove() bump it themselves.
  if (index == kSmTypes || isPdoAssignment(index) || isPdoMapping(index)) {
    layoutVersion_ = nextLayoutVersion();
  }
}

bool isPdoAssignment(uint16_t index) {
  return index >= kFirstAssignment && index <= 0x1C2F;
}

bool isPdoMapping(uint16_t index) {
  return isRxMapping(index) || isTxMapping(index);
}

uint32_t checkPdoObject(const ObjectDictionary& dictionary, const Object& object) {
  const uint32_t count = entryNumber(object, 0);
  // Only sub-indexes 1 to count are checked, so a count of 0 always passes and entries above the
  // count may hold anything.
  if (count > object.maxSubIndex()) return sdo_abort::kValueTooHigh;
  for (uint32_t n = 1; n <= count; ++n) {
    const auto i = static_cast<uint8_t>(n);
    if (!object.entry(i)) return sdo_abort::kSubIndexMissing;
    const uint32_t value = entryNumber(object, i);
    if (isPdoAssignment(object.index) &&
        !assignable(dictionary, object.index, static_cast<uint16_t>(value))) {
      return sdo_abort::kIncompatible;
    }
    if (isPdoMapping(object.index) && !mappable(dictionary, object.index, value)) {
      return sdo_abort::kCannotMap;
    }
  }
  return 0;
}

std::optional<uint8_t> ObjectDictionary::smType(int sm) const {
  const Object* types = find(kSmTypes);
  const Entry* entry =
      (types && sm >= 0 && sm < 255) ? types->entry(static_cast<uint8_t>(sm + 1)) : nullptr;
  if (!entry || entry->value.empty()) return std::nullopt;
  return entry->value[0];
}

std::optional<std::vector<MappedEntry>> ObjectDictionary::smMapping(int sm) const {
  // SM 0 to 31 map onto 0x1C10 to 0x1C2F.
  if (sm < 0 || sm > 0x1F) return std::nullopt;
  const Object* assignment = find(static_cast<uint16_t>(kFirstAssignment + sm));
  if (!assignment) return std::nullopt;
  std::vector<MappedEntry> mapped;
  const uint32_t pdoCount = entryNumber(*assignment, 0);
  for (uint32_t i = 1; i <= pdoCount; ++i) {
    const auto pdoIndex = static_cast<uint16_t>(entryNumber(*assignment, static_cast<uint8_t>(i)));
    const Object* pdo = find(pdoIndex);
    // Any assigned PDO or mapping entry that is missing makes the whole result nullopt. Gap
    // entries (index 0 to 7) appear as ordinary MappedEntry items.
    if (!assignment->entry(static_cast<uint8_t>(i)) || !pdo) return std::nullopt;
    const uint32_t entryCount = entryNumber(*pdo, 0);
    for (uint32_t j = 1; j <= entryCount; ++j) {
      if (!pdo->entry(static_cast<uint8_t>(j))) return std::nullopt;
      const uint32_t value = entryNumber(*pdo, static_cast<uint8_t>(j));
      mapped.push_back({pdoIndex, static_cast<uint16_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
    }
  }
  return mapped;
}

std::optional<uint32_t> ObjectDictionary::smMappedBits(int sm) const {
  const std::optional<std::vector<MappedEntry>> mapped = smMapping(sm);
  if (!mapped) return std::nullopt;
  uint32_t bits = 0;
  // Gaps count toward the total, e.g. a 32-bit entry and a 16-bit gap give 48.
  for (const MappedEntry& m : *mapped) bits += m.bits;
  return bits;
}

}  // namespace orvx::sim
