/*
 * Runs the slave side of the mailbox handshake from the ESC's access hook. admitRead and
 * admitWrite call begin, which counts down a delayed take and runs service; readDone and writeDone
 * update the full flags and also end in service. service takes a complete request into dispatch,
 * collects unsolicited messages and fills an empty read mailbox. Replies pass from the servers
 * through enqueue (which adds the header) into outgoing_, then one at a time into placed_ and the
 * read mailbox, and into lastRead_ once read, so that a repeat request can put the last one back.
 */
#include "sim/mailbox.h"

#include <utility>

#include "master/ethercat_protocol.h"
#include "sim/bytes.h"

namespace orvx::sim {
namespace {

using namespace ecat;

constexpr uint16_t kErrorService = 0x0001;
constexpr uint8_t kChannelMask = 0x3F;
constexpr uint8_t kFoeAcknowledge = 4;
constexpr uint8_t kCoeSdoResponse = 3;

uint16_t alState(const Esc& esc) {
  return esc.read16(reg::kAlStatus) & al::kStateMask;
}

// A well-formed mailbox of the "other" protocol: an FoE acknowledge in place of anything but
// FoE, a CoE SDO upload response (0x1000:00) in place of FoE.
MailboxMessage otherKind(uint8_t type) {
  if (type != mbx::kTypeFoe) return {mbx::kTypeFoe, {kFoeAcknowledge, 0, 0, 0, 0, 0}};
  // The index 0x1000 goes in low byte first (0x00, 0x10), then subindex 0 and four zero data
  // bytes.
  return {mbx::kTypeCoe, {0x00, kCoeSdoResponse << 4, 0x43, 0x00, 0x10, 0x00, 0, 0, 0, 0}};
}

}  // namespace

// Four data bytes: the service word, then the detail, each stored by put16.
MailboxMessage mailboxError(uint16_t detail) {
  MailboxMessage message{mbx::kTypeError, std::vector<uint8_t>(4)};
  put16(&message.data[0], kErrorService);
  put16(&message.data[2], detail);
  return message;
}

// Any other state, INIT and BOOT among them, makes dispatch answer with an unsupported-protocol
// error unless a server overrides this.
bool MailboxServer::servesIn(uint16_t state) const {
  return state == al::kPreOp || state == al::kSafeOp || state == al::kOp;
}

// Keeps at most one server per type: a new server of a type already present takes the old one's
// place in servers_, and the old one is destroyed.
void Mailbox::addServer(std::unique_ptr<MailboxServer> server) {
  for (auto& s : servers_) {
    if (s->type() == server->type()) {
      s = std::move(server);
      return;
    }
  }
  servers_.push_back(std::move(server));
}

MailboxServer* Mailbox::server(uint8_t type) const {
  for (const auto& s : servers_) {
    if (s->type() == type) return s.get();
  }
  return nullptr;
}

// Types without a protocol bit, anything but EoE, CoE, FoE and SoE, add nothing.
uint16_t Mailbox::protocols() const {
  uint16_t bits = 0;
  for (const auto& s : servers_) {
    switch (s->type()) {
      case mbx::kTypeEoe:
        bits |= mbx::kProtocolEoe;
        break;
      case mbx::kTypeCoe:
        bits |= mbx::kProtocolCoe;
        break;
      case mbx::kTypeFoe:
        bits |= mbx::kProtocolFoe;
        break;
      case mbx::kTypeSoe:
        bits |= mbx::kProtocolSoe;
        break;
      default:
        break;
    }
  }
  return bits;
}

// Queues first, so the message waits behind replies already queued; service then places it at once
// if the read mailbox is empty.
void Mailbox::post(Esc& esc, MailboxMessage message) {
  enqueue(std::move(message));
  service(esc);
}

// The order matters: refresh drops stale state before any full flag is read, and the INIT check
// may clear everything. A request is taken only when the write mailbox is full, no take delay is
// running and the sync manager is ready. Unsolicited messages queue behind the replies to that
// request.
void Mailbox::service(Esc& esc) {
  refresh(esc);
  if (inInit(esc)) return;
  if (sync_.full(esc, sync_.writeArea()) && takeCountdown_ == 0 && sync_.ready()) {
    takeRequest(esc);
  }
  std::vector<MailboxMessage> own;
  for (const auto& s : servers_) s->unsolicited(own);
  for (MailboxMessage& m : own) enqueue(std::move(m));
  placeNext(esc);
}

// Every wire access is a poll that brings a delayed take closer.
void Mailbox::begin(Esc& esc) {
  // Stops at 0. Example: take delay 2, so writeDone sets 2; the next access brings it to 1, and
  // the one after brings it to 0, where service takes the request.
  if (takeCountdown_ > 0) --takeCountdown_;
  service(esc);
}

// A sync manager that the master reconfigures starts afresh: what its buffer held is gone.
void Mailbox::refresh(Esc& esc) {
  const MailboxArea oldWrite = sync_.writeArea();
  const MailboxArea oldRead = sync_.readArea();
  if (!sync_.refresh(esc)) return;
  // With a new write area, the first request there can't be dropped as a repeat of an old counter.
  if (!(oldWrite == sync_.writeArea())) {
    takeCountdown_ = 0;
    lastRequestCounter_ = 0;
  }
  // Queued replies in outgoing_ survive a new read area; only the placed one and the repeat copy
  // go.
  if (!(oldRead == sync_.readArea())) {
    placed_.clear();
    lastRead_.clear();
  }
}

// The mailbox is not served in INIT; entering INIT ends everything in progress.
bool Mailbox::inInit(Esc& esc) {
  const uint16_t state = alState(esc);
  // AL state 0 counts as INIT. initSeen_ makes the reset run once, on the step that enters INIT,
  // not on every step spent in it.
  const bool init = state == al::kInit || state == 0;
  if (init && !initSeen_) resetAll(esc);
  initSeen_ = init;
  return init;
}

void Mailbox::resetAll(Esc& esc) {
  outgoing_.clear();
  placed_.clear();
  lastRead_.clear();
  takeCountdown_ = 0;
  lastRequestCounter_ = 0;
  if (sync_.writeArea().valid) sync_.setFull(esc, sync_.writeArea(), false);
  if (sync_.readArea().valid) sync_.setFull(esc, sync_.readArea(), false);
  for (const auto& s : servers_) s->reset();
}

void Mailbox::takeRequest(Esc& esc) {
  // Capacities leave out the 6-byte header: a 128-byte write area gives requestCapacity 122.
  const std::vector<uint8_t> request = sync_.take(esc);
  MailboxContext context;
  context.alState = alState(esc);
  context.requestCapacity = sync_.writeArea().length - mbx::kHeaderSize;
  context.replyCapacity = sync_.readArea().length - mbx::kHeaderSize;
  context.nowNs = esc.now();
  dispatch(context, request);
  // Every server gets afterRequest, not only the one that served, even when dispatch answered with
  // an error or stayed silent.
  for (const auto& s : servers_) s->afterRequest(esc);
}

// Header bytes 0-1 hold the data length, byte 4 channel/priority, byte 5 type and counter. A
// silent mailbox drops requests before the counter is recorded.
void Mailbox::dispatch(const MailboxContext& context, const std::vector<uint8_t>& request) {
  if (faults_.silent) return;
  const uint16_t length = get16(&request[0]);
  const uint8_t type = request[5] & 0x0F;
  const uint8_t counter = (request[5] >> 4) & 0x07;
  if (length > context.requestCapacity) return enqueue(mailboxError(mbx_error::kInvalidSize));
  // A master repeats a write whose working counter it lost with the same counter; the standard
  // has the slave ignore it (counter 0 opts out of the check).
  if (counter != 0 && counter == lastRequestCounter_) return;
  // Recorded before the channel and type checks, so a repeated request that earned an error is
  // ignored as well.
  lastRequestCounter_ = counter;
  if ((request[4] & kChannelMask) != 0) return enqueue(mailboxError(mbx_error::kInvalidChannel));
  MailboxServer* target = server(type);
  if (!target || !target->servesIn(context.alState)) {
    return enqueue(mailboxError(mbx_error::kUnsupportedProtocol));
  }
  std::vector<MailboxMessage> replies;
  // `length` was checked against requestCapacity above, so the server reads only within the
  // request.
  target->serve(context, request.data() + mbx::kHeaderSize, length, replies);
  for (MailboxMessage& reply : replies) {
    // std::exchange clears the fault, so only the first reply produced after it was set is
    // swapped.
    if (std::exchange(faults_.wrongKindNext, false)) reply = otherKind(reply.type);
    enqueue(std::move(reply));
  }
}

void Mailbox::enqueue(MailboxMessage message) {
  std::vector<uint8_t> mailbox(mbx::kHeaderSize + message.data.size());
  // From 7 the counter wraps to 7 % 7 + 1 = 1; from the initial 0 the first reply gets 1.
  replyCounter_ = static_cast<uint8_t>(replyCounter_ % 7 + 1);  // 1..7; 0 is "no counter"
  put16(&mailbox[0], static_cast<uint16_t>(message.data.size()));
  // Bytes 2-4 (address, channel/priority) stay zero.
  mailbox[5] = static_cast<uint8_t>((message.type & 0x0F) | (replyCounter_ << 4));
  std::copy(message.data.begin(), message.data.end(), mailbox.begin() + mbx::kHeaderSize);
  outgoing_.push_back(std::move(mailbox));
}

// Leaves everything as is while the read mailbox is unconfigured or still unread. A queued mailbox
// longer than the read area is discarded and the next one tried; if none fits, placed_ ends empty.
void Mailbox::placeNext(Esc& esc) {
  const MailboxArea& read = sync_.readArea();
  if (!read.valid || sync_.full(esc, read)) return;
  while (!outgoing_.empty()) {
    placed_ = std::move(outgoing_.front());
    outgoing_.pop_front();
    if (placed_.size() <= read.length) return sync_.place(esc, placed_);
  }
  placed_.clear();
}

// The master lost what it read last: that mailbox goes in again, ahead of anything newer.
void Mailbox::repeat(Esc& esc) {
  if (!lastRead_.empty() && lastRead_.size() <= sync_.readArea().length) {
    // A newer reply in the read mailbox goes back to the front of the queue, so it follows the
    // repeated one. If the mailbox already holds the last read reply, nothing is requeued.
    const bool holdsOther = sync_.full(esc, sync_.readArea()) && placed_ != lastRead_;
    if (holdsOther) outgoing_.push_front(std::move(placed_));
    placed_ = lastRead_;
    sync_.place(esc, placed_);
  }
  // Acknowledged even when there is nothing to put back or the last mailbox no longer fits.
  sync_.acknowledgeRepeat(esc);
}

// begin runs first, so a delayed take and a placement can fill the read mailbox within this very
// access. Reads that touch it pass only while it is full.
bool Mailbox::admitRead(Esc& esc, uint16_t address, size_t length) {
  begin(esc);
  const MailboxArea& read = sync_.readArea();
  return !sync_.touches(read, address, length) || sync_.full(esc, read);
}

bool Mailbox::readDone(Esc& esc, uint16_t address, size_t length) {
  const MailboxArea& read = sync_.readArea();
  // Only the read that completes a full read mailbox empties it; every other read keeps its
  // working counter.
  if (!sync_.completes(read, address, length) || !sync_.full(esc, read)) return true;
  sync_.setFull(esc, read, false);
  // The mailbox is emptied and the next reply placed even when loseNextRead makes this return
  // false.
  lastRead_ = std::move(placed_);
  placed_.clear();
  const bool lost = std::exchange(faults_.loseNextRead, false);
  service(esc);
  return !lost;
}

// A write into the write mailbox is refused while it holds a request not yet taken.
bool Mailbox::admitWrite(Esc& esc, uint16_t address, size_t length) {
  begin(esc);
  const MailboxArea& write = sync_.writeArea();
  return !sync_.touches(write, address, length) || !sync_.full(esc, write);
}

void Mailbox::writeDone(Esc& esc, uint16_t address, size_t length) {
  // A register write can move the areas or toggle the repeat request, so both are handled before
  // the mailbox contents.
  if (sync_.touchesRegisters(address, length)) {
    refresh(esc);
    if (sync_.repeatRequested(esc)) repeat(esc);
  }
  const MailboxArea& write = sync_.writeArea();
  if (sync_.completes(write, address, length) && !sync_.full(esc, write)) {
    sync_.setFull(esc, write, true);
    // With a delay of 0, the service call below takes the request within this same access.
    takeCountdown_ = takeDelay_;
  }
  service(esc);
}

void Mailbox::poweredOn(Esc& esc) {
  // Unlike resetAll, it writes no full flags. initSeen_ set true keeps the next step in INIT from
  // running resetAll again.
  sync_ = MailboxSync{};
  outgoing_.clear();
  placed_.clear();
  lastRead_.clear();
  takeCountdown_ = 0;
  lastRequestCounter_ = 0;
  initSeen_ = true;
  for (const auto& s : servers_) s->poweredOn(esc);
}

// nullptr when the ESC has no hook or its hook is another kind of EscAccessHook.
Mailbox* mailboxOf(const Esc& esc) {
  return dynamic_cast<Mailbox*>(esc.accessHook());
}

}  // namespace orvx::sim
