// Where the datagrams of an EtherCAT frame lie, checked once when the frame enters the segment.
// A frame's structure does not change on its way through the slaves (only data, ADP, IRQ and
// working counters do), so every ESC can work from the same layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvx::sim {

enum class FrameKind : uint8_t {
  kForeign,    // not EtherType 0x88A4: subject to the DL control forwarding rule
  kOtherType,  // EtherCAT header type other than datagrams: passed on unprocessed
  kDatagrams,  // well-formed datagram frame
  kMalformed,  // lengths run past the frame: a real ESC marks it invalid, so it is lost
};

// A frame of at most 1514 bytes holds at most 124 datagrams of 12 bytes.
inline constexpr size_t kMaxDatagrams = 128;

struct FrameLayout {
  FrameKind kind = FrameKind::kMalformed;
  uint16_t count = 0;
  std::array<uint16_t, kMaxDatagrams> offset{};  // from the frame start to the datagram header
  std::array<uint16_t, kMaxDatagrams> length{};  // data bytes
};

// Classifies `frame` and, for datagram frames, records every datagram. The EtherCAT header's
// 12-bit length bounds the datagrams; each must fit inside it, and it inside the frame.
void parseFrame(const uint8_t* frame, size_t length, FrameLayout& layout);

}  // namespace orvx::sim
