// Where the counter and encoder modules keep a channel's data in their object dictionaries: the
// model's PDOs map these objects, and the module's behaviour reads and writes them.
//
//   inputs    0x6000 + 0x10·c + part      outputs   0x7000 + 0x10·c + part
//   settings  0x8000 + 0x10·c (+1 for the QM-7204's compare settings)
//   QM-7204 array compare entry k of channel c: 0x2000 + 0x200·c + k (:01 position, :02 trigger)
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvx::sim::counter {

inline constexpr uint16_t kInputObject = 0x6000;
inline constexpr uint16_t kOutputObject = 0x7000;
inline constexpr uint16_t kSettingsObject = 0x8000;
inline constexpr uint16_t kChannelStep = 0x10;
inline constexpr uint16_t kArrayObject = 0x2000;
inline constexpr uint16_t kArrayChannelStep = 0x200;
inline constexpr size_t kArrayEntries = 0x200;

// Object `base` of channel `channel`, part `part`.
constexpr uint16_t channelObject(uint16_t base, size_t channel, size_t part = 0) {
  return static_cast<uint16_t>(base + kChannelStep * channel + part);
}

constexpr uint16_t arrayEntryObject(size_t channel, size_t entry) {
  return static_cast<uint16_t>(kArrayObject + kArrayChannelStep * channel + entry);
}

// Sub-indexes of the settings objects.
inline constexpr uint8_t kSubFirstBits = 6;
inline constexpr uint8_t kSubSecondBits = 7;
inline constexpr uint8_t kSubEncoderMode = 8;
inline constexpr uint8_t kSubCountingMode = 9;
inline constexpr uint8_t kSubCompareTrigger = 1;
inline constexpr uint8_t kSubArrayEndIndex = 11;

}  // namespace orvx::sim::counter
