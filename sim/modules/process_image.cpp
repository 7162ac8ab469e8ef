/*
 * Finds where each mapped entry sits in the enabled process-data sync managers and copies values
 * between dictionary entries and ESC memory. processAreas() reads the sync manager registers and
 * mapArea() lays out the dictionary's mapping bit by bit. ProcessMap caches the result until it is
 * invalidated or the layout version changes. dictionaryToBuffer() and bufferToDictionary() use the
 * cached MappedArea, moving whole bytes for byte-aligned entries and single bits otherwise.
 */
#include "sim/modules/process_image.h"

#include <optional>

#include "master/ethercat_protocol.h"
#include "sim/esc.h"

namespace orvx::sim {
namespace {

// Sync manager types from the dictionary; any other type, or none, is not process data.
constexpr uint8_t kSmTypeOutputs = 3;
constexpr uint8_t kSmTypeInputs = 4;
// Mapping indexes up to the basic data types stand for gaps.
constexpr uint16_t kLastGapIndex = 0x0007;

// Bits past the end of the value read as 0, so a short value is padded.
bool bitOf(const std::vector<uint8_t>& bytes, size_t bit) {
  return bit / 8 < bytes.size() && ((bytes[bit / 8] >> (bit % 8)) & 1) != 0;
}

// There is no bounds check, so callers size the vector first.
void setBit(std::vector<uint8_t>& bytes, size_t bit, bool on) {
  const auto mask = static_cast<uint8_t>(1u << (bit % 8));
  bytes[bit / 8] = static_cast<uint8_t>(on ? (bytes[bit / 8] | mask) : (bytes[bit / 8] & ~mask));
}

// Bits of an area's buffer in ESC memory (device-side access, no register rules).
bool bufferBit(const Esc& esc, const ProcessArea& area, size_t bit) {
  return ((esc.peek(static_cast<uint16_t>(area.start + bit / 8)) >> (bit % 8)) & 1) != 0;
}

// This is a read-modify-write of one byte, so neighbouring bits of other entries are kept.
void setBufferBit(Esc& esc, const ProcessArea& area, size_t bit, bool on) {
  const auto address = static_cast<uint16_t>(area.start + bit / 8);
  const auto mask = static_cast<uint8_t>(1u << (bit % 8));
  const uint8_t byte = esc.peek(address);
  esc.poke(address, static_cast<uint8_t>(on ? (byte | mask) : (byte & ~mask)));
}

// Offsets count every entry, gaps included, but only real entries are kept. A U8, an 8-bit gap and
// an INT32 put the INT32 at bit 16. Without a mapping, mapped stays false and entries stays empty.
MappedArea mapArea(const ProcessArea& area, const ObjectDictionary& dictionary) {
  MappedArea result{area, false, {}};
  const std::optional<std::vector<MappedEntry>> mapped = dictionary.smMapping(area.sm);
  if (!mapped) return result;
  result.mapped = true;
  uint32_t at = 0;
  for (const MappedEntry& m : *mapped) {
    if (m.index > kLastGapIndex) result.entries.push_back({at, m.bits, m.index, m.subIndex});
    at += m.bits;
  }
  return result;
}

const Entry* entryOf(const ObjectDictionary& dictionary, const MappedBits& m) {
  const Object* object = dictionary.find(m.index);
  return object ? object->entry(m.subIndex) : nullptr;
}

bool byteAligned(const MappedBits& m) {
  return m.bit % 8 == 0 && m.bits % 8 == 0;
}

}  // namespace

bool ProcessArea::overlaps(uint16_t address, size_t bytes) const {
  // The sum is taken in 32 bits, so an access ending past 0xFFFF doesn't wrap. An empty area never
  // overlaps.
  const uint32_t end = uint32_t{address} + static_cast<uint32_t>(bytes);
  return length > 0 && address < start + uint32_t{length} && end > start;
}

std::vector<ProcessArea> processAreas(const Esc& esc, const ObjectDictionary& dictionary) {
  std::vector<ProcessArea> areas;
  for (int sm = 0; sm < esc.identity().smCount; ++sm) {
    const std::optional<uint8_t> type = dictionary.smType(sm);
    if (type != kSmTypeOutputs && type != kSmTypeInputs) continue;
    const auto base = static_cast<uint16_t>(ecat::reg::kSmBase + ecat::reg::kSmStride * sm);
    // Disabled sync managers are left out even when typed.
    if ((esc.peek(static_cast<uint16_t>(base + ecat::sm::kActivate)) & ecat::sm::kActivateEnable) ==
        0) {
      continue;
    }
    areas.push_back({sm, esc.read16(static_cast<uint16_t>(base + ecat::sm::kStart)),
                     esc.read16(static_cast<uint16_t>(base + ecat::sm::kLength)),
                     type == kSmTypeOutputs});
  }
  return areas;
}

const std::vector<MappedArea>& ProcessMap::areas(const Esc& esc,
                                                 const ObjectDictionary& dictionary) {
  // The cache holds only while not invalidated and while the same dictionary object reports the
  // same layout version. A rebuild clears and refills areas_, so elements taken from an earlier
  // call do not survive it.
  if (!stale_ && dictionary_ == &dictionary && layoutVersion_ == dictionary.layoutVersion()) {
    return areas_;
  }
  areas_.clear();
  for (const ProcessArea& area : processAreas(esc, dictionary)) {
    areas_.push_back(mapArea(area, dictionary));
  }
  stale_ = false;
  dictionary_ = &dictionary;
  layoutVersion_ = dictionary.layoutVersion();
  return areas_;
}

void dictionaryToBuffer(const ObjectDictionary& dictionary, const MappedArea& area, Esc& esc) {
  const size_t bufferBits = size_t{area.area.length} * 8;
  for (const MappedBits& m : area.entries) {
    const Entry* entry = entryOf(dictionary, m);
    // Entries missing from the dictionary leave their buffer bits as they were.
    if (!entry) continue;
    // Entries that are byte-aligned and fit are copied whole, padded with zeros if the value is
    // shorter. Others go bit by bit and are cut off at the buffer's end.
    if (byteAligned(m) && m.bit + m.bits <= bufferBits) {
      for (size_t i = 0; i < m.bits / 8u; ++i) {
        const uint8_t byte = i < entry->value.size() ? entry->value[i] : 0;
        esc.poke(static_cast<uint16_t>(area.area.start + m.bit / 8 + i), byte);
      }
      continue;
    }
    for (size_t i = 0; i < m.bits && m.bit + i < bufferBits; ++i) {
      setBufferBit(esc, area.area, m.bit + i, bitOf(entry->value, i));
    }
  }
}

void bufferToDictionary(const Esc& esc, const MappedArea& area, ObjectDictionary& dictionary) {
  for (const MappedBits& m : area.entries) {
    // An entry whose bytes don't all fit is skipped entirely.
    if ((m.bit + m.bits + 7) / 8 > area.area.length) continue;
    Object* object = dictionary.find(m.index);
    Entry* entry = object ? object->entry(m.subIndex) : nullptr;
    if (!entry) continue;
    // The value is resized to whole bytes and zeroed first, so a 12-bit entry gets 2 bytes with
    // its top 4 bits set to 0.
    entry->value.assign((m.bits + 7u) / 8u, 0);
    if (byteAligned(m)) {
      for (size_t i = 0; i < entry->value.size(); ++i) {
        entry->value[i] = esc.peek(static_cast<uint16_t>(area.area.start + m.bit / 8 + i));
      }
      continue;
    }
    for (size_t i = 0; i < m.bits; ++i)
      setBit(entry->value, i, bufferBit(esc, area.area, m.bit + i));
  }
}

}  // namespace orvx::sim
