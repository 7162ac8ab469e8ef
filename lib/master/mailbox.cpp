#include "master/mailbox.h"

#include "master/datagram_services.h"
#include "master/master_timing.h"
#include "platform/clock.h"

namespace orvx {
namespace {

constexpr uint16_t kSm0Status = ecat::reg::kSmBase + ecat::sm::kStatus;
constexpr uint16_t kSm1Status = ecat::reg::kSmBase + ecat::reg::kSmStride + ecat::sm::kStatus;
constexpr uint16_t kSm1PdiControl =
    ecat::reg::kSmBase + ecat::reg::kSmStride + ecat::sm::kPdiControl;
constexpr uint16_t kRepeatRequest = uint16_t{ecat::sm::kActivateRepeat} << 8;
constexpr uint32_t kPollPause = 200;
constexpr uint8_t kEoeFragment = 0;

struct Sm1Status {
  int workingCounter;
  uint16_t word;  // status byte and activate byte
  bool full() const { return workingCounter > 0 && (word & ecat::sm::kStatusMailboxFull) != 0; }
};

// Polls the read mailbox's status until it is full or the deadline passes.
Sm1Status waitReadMailboxFull(MasterContext& context, uint16_t station, uint32_t timeout,
                              const DeadlineTimer& deadline) {
  Sm1Status status{};
  for (;;) {
    uint8_t word[2] = {};
    status.workingCounter = fprd(*context.port, station, kSm1Status, 2, word, timeoutReturn);
    status.word = readLe16(word);
    if (status.full() || timerExpired(deadline)) return status;
    if (timeout > kPollPause) context.clock().sleepFor(kPollPause);
  }
}

// The read of a full mailbox got lost: ask the slave to put the same mailbox out again by
// toggling the repeat request, and wait for its acknowledge.
void requestRepeat(MasterContext& context, uint16_t station, uint16_t statusWord,
                   const DeadlineTimer& deadline) {
  const uint16_t toggled = statusWord ^ kRepeatRequest;
  uint8_t word[2];
  writeLe16(word, toggled);
  fpwr(*context.port, station, kSm1Status, 2, word, timeoutReturn);
  const uint8_t wanted = (toggled & kRepeatRequest) ? ecat::sm::kPdiRepeatAck : 0;
  do {
    uint8_t pdiControl = 0;
    if (fprd(*context.port, station, kSm1PdiControl, 1, &pdiControl, timeoutReturn) > 0 &&
        (pdiControl & ecat::sm::kPdiRepeatAck) == wanted) {
      return;
    }
  } while (!timerExpired(deadline));
}

// Takes messages the slave sends on its own. Returns true when the mailbox was consumed here.
bool consumeUnsolicited(MasterContext& context, uint16_t slave, MailboxBuffer& mailbox) {
  const uint8_t* bytes = mailbox.bytes;
  switch (mailbox.type()) {
    case ecat::mbx::kTypeError:
      context.errors.pushMailboxError(slave, readLe16(bytes + 8));
      return true;
    case ecat::mbx::kTypeCoe:
      if ((readLe16(bytes + 6) >> 12) != ecat::coe::kServiceEmergency) return false;
      context.errors.pushEmergency(slave, readLe16(bytes + 8), bytes[10], bytes[11],
                                   readLe16(bytes + 12), readLe16(bytes + 14));
      return true;
    case ecat::mbx::kTypeEoe:
      return (bytes[6] & 0x0F) == kEoeFragment && context.eoeHook != nullptr &&
             context.eoeHook(context, slave, &mailbox) > 0;
    default:
      return false;
  }
}

}  // namespace

uint8_t nextMailboxCounter(SlaveRecord& slave) {
  uint8_t counter = static_cast<uint8_t>(slave.mailboxCounter + 1);
  if (counter > 7 || counter == 0) counter = 1;
  slave.mailboxCounter = counter;
  return counter;
}

bool hasMailbox(const SlaveRecord& slave) {
  return slave.mailboxLength > 0 && slave.mailboxLength <= kMaxMailboxSize &&
         slave.mailboxReadLength > 0 && slave.mailboxReadLength <= kMaxMailboxSize;
}

int mailboxEmpty(MasterContext& context, uint16_t slave, uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const uint16_t station = context.slaves[slave].configuredAddress;
  DeadlineTimer deadline(context.clock());
  timerStart(deadline, timeout);
  do {
    uint8_t status = 0;
    const int workingCounter = fprd(*context.port, station, kSm0Status, 1, &status, timeoutReturn);
    if (workingCounter > 0 && (status & ecat::sm::kStatusMailboxFull) == 0) return 1;
    if ((status & ecat::sm::kStatusMailboxFull) && timeout > kPollPause) {
      context.clock().sleepFor(kPollPause);
    }
  } while (!timerExpired(deadline));
  return 0;
}

int mailboxSend(MasterContext& context, uint16_t slave, const MailboxBuffer& mailbox,
                uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveRecord& record = context.slaves[slave];
  if (record.mailboxLength == 0 || record.mailboxLength > kMaxMailboxSize) return 0;
  if (!mailboxEmpty(context, slave, timeout)) return 0;
  return fpwr(*context.port, record.configuredAddress, record.mailboxWriteOffset,
              record.mailboxLength, mailbox.bytes, timeoutReturn3);
}

int mailboxReceive(MasterContext& context, uint16_t slave, MailboxBuffer& mailbox,
                   uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveRecord& record = context.slaves[slave];
  if (record.mailboxReadLength == 0 || record.mailboxReadLength > kMaxMailboxSize) return 0;
  const uint16_t station = record.configuredAddress;
  DeadlineTimer deadline(context.clock());
  timerStart(deadline, timeout);
  bool consumed = false;
  for (;;) {
    const Sm1Status status = waitReadMailboxFull(context, station, timeout, deadline);
    if (!status.full()) {
      if (consumed) return 0;
      return status.workingCounter <= 0 ? status.workingCounter : kMailboxEmpty;
    }
    mailbox.clear();
    const int workingCounter = fprd(*context.port, station, record.mailboxReadOffset,
                                    record.mailboxReadLength, mailbox.bytes, timeoutReturn);
    if (workingCounter <= 0) {
      requestRepeat(context, station, status.word, deadline);
    } else if (consumeUnsolicited(context, slave, mailbox)) {
      consumed = true;
    } else {
      return workingCounter;
    }
    if (timerExpired(deadline)) return 0;
  }
}

}  // namespace orvx
