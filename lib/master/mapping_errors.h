// Packet-error codes the process-data mapping reports besides those of the error list.
#pragma once

#include <cstdint>

namespace orvx {

// An assignment object lists more PDOs than a sync manager can take (254); the rest is ignored.
inline constexpr uint16_t kPacketTooManyPdos = 11;
// A slave's process data would need more FMMUs than its record holds (4); the rest is not mapped.
inline constexpr uint16_t kPacketTooManyFmmus = 12;
// The mapped process data does not fit the caller's image or the frames; nothing is mapped.
inline constexpr uint16_t kPacketImageTooLarge = 13;
// One cycle of the group would need more frames than can be in flight at once (16); nothing is
// mapped.
inline constexpr uint16_t kPacketTooManyFrames = 14;

}  // namespace orvx
