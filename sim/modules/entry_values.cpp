/*
 * Reads and writes integers kept as little-endian bytes in dictionary entries, finding the entry
 * by index and subindex on every call. unsignedAt assembles up to eight bytes, and signedAt
 * sign-extends that result from the entry's stored width. storeAt writes the low bytes back at the
 * entry's declared size, and storeChanged calls it only on a change or when forced.
 */
#include "sim/modules/entry_values.h"

#include <algorithm>

namespace orvx::sim {
namespace {

const Entry* entryOf(const ObjectDictionary& dictionary, uint16_t index, uint8_t subIndex) {
  const Object* object = dictionary.find(index);
  return object ? object->entry(subIndex) : nullptr;
}

}  // namespace

uint64_t unsignedAt(const ObjectDictionary& dictionary, uint16_t index, uint8_t subIndex) {
  const Entry* entry = entryOf(dictionary, index, subIndex);
  if (!entry) return 0;
  uint64_t value = 0;
  // Walks from the highest stored byte down so each shift moves earlier bytes up: bytes {0x34,
  // 0x12} give 0x12, then 0x1234. Bytes past the eighth are ignored.
  for (size_t i = std::min<size_t>(entry->value.size(), 8); i-- > 0;) {
    value = value << 8 | entry->value[i];
  }
  return value;
}

int64_t signedAt(const ObjectDictionary& dictionary, uint16_t index, uint8_t subIndex) {
  const Entry* entry = entryOf(dictionary, index, subIndex);
  if (!entry) return 0;
  const size_t bytes = std::min<size_t>(entry->value.size(), 8);
  const uint64_t value = unsignedAt(dictionary, index, subIndex);
  // No bytes gives 0. Eight bytes already fill the 64 bits, so there is nothing to extend.
  if (bytes == 0 || bytes == 8) return static_cast<int64_t>(value);
  const uint64_t signBit = uint64_t{1} << (8 * bytes - 1);
  // XOR then subtract sign-extends. For two bytes holding 0xFFFE, the sign bit is 0x8000, 0xFFFE ^
  // 0x8000 is 0x7FFE, and subtracting 0x8000 wraps to -2.
  return static_cast<int64_t>((value ^ signBit) - signBit);
}

bool storeAt(ObjectDictionary& dictionary, uint16_t index, uint8_t subIndex, int64_t value) {
  Object* object = dictionary.find(index);
  Entry* entry = object ? object->entry(subIndex) : nullptr;
  if (!entry) return false;
  // The width comes from the entry's declared size, not its current length, so bits of `value`
  // above that width are dropped.
  entry->value.resize(entry->byteSize());
  auto bits = static_cast<uint64_t>(value);
  for (uint8_t& byte : entry->value) {
    byte = static_cast<uint8_t>(bits);
    bits >>= 8;
  }
  return true;
}

void storeChanged(ObjectDictionary& dictionary, uint16_t index, uint8_t subIndex, int64_t value,
                  int64_t previous, bool force) {
  if (force || value != previous) storeAt(dictionary, index, subIndex, value);
}

}  // namespace orvx::sim
