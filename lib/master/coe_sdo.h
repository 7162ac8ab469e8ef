// CoE SDO upload and download: expedited, normal and segmented, with or without complete access.
// Failures return 0 or a negative working counter and leave an ErrorRecord in the error list:
// an abort from the slave as SdoError, a reply of the wrong kind as PacketError 1, a caller's
// buffer too small for the object as PacketError 3. Nothing is ever written past the caller's
// buffer or a mailbox.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// CoE word and SDO field offsets within a mailbox.
namespace coe_layout {
inline constexpr size_t kCoeWord = 6;
inline constexpr size_t kCommand = 8;
inline constexpr size_t kIndex = 9;
inline constexpr size_t kSubIndex = 11;
inline constexpr size_t kDataWord = 12;
inline constexpr size_t kData = 16;
inline constexpr size_t kSegmentData = 9;
}  // namespace coe_layout

// Uploads object index:subIndex into `buffer` of `size` bytes. Returns the working counter (> 0)
// with `size` set to the bytes delivered; 0 or negative on failure.
int sdoRead(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
            bool completeAccess, int& size, void* buffer, uint32_t timeout);

// Downloads `size` bytes to object index:subIndex. Returns the working counter (> 0) on success.
int sdoWrite(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
             bool completeAccess, int size, const void* data, uint32_t timeout);

}  // namespace orvx
