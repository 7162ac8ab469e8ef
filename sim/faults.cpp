/*
 * Builds the frames that fault injection sends towards the master, and decides through
 * FaultTrigger::claim which counted frames a fault takes. buildInjectedFrame and
 * buildForeignDatagram write into the caller's buffer and return the length to send, or 0 when the
 * buffer is too small. Both start with a broadcast Ethernet header whose last source byte carries
 * the burst sequence or the datagram index.
 */
#include "sim/faults.h"

#include <algorithm>
#include <cstring>

#include "master/ethercat_protocol.h"
#include "sim/bytes.h"

namespace orvx::sim {
namespace {

constexpr uint16_t kForeignEtherType = 0x88B5;  // IEEE local experimental
constexpr size_t kShortLength = 15;             // one byte of the two-byte EtherCAT header
// One datagram that fills a 1514-byte frame (the largest without its check sequence).
constexpr size_t kMaxForeignData = 1486;

void writeEthernetHeader(uint8_t* out, unsigned sequence, uint16_t etherType) {
  // The destination is broadcast. The source begins with 0x02, a locally administered address, and
  // ends with the low byte of `sequence`, so the frames of a burst differ.
  std::memset(out, 0xFF, 6);
  const uint8_t source[6] = {0x02, 0x00, 0x00, 0x00, 0x5E, static_cast<uint8_t>(sequence)};
  std::memcpy(out + 6, source, 6);
  out[12] = static_cast<uint8_t>(etherType >> 8);
  out[13] = static_cast<uint8_t>(etherType);
}

// Lengths claim far more than the frame holds; the index walks through all frame slots so that
// a master matching replies by index meets one for whichever slot it waits on.
size_t buildGarbage(uint8_t* out, unsigned sequence) {
  uint8_t* p = out + ecat::kEthernetHeaderSize;
  // The frame length field is all ones, which claims the largest EtherCAT payload, yet only the
  // Ethernet minimum frame is returned.
  put16(p, ecat::kFrameTypeDatagrams | ecat::kFrameLengthMask);
  p += ecat::kEcatHeaderSize;
  p[ecat::kDatagramCommand] = ecat::kBrd;
  p[ecat::kDatagramIndex] = static_cast<uint8_t>(sequence % 16);
  // The maximum datagram length plus the "more" flag, so a parser that trusts the length expects
  // yet another datagram beyond the frame's end.
  put16(p + ecat::kDatagramLength, ecat::kDatagramLengthMask | ecat::kDatagramMore);
  // Fills the remaining bytes up to the minimum frame with 0xA5 xor the offset.
  for (size_t i = ecat::kDatagramHeaderSize; p + i < out + ecat::kEthernetMinFrame; ++i) {
    p[i] = static_cast<uint8_t>(0xA5 ^ i);
  }
  return ecat::kEthernetMinFrame;
}

}  // namespace

// `counted` rises on every call, even while `next` is taking frames, so the every-K rhythm runs on
// across a next-N burst. With next=2 and every=3, frames 1 and 2 are taken by `next` and frame 3
// by `every`.
bool FaultTrigger::claim() {
  ++counted;
  if (next > 0) {
    --next;
    return true;
  }
  return every > 0 && counted % every == 0;
}

size_t buildInjectedFrame(InjectKind kind, unsigned sequence, uint8_t* out, size_t capacity) {
  // Needs room for the minimum frame plus 4 bytes, although at most the minimum frame is written.
  if (capacity < ecat::kEthernetMinFrame + 4) return 0;
  // Zeroing first gives the foreign frame an all-zero payload.
  std::memset(out, 0, ecat::kEthernetMinFrame);
  switch (kind) {
    case InjectKind::kForeign:
      writeEthernetHeader(out, sequence, kForeignEtherType);
      return ecat::kEthernetMinFrame;
    case InjectKind::kShort:
      writeEthernetHeader(out, sequence, ecat::kEtherType);
      // Only the first byte of the two-byte EtherCAT header is present, since the returned length
      // ends after it.
      out[ecat::kEthernetHeaderSize] = 0x0C;
      return kShortLength;
    case InjectKind::kGarbage:
      writeEthernetHeader(out, sequence, ecat::kEtherType);
      return buildGarbage(out, sequence);
  }
  return 0;
}

size_t buildForeignDatagram(const ForeignDatagram& d, uint8_t* out, size_t capacity) {
  // Capacity must hold the largest frame whatever `d.length` is. With the maximum data of 1486,
  // the frame reaches the 1514 bytes named for kMaxForeignData.
  if (d.length > kMaxForeignData || capacity < ecat::kMaxFrameSize) return 0;
  const size_t datagramBytes = ecat::kDatagramHeaderSize + d.length + ecat::kWorkingCounterSize;
  const size_t length = ecat::kEthernetHeaderSize + ecat::kEcatHeaderSize + datagramBytes;
  const size_t padded = std::max(length, ecat::kEthernetMinFrame);
  std::memset(out, 0, padded);
  writeEthernetHeader(out, d.index, ecat::kEtherType);
  uint8_t* p = out + ecat::kEthernetHeaderSize;
  // The EtherCAT header's length counts only the datagram bytes (header, data, working counter),
  // with the datagram type in the upper bits.
  put16(p, static_cast<uint16_t>(ecat::kFrameTypeDatagrams | datagramBytes));
  p += ecat::kEcatHeaderSize;
  p[ecat::kDatagramCommand] = d.command;
  p[ecat::kDatagramIndex] = d.index;
  // One 32-bit write covers ADP and ADO together, with `address`'s low word landing in ADP.
  put32(p + ecat::kDatagramAdp, d.address);
  put16(p + ecat::kDatagramLength, d.length);
  std::memset(p + ecat::kDatagramHeaderSize, d.fill, d.length);
  put16(p + ecat::kDatagramHeaderSize + d.length, d.workingCounter);
  return padded;
}

}  // namespace orvx::sim
