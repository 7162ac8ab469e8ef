#include "master/foe.h"

#include <algorithm>
#include <cstring>

#include "master/mailbox.h"
#include "master/master_timing.h"
#include "platform/clock.h"

namespace orvx {
namespace {

constexpr uint8_t kWriteRequest = 2;
constexpr uint8_t kData = 3;
constexpr uint8_t kAck = 4;
constexpr uint8_t kError = 5;
constexpr uint8_t kBusy = 6;
constexpr uint32_t kNotFound = 0x8001;
constexpr size_t kOpcodeAt = 6;
constexpr size_t kPacketAt = 8;
constexpr size_t kPayloadAt = 12;
constexpr uint32_t kBusyPause = 1000;

struct FoeTransfer {
  FoeTransfer(MasterContext& owner, uint16_t target, const void* file, int size)
      : context(owner),
        slave(target),
        data(static_cast<const uint8_t*>(file)),
        remaining(size),
        packetSize(owner.slaves[target].mailboxLength - 12),
        // An empty file, like one that ends on a packet boundary, is closed by an empty data
        // packet; without it the slave never learns that the file is complete.
        finalEmptyPending(size == 0) {}

  MasterContext& context;
  uint16_t slave;
  const uint8_t* data;
  int remaining;
  int packetSize;
  uint32_t packetNumber = 0;
  bool finalEmptyPending;
  MailboxBuffer request{};
  MailboxBuffer reply{};

  void begin(uint8_t opcode, uint32_t word, const void* payload, int length) {
    request.begin(static_cast<uint16_t>(6 + length), ecat::mbx::kTypeFoe,
                  nextMailboxCounter(context.slaves[slave]));
    request.bytes[kOpcodeAt] = opcode;
    writeLe32(request.bytes + kPacketAt, word);
    if (length > 0) std::memcpy(request.bytes + kPayloadAt, payload, length);
  }

  // Builds the next data packet after an acknowledge; false when the file is complete.
  bool nextPacket() {
    const int piece = std::min(remaining, packetSize);
    if (piece == 0 && !finalEmptyPending) return false;
    // A file that ends exactly on a packet boundary is closed by an empty packet.
    finalEmptyPending = piece == remaining && piece == packetSize;
    begin(kData, ++packetNumber, data, piece);
    data += piece;
    remaining -= piece;
    return true;
  }
};

}  // namespace

int foeWrite(MasterContext& context, uint16_t slave, const char* fileName, uint32_t password,
             int size, const void* data, uint32_t timeout, uint32_t busyTimeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  SlaveRecord& record = context.slaves[slave];
  if (!hasMailbox(record) || record.mailboxLength <= 12 || size < 0 ||
      (size > 0 && data == nullptr)) {
    return 0;
  }
  MailboxBuffer stale;
  mailboxReceive(context, slave, stale, 0);
  FoeTransfer t(context, slave, data, size);
  const char* name = fileName ? fileName : "";
  t.begin(kWriteRequest, password, name,
          static_cast<int>(std::min<size_t>(std::strlen(name), t.packetSize)));
  const uint32_t busyBudget = busyTimeout != 0 ? busyTimeout : timeout;
  DeadlineTimer busySince(context.clock());
  timerStart(busySince, busyBudget);
  for (;;) {
    int workingCounter = mailboxSend(context, slave, t.request, timeoutSafe);
    if (workingCounter <= 0) return workingCounter;
    workingCounter = mailboxReceive(context, slave, t.reply, timeout);
    if (workingCounter <= 0) return workingCounter;
    if (t.reply.type() != ecat::mbx::kTypeFoe) return kFoeUnexpectedReply;
    switch (t.reply.bytes[kOpcodeAt]) {
      case kAck:
        if (readLe32(t.reply.bytes + kPacketAt) != t.packetNumber) return kFoeWrongPacket;
        if (context.foeHook) {
          context.foeHook(context, slave, static_cast<int>(t.packetNumber), t.remaining);
        }
        if (!t.nextPacket()) return workingCounter;
        timerStart(busySince, busyBudget);
        break;
      case kError:
        return readLe32(t.reply.bytes + kPacketAt) == kNotFound ? kFoeFileNotFound : kFoeSlaveError;
      case kBusy:
        // The slave keeps the packet pending: offer the same one again, within the timeout.
        if (timerExpired(busySince)) return kFoeStillBusy;
        t.request.bytes[5] =
            static_cast<uint8_t>(ecat::mbx::kTypeFoe | nextMailboxCounter(record) << 4);
        context.clock().sleepFor(kBusyPause);
        break;
      default:
        return kFoeUnexpectedReply;
    }
  }
}

}  // namespace orvx
