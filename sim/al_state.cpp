/*
 * Implements the AL handlers. A base class writes AL status and status code and tells listeners of
 * each change of state. An immediate handler accepts any valid state at once.
 * AlStateMachine::onControl takes an error acknowledge from AL control, then checks the requested
 * transition against the standard's steps, the mailbox and process-data sync-manager registers and
 * the added checks. It then either shows the new state or keeps it pending until enough AL status
 * reads and ESC time have passed; onStatusRead completes it, and a power-on or raised error drops
 * it.
 */
#include "sim/al_state.h"

#include "master/ethercat_protocol.h"
#include "sim/esc.h"

namespace orvx::sim {
namespace {

using namespace ecat;

// Sync-manager control bits 0-3: operation mode (bits 0-1) and direction (bits 2-3).
constexpr uint8_t kModeDirectionMask = 0x0F;
// For the mailbox, mode 2 with direction 1 (0x06) or 0 (0x02); for buffered process data, mode 0
// with the same directions. Only the low four control bits are compared against these.
constexpr uint8_t kMailboxWrite = 0x06;
constexpr uint8_t kMailboxRead = 0x02;
constexpr uint8_t kBufferedWrite = 0x04;
constexpr uint8_t kBufferedRead = 0x00;

bool validState(uint16_t state) {
  switch (state) {
    case al::kInit:
    case al::kPreOp:
    case al::kBoot:
    case al::kSafeOp:
    case al::kOp:
      return true;
    default:
      return false;
  }
}

// Order of the states going up; BOOT sits beside PRE-OP.
int rank(uint16_t state) {
  switch (state) {
    case al::kInit:
      return 1;
    case al::kPreOp:
    case al::kBoot:
      return 2;
    case al::kSafeOp:
      return 3;
    case al::kOp:
      return 4;
    // Any other value ranks above OP, so in onControl an invalid request made while an error is
    // unacknowledged is dropped like any step up, with nothing written.
    default:
      return 5;
  }
}

uint16_t currentState(const Esc& esc) {
  // The error indication bit is masked off, leaving only the state.
  return esc.read16(reg::kAlStatus) & al::kStateMask;
}

struct SmRegisters {
  uint16_t start;
  uint16_t length;
  uint8_t control;
  bool enabled;
};

SmRegisters readSm(const Esc& esc, int n) {
  const auto base = static_cast<uint16_t>(reg::kSmBase + reg::kSmStride * n);
  return {esc.read16(base), esc.read16(static_cast<uint16_t>(base + sm::kLength)),
          esc.peek(static_cast<uint16_t>(base + sm::kControl)),
          (esc.peek(static_cast<uint16_t>(base + sm::kActivate)) & sm::kActivateEnable) != 0};
}

// A mailbox sync manager fits only when it is enabled and has exactly the configured start and
// length; control bits above mode and direction are ignored.
bool matches(const SmRegisters& s, const AlRequirements::MailboxArea& area, uint8_t mode) {
  return s.enabled && s.start == area.start && s.length == area.length &&
         (s.control & kModeDirectionMask) == mode;
}

class ImmediateAlHandler final : public AlHandler {
 public:
  // Valid requests show at once with code 0 and without running the added checks, even a jump such
  // as BOOT to OP; listeners still hear the change through enter.
  void onControl(Esc& esc, uint16_t control) override {
    const uint16_t requested = control & al::kStateMask;
    if (validState(requested)) {
      enter(esc, requested, false, alcode::kNone);
      return;
    }
    // The state stays and the error bit is set; a later valid request clears it, because enter
    // writes the error flag anew each time.
    enter(esc, currentState(esc), true, alcode::kInvalidStateChange);
  }
};

}  // namespace

void AlHandler::onPowerOn(Esc& esc, uint16_t previousState) {
  // Powering on from INIT is no change, so listeners hear nothing then; AL status itself is not
  // written here.
  if (previousState != al::kInit && previousState != 0) {  // 0: the ESC's first power-on
    for (const AlListener& l : listeners_) l(esc, {previousState, al::kInit});
  }
}

void AlHandler::raiseError(Esc& esc, uint16_t code, uint16_t state) {
  const uint16_t current = currentState(esc);
  const uint16_t fallback = current == al::kOp ? al::kSafeOp : current;
  // Examples: current OP with state 0 is not valid, so it falls back to SAFE-OP; current SAFE-OP
  // with PRE-OP gives rank 2 <= 3, so PRE-OP; current PRE-OP with OP gives rank 4 > 2, so it stays
  // PRE-OP. The error bit is set in every case.
  const bool down = validState(state) && rank(state) <= rank(current);
  enter(esc, down ? state : fallback, true, code);
}

uint16_t AlHandler::runChecks(Esc& esc, AlTransition t) const {
  for (const AlCheck& check : checks_) {
    // The first check that returns a nonzero code decides; the checks after it are not run.
    if (const uint16_t code = check(esc, t)) return code;
  }
  return alcode::kNone;
}

void AlHandler::enter(Esc& esc, uint16_t to, bool error, uint16_t code) {
  const uint16_t from = currentState(esc);
  // Status and code are rewritten even when the state stays, so an error flag or code can be set
  // or cleared without a transition.
  esc.write16(reg::kAlStatus, static_cast<uint16_t>(to | (error ? al::kError : 0)));
  esc.write16(reg::kAlStatusCode, code);
  // Listeners hear only real changes; a refusal that keeps the state tells nobody.
  if (from == to) return;
  for (const AlListener& l : listeners_) l(esc, {from, to});
}

void AlStateMachine::onControl(Esc& esc, uint16_t control) {
  const uint16_t status = esc.read16(reg::kAlStatus);
  const uint16_t current = status & al::kStateMask;
  const uint16_t requested = control & al::kStateMask;
  bool error = (status & al::kError) != 0;
  uint16_t code = esc.read16(reg::kAlStatusCode);
  // The error bit in AL control acknowledges a shown error: flag and code are cleared for the
  // writes below.
  if (error && (control & al::kError)) {
    error = false;
    code = alcode::kNone;
  }
  // Any new write to AL control cancels a delayed transition that is still waiting.
  pending_ = 0;
  // An unacknowledged error lets the master go down, not up.
  if (error && rank(requested) > rank(current)) return;
  // A refused transition keeps the current state, sets the error bit and shows the refusal code.
  if (const uint16_t refused = validate(esc, current, requested)) {
    enter(esc, current, true, refused);
    return;
  }
  if (requested == current || (req_.delayReads == 0 && req_.delayUs == 0)) {
    enter(esc, requested, error, code);
    return;
  }
  // Example: with delayReads 2 and delayUs 0 the state stays, the next two status reads only count
  // down, and the third completes it because dueNs_ has passed.
  enter(esc, current, error, code);
  pending_ = requested;
  readsLeft_ = req_.delayReads;
  // The product is computed in 64 bits so that large microsecond delays do not overflow.
  dueNs_ = esc.now() + uint64_t{req_.delayUs} * 1000;
}

void AlStateMachine::onStatusRead(Esc& esc) {
  if (pending_ == 0) return;
  if (readsLeft_ > 0) {
    --readsLeft_;
    return;
  }
  // Both the read count and the time must be used up; while the time is not due, each later read
  // tries again.
  if (esc.now() >= dueNs_) finishPending(esc);
}

void AlStateMachine::finishPending(Esc& esc) {
  const uint16_t to = pending_;
  pending_ = 0;
  const uint16_t status = esc.read16(reg::kAlStatus);
  // Keeps the error flag and code that AL status shows now, which onControl wrote when it deferred
  // the request.
  enter(esc, to, (status & al::kError) != 0, esc.read16(reg::kAlStatusCode));
}

void AlStateMachine::onPowerOn(Esc& esc, uint16_t previousState) {
  // A power-on puts AL status back to INIT, so a deferred request must not complete afterwards.
  pending_ = 0;
  AlHandler::onPowerOn(esc, previousState);
}

void AlStateMachine::raiseError(Esc& esc, uint16_t code, uint16_t state) {
  // Without this, a deferred transition could later replace the state the error fell back to.
  pending_ = 0;
  AlHandler::raiseError(esc, code, state);
}

void AlStateMachine::setProcessDataLength(int sm, int32_t bytes) {
  // Sync manager numbers outside the table are ignored.
  if (sm >= 0 && sm < static_cast<int>(req_.processData.size()))
    req_.processData[sm].length = bytes;
}

// The standard's transitions: up one step at a time (BOOT only from INIT), down to any state;
// from BOOT only back to INIT.
uint16_t AlStateMachine::validate(Esc& esc, uint16_t from, uint16_t to) const {
  // An unknown value is refused before BOOT support is looked at, and BOOT support before any
  // register is read.
  if (!validState(to)) return alcode::kUnknownState;
  if (to == from) return alcode::kNone;
  if (to == al::kBoot && !req_.boot) return alcode::kBootNotSupported;
  if (to == al::kBoot && refuseBoot_ != alcode::kNone) return refuseBoot_;
  uint16_t code = alcode::kNone;
  switch (to) {
    case al::kInit:
      // Going down to INIT needs no device check; only the added checks can refuse it.
      break;
    case al::kBoot:
      // BOOT is entered only from INIT; BOOT to BOOT was already allowed above as no change.
      code = from == al::kInit ? checkMailbox(esc, true) : alcode::kInvalidStateChange;
      break;
    case al::kPreOp:
      if (from == al::kBoot) return alcode::kInvalidStateChange;
      if (from == al::kInit) code = checkMailbox(esc, false);
      break;
    case al::kSafeOp:
      if (from == al::kInit || from == al::kBoot) return alcode::kInvalidStateChange;
      // Process data is checked only on the way up from PRE-OP; coming down from OP only the added
      // checks run.
      if (from == al::kPreOp) code = checkProcessData(esc);
      break;
    default:  // OP
      if (from != al::kSafeOp) return alcode::kInvalidStateChange;
      break;
  }
  // The added checks run only after the built-in checks have passed.
  return code != alcode::kNone ? code : runChecks(esc, {from, to});
}

uint16_t AlStateMachine::checkMailbox(const Esc& esc, bool boot) const {
  // BOOT uses the bootstrap mailbox only when its output length is nonzero; otherwise BOOT checks
  // the normal mailbox, and with neither configured nothing is checked.
  const bool bootstrap = boot && req_.bootOut.length > 0;
  if (!req_.mailbox && !bootstrap) return alcode::kNone;
  const AlRequirements::MailboxArea& out = bootstrap ? req_.bootOut : req_.out;
  const AlRequirements::MailboxArea& in = bootstrap ? req_.bootIn : req_.in;
  if (!matches(readSm(esc, 0), out, kMailboxWrite) || !matches(readSm(esc, 1), in, kMailboxRead)) {
    // The code follows the requested state, not which areas were compared.
    return boot ? alcode::kInvalidBootMailboxConfig : alcode::kInvalidMailboxConfig;
  }
  return alcode::kNone;
}

// A process-data sync manager must carry exactly the bytes of the device's PDO assignment in
// the right direction; one the device does not use must stay off.
uint16_t AlStateMachine::checkProcessData(const Esc& esc) const {
  for (size_t n = 0; n < req_.processData.size(); ++n) {
    const AlRequirements::ProcessDataSm& want = req_.processData[n];
    // A negative length marks a sync manager that is not checked.
    if (want.length < 0) continue;
    const SmRegisters s = readSm(esc, static_cast<int>(n));
    const uint8_t mode = want.outputs ? kBufferedWrite : kBufferedRead;
    // Length 0 means nothing is mapped there, so the SM must be off or have length 0. Example:
    // length 4 with outputs needs the SM enabled, length 4 and low control bits 0x04.
    const bool ok = want.length == 0 ? (!s.enabled || s.length == 0)
                                     : s.enabled && s.length == want.length &&
                                           (s.control & kModeDirectionMask) == mode;
    if (!ok) return want.outputs ? alcode::kInvalidOutputConfig : alcode::kInvalidInputConfig;
  }
  return alcode::kNone;
}

std::unique_ptr<AlHandler> makeImmediateAlHandler() {
  return std::make_unique<ImmediateAlHandler>();
}

}  // namespace orvx::sim
