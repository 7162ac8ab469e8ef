#include "sim/modules/process_image.h"

#include <optional>

#include "master/ethercat_protocol.h"
#include "sim/esc.h"

namespace orvx::sim {
namespace {

constexpr uint8_t kSmTypeOutputs = 3;
constexpr uint8_t kSmTypeInputs = 4;
// Mapping indexes up to the basic data types stand for gaps.
constexpr uint16_t kLastGapIndex = 0x0007;

bool bitOf(const std::vector<uint8_t>& bytes, size_t bit) {
  return bit / 8 < bytes.size() && ((bytes[bit / 8] >> (bit % 8)) & 1) != 0;
}

void setBit(std::vector<uint8_t>& bytes, size_t bit, bool on) {
  const auto mask = static_cast<uint8_t>(1u << (bit % 8));
  bytes[bit / 8] = static_cast<uint8_t>(on ? (bytes[bit / 8] | mask) : (bytes[bit / 8] & ~mask));
}

// The area's buffer as bytes and back (device-side memory access, no register rules).
std::vector<uint8_t> readBuffer(const Esc& esc, const ProcessArea& area) {
  std::vector<uint8_t> bytes(area.length);
  for (uint16_t i = 0; i < area.length; ++i) {
    bytes[i] = esc.peek(static_cast<uint16_t>(area.start + i));
  }
  return bytes;
}

void writeBuffer(Esc& esc, const ProcessArea& area, const std::vector<uint8_t>& bytes) {
  for (uint16_t i = 0; i < area.length; ++i) {
    esc.poke(static_cast<uint16_t>(area.start + i), bytes[i]);
  }
}

}  // namespace

bool ProcessArea::overlaps(uint16_t address, size_t bytes) const {
  const uint32_t end = uint32_t{address} + static_cast<uint32_t>(bytes);
  return length > 0 && address < start + uint32_t{length} && end > start;
}

std::vector<ProcessArea> processAreas(const Esc& esc, const ObjectDictionary& dictionary) {
  std::vector<ProcessArea> areas;
  for (int sm = 0; sm < esc.identity().smCount; ++sm) {
    const std::optional<uint8_t> type = dictionary.smType(sm);
    if (type != kSmTypeOutputs && type != kSmTypeInputs) continue;
    const auto base = static_cast<uint16_t>(ecat::reg::kSmBase + ecat::reg::kSmStride * sm);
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

void dictionaryToBuffer(const ObjectDictionary& dictionary, const ProcessArea& area, Esc& esc) {
  const std::optional<std::vector<MappedEntry>> mapped = dictionary.smMapping(area.sm);
  if (!mapped) return;
  std::vector<uint8_t> buffer = readBuffer(esc, area);
  size_t at = 0;
  for (const MappedEntry& m : *mapped) {
    const std::optional<std::vector<uint8_t>> value =
        m.index > kLastGapIndex ? dictionary.value(m.index, m.subIndex) : std::nullopt;
    for (size_t i = 0; value && i < m.bits && (at + i) / 8 < buffer.size(); ++i) {
      setBit(buffer, at + i, bitOf(*value, i));
    }
    at += m.bits;
  }
  writeBuffer(esc, area, buffer);
}

void bufferToDictionary(const Esc& esc, const ProcessArea& area, ObjectDictionary& dictionary) {
  const std::optional<std::vector<MappedEntry>> mapped = dictionary.smMapping(area.sm);
  if (!mapped) return;
  const std::vector<uint8_t> buffer = readBuffer(esc, area);
  size_t at = 0;
  for (const MappedEntry& m : *mapped) {
    const bool fits = (at + m.bits + 7) / 8 <= buffer.size();
    if (m.index > kLastGapIndex && fits) {
      std::vector<uint8_t> value((m.bits + 7u) / 8u, 0);
      for (size_t i = 0; i < m.bits; ++i) setBit(value, i, bitOf(buffer, at + i));
      dictionary.setValue(m.index, m.subIndex, value);
    }
    at += m.bits;
  }
}

}  // namespace orvx::sim
