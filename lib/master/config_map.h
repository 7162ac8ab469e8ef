// Process-data mapping of a group: sizes every slave's process data, programs its sync managers
// and FMMUs, lays outputs (then inputs) of all slaves out in one logical address space and in
// the caller's process image, splits it into frame segments and requests SAFE-OP.
#pragma once

#include <cstddef>
#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// Process-data bytes one frame carries, leaving room for the distributed-clock datagram.
inline constexpr uint32_t kMaxSegmentBytes = 1466;

// Maps group `group` (0 = every slave) into `image` of `imageSize` bytes. Returns the image bytes
// used (outputs plus inputs); 0 when there are no slaves, the group number is 2 or more, or the
// mapping does not fit the image or 64 frames (then a PacketError 13 is pushed and the group is
// left without process data).
uint32_t configMapGroup(MasterContext& context, uint8_t* image, size_t imageSize, uint8_t group);

}  // namespace orvx
