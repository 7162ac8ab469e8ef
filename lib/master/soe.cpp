#include "master/soe.h"

#include <algorithm>
#include <cstring>

#include "master/error_ring.h"
#include "master/mailbox.h"
#include "master/master_timing.h"

namespace orvx {
namespace {

constexpr size_t kHeaderAt = 6;
constexpr size_t kElementsAt = 7;
constexpr size_t kIdnAt = 8;
constexpr size_t kDataAt = 10;
constexpr uint8_t kReadRequest = 1;
constexpr uint8_t kReadResponse = 2;
constexpr uint8_t kOpcodeMask = 0x07;
constexpr uint8_t kIncomplete = 0x08;
constexpr uint8_t kErrorBit = 0x10;
// A value arrives in fragments of at least one byte; no IDN needs more than this many.
constexpr int kMaxFragments = 4096;

}  // namespace

int soeRead(MasterContext& context, uint16_t slave, uint8_t drive, uint8_t elementFlags,
            uint16_t idn, int& size, void* buffer, uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  SlaveRecord& record = context.slaves[slave];
  if (!hasMailbox(record) || buffer == nullptr || size < 0) return 0;
  MailboxBuffer request;
  MailboxBuffer reply;
  mailboxReceive(context, slave, reply, 0);
  request.begin(4, ecat::mbx::kTypeSoe, nextMailboxCounter(record));
  request.bytes[kHeaderAt] = static_cast<uint8_t>(kReadRequest | (drive & 0x07) << 5);
  request.bytes[kElementsAt] = elementFlags;
  writeLe16(request.bytes + kIdnAt, idn);
  int workingCounter = mailboxSend(context, slave, request, timeoutSafe);
  if (workingCounter <= 0) return workingCounter;
  auto* destination = static_cast<uint8_t*>(buffer);
  int total = 0;
  for (int fragment = 0; fragment < kMaxFragments; ++fragment) {
    workingCounter = mailboxReceive(context, slave, reply, timeout);
    if (workingCounter <= 0) {
      context.errors.pushPacketError(slave, idn, 0, kPacketNoSoeReply);
      return workingCounter;
    }
    const uint8_t header = reply.bytes[kHeaderAt];
    const int dataLength = std::min<int>(reply.length(), kMaxMailboxSize - kHeaderAt);
    const bool isResponse =
        reply.type() == ecat::mbx::kTypeSoe && (header & kOpcodeMask) == kReadResponse;
    if (isResponse && (header & kErrorBit) && dataLength >= 2) {
      context.errors.pushSoeError(slave, idn, readLe16(reply.bytes + kHeaderAt + dataLength - 2));
      return 0;
    }
    if (!isResponse || (header >> 5) != (drive & 0x07) ||
        reply.bytes[kElementsAt] != elementFlags) {
      context.errors.pushPacketError(slave, idn, 0, kPacketWrongReply);
      return 0;
    }
    const int copied = std::clamp(std::min(dataLength - 4, size - total), 0, size);
    std::memcpy(destination + total, reply.bytes + kDataAt, copied);
    total += copied;
    if ((header & kIncomplete) == 0) {
      size = total;
      return workingCounter;
    }
  }
  context.errors.pushPacketError(slave, idn, 0, kPacketWrongReply);
  return 0;
}

}  // namespace orvx
