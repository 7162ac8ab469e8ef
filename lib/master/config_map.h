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

// Result of configMapGroup when the mapping was refused.
inline constexpr int kMappingRefused = -1;

// Maps group `group` (0 = every slave) into `image` of `imageSize` bytes. Returns the image bytes
// used (outputs plus inputs); 0 when there are no slaves or the group number is 2 or more;
// kMappingRefused when the mapping does not fit the image or 64 frames (PacketError 13 pushed) or
// one cycle would need more than 16 frames (PacketError 14 pushed); the group is then left
// without process data.
int configMapGroup(MasterContext& context, uint8_t* image, size_t imageSize, uint8_t group);

}  // namespace orvx
