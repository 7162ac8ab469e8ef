// Whether a received frame is the reply to a frame we sent. Slaves change a datagram's data,
// working counter, interrupt word, the auto-increment or broadcast address (they count it up),
// the circulating bit, and the locally administered bit of the source MAC; everything else
// comes back as it left. A frame that differs elsewhere is another station's, or the reply of
// an exchange that already gave up, and must not be taken for ours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvx {

// True when `reply` (`replyLength` bytes, Ethernet header first) carries the datagrams of
// `request` (`requestLength` bytes as sent) with `index` in each, the same commands, lengths
// and unchanged address parts, and our source MAC (the second 16-bit word, which marks the
// adapter that sent it, is not compared). The reply may be longer (padding) but not shorter.
bool isReplyTo(const uint8_t* request, size_t requestLength, uint8_t index, const uint8_t* reply,
               size_t replyLength);

}  // namespace orvx
