#include "master/foe.h"

#include <algorithm>
#include <cstring>

#include "master/mailbox.h"
#include "master/master_timing.h"
#include "platform/clock.h"

namespace orvx {
namespace {

using namespace ecat::foe;

// What an FoE mailbox carries besides its payload: opcode, reserved byte, the 32-bit word.
constexpr int kFoeOverhead = static_cast<int>(kData - ecat::mbx::kHeaderSize);
// A packet fills the write mailbox less its header and the FoE fields.
constexpr int kPacketOverhead = static_cast<int>(kData);
constexpr uint32_t kBusyPause = 1000;

struct FoeTransfer {
  FoeTransfer(MasterContext& owner, uint16_t target, const void* file, int size)
      : context(owner),
        slave(target),
        data(static_cast<const uint8_t*>(file)),
        remaining(size),
        packetSize(owner.slaves[target].mailboxLength - kPacketOverhead),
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
    request.begin(static_cast<uint16_t>(kFoeOverhead + length), ecat::mbx::kTypeFoe,
                  nextMailboxCounter(context.slaves[slave]));
    request.bytes[kOpcode] = opcode;
    writeLe32(request.bytes + kWord, word);
    if (length > 0) std::memcpy(request.bytes + kData, payload, length);
  }

  // Builds the next data packet after an acknowledge; false when the file is complete.
  bool nextPacket() {
    const int piece = std::min(remaining, packetSize);
    if (piece == 0 && !finalEmptyPending) return false;
    // A file that ends exactly on a packet boundary is closed by an empty packet.
    finalEmptyPending = piece == remaining && piece == packetSize;
    begin(kDataPacket, ++packetNumber, data, piece);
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
  if (!hasMailbox(record) || record.mailboxLength <= kPacketOverhead || size < 0 ||
      (size > 0 && data == nullptr)) {
    return 0;
  }
  if (!mailboxDiscardStale(context, slave)) return 0;
  FoeTransfer t(context, slave, data, size);
  const char* name = fileName ? fileName : "";
  t.begin(kWriteRequest, password, name,
          static_cast<int>(std::min<size_t>(std::strlen(name), t.packetSize)));
  const uint32_t busyBudget = busyTimeout != 0 ? busyTimeout : timeout;
  DeadlineTimer busySince(context.clock());
  timerStart(busySince, busyBudget);
  for (;;) {
    int workingCounter = mailboxSend(context, slave, t.request, timeoutSafe);
    if (workingCounter > 0) workingCounter = mailboxReceive(context, slave, t.reply, timeout);
    if (workingCounter <= 0) {
      mailboxReplyOwed(context, slave);
      return workingCounter;
    }
    if (t.reply.type() != ecat::mbx::kTypeFoe) return kFoeUnexpectedReply;
    switch (t.reply.bytes[kOpcode]) {
      case kAck:
        if (readLe32(t.reply.bytes + kWord) != t.packetNumber) return kFoeWrongPacket;
        if (context.foeHook) {
          context.foeHook(context, slave, static_cast<int>(t.packetNumber), t.remaining);
        }
        if (!t.nextPacket()) return workingCounter;
        timerStart(busySince, busyBudget);
        break;
      case kError:
        return readLe32(t.reply.bytes + kWord) == kErrorNotFound ? kFoeFileNotFound
                                                                 : kFoeSlaveError;
      case kBusy:
        // The slave keeps the packet pending: offer the same one again, within the timeout.
        if (timerExpired(busySince)) return kFoeStillBusy;
        t.request.setCounter(ecat::mbx::kTypeFoe, nextMailboxCounter(record));
        context.clock().sleepFor(kBusyPause);
        break;
      default:
        return kFoeUnexpectedReply;
    }
  }
}

}  // namespace orvx
