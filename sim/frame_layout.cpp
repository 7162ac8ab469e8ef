/*
 * Classifies an incoming frame by its EtherType and EtherCAT header type, then walks the datagram
 * chain, recording each datagram's offset and data length. The kind stays kMalformed unless every
 * check passes, so any early return marks the frame as lost.
 */
#include "sim/frame_layout.h"

#include "master/ethercat_protocol.h"
#include "sim/bytes.h"

namespace orvx::sim {
namespace {

constexpr size_t kPayloadStart = ecat::kEthernetHeaderSize + ecat::kEcatHeaderSize;
constexpr size_t kDatagramOverhead = ecat::kDatagramHeaderSize + ecat::kWorkingCounterSize;

uint16_t etherType(const uint8_t* frame) {
  return static_cast<uint16_t>((frame[12] << 8) | frame[13]);
}

// Walks the datagram chain inside [kPayloadStart, end). False when it runs past `end`.
bool walkDatagrams(const uint8_t* frame, size_t end, FrameLayout& layout) {
  size_t at = kPayloadStart;
  for (;;) {
    // `at` never passes `end`, because each step checked that its datagram fits, so the
    // subtraction cannot wrap.
    if (layout.count == kMaxDatagrams || end - at < kDatagramOverhead) return false;
    const uint16_t word = get16(frame + at + ecat::kDatagramLength);
    const size_t dataLength = word & ecat::kDatagramLengthMask;
    // Written as a subtraction from the remaining room, so a large length cannot overflow the sum.
    if (end - at - kDatagramOverhead < dataLength) return false;
    layout.offset[layout.count] = static_cast<uint16_t>(at);
    layout.length[layout.count] = static_cast<uint16_t>(dataLength);
    ++layout.count;
    at += kDatagramOverhead + dataLength;
    // The chain ends at the first datagram without the "more" flag. Bytes after it inside `end`
    // are ignored.
    if ((word & ecat::kDatagramMore) == 0) return true;
  }
}

}  // namespace

void parseFrame(const uint8_t* frame, size_t length, FrameLayout& layout) {
  layout.count = 0;
  layout.kind = FrameKind::kMalformed;
  if (length < ecat::kEthernetHeaderSize) return;
  if (etherType(frame) != ecat::kEtherType) {
    layout.kind = FrameKind::kForeign;
    return;
  }
  if (length < kPayloadStart) return;
  const uint16_t header = get16(frame + ecat::kEthernetHeaderSize);
  // The top four bits of the EtherCAT header give its type.
  if ((header & 0xF000) != ecat::kFrameTypeDatagrams) {
    layout.kind = FrameKind::kOtherType;
    return;
  }
  // The 12-bit length counts from the payload start. A length of 44 puts `end` 44 bytes past
  // kPayloadStart.
  const size_t end = kPayloadStart + (header & ecat::kFrameLengthMask);
  if (end > length) return;
  if (walkDatagrams(frame, end, layout)) layout.kind = FrameKind::kDatagrams;
}

}  // namespace orvx::sim
