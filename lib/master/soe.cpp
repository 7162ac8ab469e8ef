/*
 * Reads one SoE element set of an IDN through the slave's mailbox. It clears stale mailbox
 * content, sends one read request naming the drive, element flags and IDN, then gathers response
 * fragments into the caller's buffer until one arrives without the incomplete flag. An error reply
 * pushes an SoeError carrying the code from its last two bytes, and a reply that does not match
 * the request pushes a PacketError. A value longer than the buffer is cut, but the loop still
 * reads every fragment to the last one.
 */
#include "master/soe.h"

#include <algorithm>
#include <cstring>

#include "master/error_ring.h"
#include "master/mailbox.h"
#include "master/master_timing.h"

namespace orvx {
namespace {

using namespace ecat::soe;

// What an SoE mailbox carries before its data: header, element flags, IDN.
constexpr int kSoeOverhead = static_cast<int>(kData - ecat::mbx::kHeaderSize);
// An error reply carries its error code in the last two bytes of its data.
constexpr int kErrorCodeSize = 2;
// A value arrives in fragments of at least one byte; no IDN needs more than this many.
constexpr int kMaxFragments = 4096;

}  // namespace

int soeRead(MasterContext& context, uint16_t slave, uint8_t drive, uint8_t elementFlags,
            uint16_t idn, int& size, void* buffer, uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  SlaveRecord& record = context.slaves[slave];
  // A negative size is refused; size 0 is accepted and delivers no bytes.
  if (!hasMailbox(record) || buffer == nullptr || size < 0) return 0;
  MailboxBuffer request;
  MailboxBuffer reply;
  if (!mailboxDiscardStale(context, slave)) {
    context.errors.pushPacketError(slave, idn, 0, kPacketNoSoeReply);
    return 0;
  }
  request.begin(kSoeOverhead, ecat::mbx::kTypeSoe, nextMailboxCounter(record));
  request.bytes[kHeader] = static_cast<uint8_t>(kReadRequest | (drive & kDriveMask) << kDriveShift);
  request.bytes[kElements] = elementFlags;
  writeLe16(request.bytes + kIdn, idn);
  // The send uses timeoutSafe, while the caller's timeout applies to each fragment receive in the
  // loop.
  int workingCounter = mailboxSend(context, slave, request, timeoutSafe);
  if (workingCounter <= 0) {
    mailboxReplyOwed(context, slave);
    return workingCounter;
  }
  auto* destination = static_cast<uint8_t*>(buffer);
  int total = 0;
  for (int fragment = 0; fragment < kMaxFragments; ++fragment) {
    workingCounter = mailboxReceive(context, slave, reply, timeout);
    if (workingCounter <= 0) {
      mailboxReplyOwed(context, slave);
      context.errors.pushPacketError(slave, idn, 0, kPacketNoSoeReply);
      return workingCounter;
    }
    const uint8_t header = reply.bytes[kHeader];
    // Counts the bytes after the mailbox header, capped at the mailbox size so a large length
    // field cannot run past the reply buffer.
    const int dataLength = std::min<int>(reply.length(), kMaxMailboxSize - ecat::mbx::kHeaderSize);
    const bool isResponse =
        reply.type() == ecat::mbx::kTypeSoe && (header & kOpcodeMask) == kReadResponse;
    // The error check comes before the drive and element checks, so an error reply is reported as
    // an SoE error even if those fields differ.
    if (isResponse && (header & kErrorBit) && dataLength >= kErrorCodeSize) {
      context.errors.pushSoeError(
          slave, idn, readLe16(reply.bytes + ecat::mbx::kHeaderSize + dataLength - kErrorCodeSize));
      return 0;
    }
    if (!isResponse || ((header >> kDriveShift) & kDriveMask) != (drive & kDriveMask) ||
        reply.bytes[kElements] != elementFlags) {
      context.errors.pushPacketError(slave, idn, 0, kPacketWrongReply);
      return 0;
    }
    // The clamp turns a negative count from a short reply, or a full buffer, into 0. For example,
    // with size 10, a fragment with 8 value bytes copies 8, the next copies min(8, 2) = 2, and
    // later ones copy 0.
    const int copied = std::clamp(std::min(dataLength - kSoeOverhead, size - total), 0, size);
    std::memcpy(destination + total, reply.bytes + kData, copied);
    total += copied;
    if ((header & kIncomplete) == 0) {
      size = total;
      return workingCounter;
    }
  }
  // A run of kMaxFragments fragments that are all marked incomplete is treated as a wrong reply.
  context.errors.pushPacketError(slave, idn, 0, kPacketWrongReply);
  return 0;
}

}  // namespace orvx
