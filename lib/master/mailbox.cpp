#include "master/mailbox.h"

#include <cstring>
#include <utility>

#include "master/datagram_services.h"
#include "master/master_timing.h"
#include "platform/clock.h"

namespace orvx {
namespace {

constexpr uint16_t kSm0Status = ecat::reg::kSmBase + ecat::sm::kStatus;
constexpr uint16_t kSm1 = ecat::reg::kSmBase + ecat::reg::kSmStride;
constexpr uint16_t kSm1Status = kSm1 + ecat::sm::kStatus;
constexpr uint16_t kSm1Activate = kSm1 + ecat::sm::kActivate;
constexpr uint16_t kSm1PdiControl = kSm1 + ecat::sm::kPdiControl;
constexpr int kActivateShift = 16;  // the activate byte within SyncManagerSetting::flags
constexpr uint32_t kPollPause = 200;
constexpr uint8_t kEoeFrameTypeMask = 0x0F;
constexpr uint8_t kEoeFragment = 0;
// Mailboxes a service start drops at most: more than a slave queues for one exchange.
constexpr int kMaxStaleMailboxes = 8;
// Sends of one mailbox write whose working counter did not come back: always this many (a host
// stall may use up the whole timeout), never more than the maximum.
constexpr int kMinSendAttempts = 3;
constexpr int kMaxSendAttempts = 8;
// Polls of the write mailbox that end the wait for it once its deadline has passed.
constexpr int kPollsPastDeadline = 3;

struct Sm1Status {
  int workingCounter;
  uint8_t status;
  uint8_t activate;
  bool answered() const { return workingCounter > 0; }
  bool full() const { return answered() && (status & ecat::sm::kStatusMailboxFull) != 0; }
};

Sm1Status readSm1Status(MasterContext& context, uint16_t station) {
  uint8_t word[2] = {};
  const int workingCounter = fprd(*context.port, station, kSm1Status, 2, word, timeoutReturn);
  return Sm1Status{workingCounter, word[0], word[1]};
}

// The read mailbox's status as readSm1Status, and in the same frame the write mailbox's status
// byte: a service that finds its read mailbox empty then knows whether it may send at once, one
// round trip less per exchange.
Sm1Status readMailboxStatuses(MasterContext& context, uint16_t slave) {
  uint8_t word[2] = {};
  uint8_t sm0 = 0;
  int sm0WorkingCounter = 0;
  const int workingCounter =
      fprdPair(*context.port, context.slaves[slave].configuredAddress, {kSm1Status, 2, word},
               {kSm0Status, 1, &sm0}, timeoutReturn, sm0WorkingCounter);
  context.mailboxReads[slave].writeEmpty =
      sm0WorkingCounter > 0 && (sm0 & ecat::sm::kStatusMailboxFull) == 0;
  return Sm1Status{workingCounter, word[0], word[1]};
}

// Polls the read mailbox's status until it is full or the deadline passes.
Sm1Status waitReadMailboxFull(MasterContext& context, uint16_t station, uint32_t timeout,
                              const DeadlineTimer& deadline) {
  for (;;) {
    const Sm1Status status = readSm1Status(context, station);
    if (status.full() || timerExpired(deadline)) return status;
    if (timeout > kPollPause) context.clock().sleepFor(kPollPause);
  }
}

// The read of a full mailbox got lost: ask the slave to put the same mailbox out again by
// toggling the repeat request, and wait for its acknowledge (true when it came). Only the repeat
// bit is taken from
// what the slave showed; the rest of the activate register is what the master configured, since
// an enable bit copied from a reply (a forged or stale one) could switch the mailbox off for good.
bool requestRepeat(MasterContext& context, uint16_t slave, uint8_t shownActivate,
                   const DeadlineTimer& deadline) {
  const SlaveRecord& record = context.slaves[slave];
  const auto configured =
      static_cast<uint8_t>(((record.sm[1].flags >> kActivateShift) | ecat::sm::kActivateEnable) &
                           ~ecat::sm::kActivateRepeat);
  const auto repeat =
      static_cast<uint8_t>((shownActivate & ecat::sm::kActivateRepeat) ^ ecat::sm::kActivateRepeat);
  const auto activate = static_cast<uint8_t>(configured | repeat);
  fpwr(*context.port, record.configuredAddress, kSm1Activate, 1, &activate, timeoutReturn);
  const uint8_t wanted = repeat ? ecat::sm::kPdiRepeatAck : 0;
  do {
    uint8_t pdiControl = 0;
    if (fprd(*context.port, record.configuredAddress, kSm1PdiControl, 1, &pdiControl,
             timeoutReturn) > 0 &&
        (pdiControl & ecat::sm::kPdiRepeatAck) == wanted) {
      return true;
    }
  } while (!timerExpired(deadline));
  return false;
}

// A mailbox with the counter of the one read last is that one put out again (after a repeat
// request whose read had in fact arrived): it was read before.
bool readBefore(MasterContext& context, uint16_t slave, const MailboxBuffer& mailbox) {
  MailboxReadState& state = context.mailboxReads[slave];
  const uint8_t counter = mailbox.counter();
  if (counter != 0 && counter == state.lastCounter) return true;
  state.lastCounter = counter;
  return false;
}

// Takes messages the slave sends on its own. Returns true when the mailbox was consumed here.
bool consumeUnsolicited(MasterContext& context, uint16_t slave, MailboxBuffer& mailbox) {
  const uint8_t* bytes = mailbox.bytes;
  switch (mailbox.type()) {
    case ecat::mbx::kTypeError:
      context.errors.pushMailboxError(slave, readLe16(bytes + ecat::mbx::kErrorDetail));
      return true;
    case ecat::mbx::kTypeCoe:
      if ((readLe16(bytes + ecat::coe::kWord) >> ecat::coe::kServiceShift) !=
          ecat::coe::kServiceEmergency) {
        return false;
      }
      context.errors.pushEmergency(
          slave, readLe16(bytes + ecat::coe::kEmergencyCode), bytes[ecat::coe::kEmergencyRegister],
          bytes[ecat::coe::kEmergencyData], readLe16(bytes + ecat::coe::kEmergencyWord1),
          readLe16(bytes + ecat::coe::kEmergencyWord2));
      return true;
    case ecat::mbx::kTypeEoe:
      return (bytes[ecat::mbx::kHeaderSize] & kEoeFrameTypeMask) == kEoeFragment &&
             context.eoeHook != nullptr && context.eoeHook(context, slave, &mailbox) > 0;
    default:
      return false;
  }
}

// A read that got lost and whose mailbox never came again: the slave may count that mailbox as
// read and would put it out again on a later repeat request as if it were new. The next service
// first brings master and slave to one view (see resynchronise).
int endAfterLostRead(MasterContext& context, uint16_t slave, bool readLost, int result) {
  if (readLost) context.mailboxReads[slave].resync = true;
  return result;
}

bool writeMailboxFull(MasterContext& context, uint16_t station) {
  uint8_t status = 0;
  return fprd(*context.port, station, kSm0Status, 1, &status, timeoutReturn) > 0 &&
         (status & ecat::sm::kStatusMailboxFull) != 0;
}

uint32_t microsLeft(Clock& clock, uint64_t end) {
  const uint64_t now = clock.nowMicros();
  return now >= end ? 0 : static_cast<uint32_t>(end - now);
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

// A poll that got no reply tells nothing about the write mailbox: the wait ends at its deadline
// only after a few polls were answered full, or a few more went unanswered past it (a host that
// stalled through the whole timeout must not turn a free mailbox into a failed exchange).
int mailboxEmpty(MasterContext& context, uint16_t slave, uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const uint16_t station = context.slaves[slave].configuredAddress;
  DeadlineTimer deadline(context.clock());
  timerStart(deadline, timeout);
  int answeredFull = 0;
  int pollsPastDeadline = 0;
  for (;;) {
    uint8_t status = 0;
    const int workingCounter = fprd(*context.port, station, kSm0Status, 1, &status, timeoutReturn);
    const bool full = (status & ecat::sm::kStatusMailboxFull) != 0;
    if (workingCounter > 0 && !full) return 1;
    if (workingCounter > 0) ++answeredFull;
    if (timerExpired(deadline) &&
        (answeredFull >= kPollsPastDeadline || ++pollsPastDeadline >= kPollsPastDeadline)) {
      return 0;
    }
    if (full && timeout > kPollPause) context.clock().sleepFor(kPollPause);
  }
}

int mailboxSend(MasterContext& context, uint16_t slave, const MailboxBuffer& mailbox,
                uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveRecord& record = context.slaves[slave];
  if (record.mailboxLength == 0 || record.mailboxLength > kMaxMailboxSize) return 0;
  const bool knownEmpty = std::exchange(context.mailboxReads[slave].writeEmpty, false);
  if (!knownEmpty && !mailboxEmpty(context, slave, timeout)) return 0;
  DeadlineTimer deadline(context.clock(), timeout);
  for (int attempt = 1;; ++attempt) {
    const int workingCounter =
        fpwr(*context.port, record.configuredAddress, record.mailboxWriteOffset,
             record.mailboxLength, mailbox.bytes, timeoutReturn3);
    if (workingCounter > 0) return workingCounter;
    // No working counter came back. A full write mailbox holds this request (a repeat onto it
    // gets no working counter either); an empty one either never got it or its slave has taken
    // it already, which only the mailbox counter lets the slave tell: a repeat with the same
    // counter is ignored by a slave that had it, so without one the request is not sent again.
    if (writeMailboxFull(context, record.configuredAddress)) return 1;
    const bool mayRepeat = mailbox.counter() != 0 && attempt < kMaxSendAttempts;
    if (!mayRepeat || (attempt >= kMinSendAttempts && timerExpired(deadline))) {
      return workingCounter;
    }
  }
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
  bool readLost = false;
  for (;;) {
    const Sm1Status status = waitReadMailboxFull(context, station, timeout, deadline);
    if (!status.full()) {
      const int nothing = status.workingCounter <= 0 ? status.workingCounter : kMailboxEmpty;
      return endAfterLostRead(context, slave, readLost, consumed ? 0 : nothing);
    }
    mailbox.clear();
    const int workingCounter = fprd(*context.port, station, record.mailboxReadOffset,
                                    record.mailboxReadLength, mailbox.bytes, timeoutReturn);
    if (workingCounter <= 0) {
      readLost = true;
      requestRepeat(context, slave, status.activate, deadline);
    } else if (readBefore(context, slave, mailbox)) {
      // Put out again although it had arrived: wait for what comes after it.
    } else if (consumeUnsolicited(context, slave, mailbox)) {
      consumed = true;
      readLost = false;
    } else {
      return workingCounter;
    }
    if (timerExpired(deadline)) return endAfterLostRead(context, slave, readLost, 0);
  }
}

namespace {

// Drops the mailboxes that wait in the read mailbox, until a status read finds it empty; waits
// for an owed reply up to timeoutSafe. False when that did not happen in time (status reads or
// reads got lost): something of an earlier exchange may still wait there.
bool dropWaitingMailboxes(MasterContext& context, uint16_t slave) {
  MailboxReadState& state = context.mailboxReads[slave];
  bool awaitingOwed = std::exchange(state.replyOwed, false);
  DeadlineTimer deadline(context.clock());
  timerStart(deadline, awaitingOwed ? timeoutSafe : timeoutReturn3);
  for (int dropped = 0;;) {
    const Sm1Status status = readMailboxStatuses(context, slave);
    const bool expired = timerExpired(deadline);
    if (status.full()) {
      if (dropped >= kMaxStaleMailboxes) return true;  // a slave that keeps sending
      MailboxBuffer stale;
      if (mailboxReceive(context, slave, stale, 0) > 0) {
        awaitingOwed = false;
        ++dropped;
      }
    } else if (status.answered() && (!awaitingOwed || expired)) {
      return true;
    } else if (status.answered()) {
      context.clock().sleepFor(kPollPause);
    }
    if (expired) break;
  }
  state.replyOwed = awaitingOwed;
  return false;
}

// Asks the slave for the mailbox it counts as read last and drops it, so that the master has
// seen it: a read whose mailbox never came again leaves the slave counting one as read that the
// master never saw, which a later repeat request would bring out as if new.
bool resynchronise(MasterContext& context, uint16_t slave) {
  MailboxReadState& state = context.mailboxReads[slave];
  const uint16_t station = context.slaves[slave].configuredAddress;
  DeadlineTimer deadline(context.clock());
  timerStart(deadline, timeoutSafe);
  do {
    state.resync = false;
    const Sm1Status status = readSm1Status(context, station);
    DeadlineTimer acknowledge(context.clock());
    timerStart(acknowledge, timeoutReturn3);
    if (!status.answered() || !requestRepeat(context, slave, status.activate, acknowledge)) {
      continue;
    }
    MailboxBuffer repeated;
    const int result = mailboxReceive(context, slave, repeated, 0);
    if ((result >= 0 || result == kMailboxEmpty) && !state.resync) return true;
  } while (!timerExpired(deadline));
  state.resync = true;
  return false;
}

}  // namespace

bool mailboxDiscardStale(MasterContext& context, uint16_t slave) {
  if (!isSlaveNumber(slave) || !hasMailbox(context.slaves[slave])) return true;
  const MailboxReadState& state = context.mailboxReads[slave];
  if (!dropWaitingMailboxes(context, slave)) return false;
  if (state.resync && !(resynchronise(context, slave) && dropWaitingMailboxes(context, slave))) {
    return false;
  }
  return !state.resync;
}

int mailboxReceiveMatching(MasterContext& context, uint16_t slave, MailboxBuffer& reply,
                           uint32_t timeout, MailboxMatch matches, const void* exchange,
                           MailboxBuffer& dropped) {
  dropped.clear();
  const uint64_t end = context.clock().nowMicros() + timeout;
  for (;;) {
    const int result = mailboxReceive(context, slave, reply, microsLeft(context.clock(), end));
    if (result > 0 && matches(reply, exchange)) return result;
    if (result > 0) std::memcpy(dropped.bytes, reply.bytes, sizeof reply.bytes);
    if (result <= 0 || microsLeft(context.clock(), end) == 0) {
      mailboxReplyOwed(context, slave);
      return result > 0 ? 0 : result;
    }
  }
}

void mailboxReplyOwed(MasterContext& context, uint16_t slave) {
  if (isSlaveNumber(slave)) context.mailboxReads[slave].replyOwed = true;
}

}  // namespace orvx
