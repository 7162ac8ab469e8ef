/*
 * Decides whether a received frame is the reply to a sent frame: the same source MAC apart from
 * the adapter marker, the same EtherCAT header word, and, datagram by datagram, the same headers
 * carrying the expected index, up to the last datagram.
 */
#include "master/reply_match.h"

#include "master/byte_order.h"
#include "master/ethercat_protocol.h"

namespace orvx {
namespace {

constexpr size_t kSourceMacAt = 6;
constexpr size_t kSourceWordAt = 8;  // the adapter marker
constexpr size_t kEcatHeaderAt = ecat::kEthernetHeaderSize;
constexpr size_t kFirstDatagramAt = kEcatHeaderAt + ecat::kEcatHeaderSize;
constexpr size_t kDatagramOverhead = ecat::kDatagramHeaderSize + ecat::kWorkingCounterSize;

// kSourceMacLocalBit is ORed into byte 6 on both sides, so a difference in that bit alone still
// matches; bytes 8 and 9 are skipped.
bool sameSource(const uint8_t* request, const uint8_t* reply) {
  for (size_t i = kSourceMacAt; i < kSourceMacAt + 6; ++i) {
    if (i == kSourceWordAt || i == kSourceWordAt + 1) continue;
    const uint8_t ignored = i == kSourceMacAt ? ecat::kSourceMacLocalBit : 0;
    if ((request[i] | ignored) != (reply[i] | ignored)) return false;
  }
  return true;
}

// Slaves leave the station address of configured-address and the logical address of logical
// commands as they are; auto-increment and broadcast addresses they count up.
bool keepsAddressPosition(uint8_t command) {
  switch (command) {
    case ecat::kFprd:
    case ecat::kFpwr:
    case ecat::kFprw:
    case ecat::kFrmw:
    case ecat::kLrd:
    case ecat::kLwr:
    case ecat::kLrw:
      return true;
    default:
      return false;
  }
}

bool sameDatagramHeader(const uint8_t* sent, const uint8_t* got, uint8_t index) {
  // Only the length and more bits of the length word must agree; its other bits may differ.
  const uint16_t lengthBits = ecat::kDatagramLengthMask | ecat::kDatagramMore;
  return got[ecat::kDatagramCommand] == sent[ecat::kDatagramCommand] &&
         got[ecat::kDatagramIndex] == index &&
         readLe16(got + ecat::kDatagramAdo) == readLe16(sent + ecat::kDatagramAdo) &&
         (readLe16(got + ecat::kDatagramLength) & lengthBits) ==
             (readLe16(sent + ecat::kDatagramLength) & lengthBits) &&
         (!keepsAddressPosition(sent[ecat::kDatagramCommand]) ||
          readLe16(got + ecat::kDatagramAdp) == readLe16(sent + ecat::kDatagramAdp));
}

}  // namespace

bool isReplyTo(const uint8_t* request, size_t requestLength, uint8_t index, const uint8_t* reply,
               size_t replyLength) {
  // The reply is read at the request's offsets, so it must be at least as long; any longer part is
  // padding.
  if (requestLength < kFirstDatagramAt + kDatagramOverhead || replyLength < requestLength) {
    return false;
  }
  if (!sameSource(request, reply) ||
      readLe16(reply + kEcatHeaderAt) != readLe16(request + kEcatHeaderAt)) {
    return false;
  }
  size_t at = kFirstDatagramAt;
  for (;;) {
    if (at + kDatagramOverhead > requestLength) return false;
    const uint8_t* sent = request + at;
    // Every datagram of the reply must carry `index`, not just the first.
    if (!sameDatagramHeader(sent, reply + at, index)) return false;
    const uint16_t lengthWord = readLe16(sent + ecat::kDatagramLength);
    // For example, a datagram with 4 data bytes moves `at` on by the header and counter sizes plus
    // 4.
    at += kDatagramOverhead + (lengthWord & ecat::kDatagramLengthMask);
    // The last datagram, the one without the more bit, must end inside the request.
    if ((lengthWord & ecat::kDatagramMore) == 0) return at <= requestLength;
  }
}

}  // namespace orvx
