// What answers the master's writes to AL control (0x0120). The ESC core only forwards the write;
// the state rules (allowed transitions, mailbox and process-data checks, status codes) belong to
// an AlHandler so that a fuller state machine can replace the stand-in per slave.
//
// Others plug into a handler without replacing it: checks may refuse a transition with an AL
// status code (a mailbox server whose PDO assignment does not fit), listeners hear every change
// of state (module models starting or stopping their outputs on entering or leaving OP).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvx::sim {

class Esc;

// AL status codes of the EtherCAT standard that the segment raises itself.
namespace alcode {
inline constexpr uint16_t kNone = 0x0000;
inline constexpr uint16_t kInvalidStateChange = 0x0011;
inline constexpr uint16_t kUnknownState = 0x0012;
inline constexpr uint16_t kBootNotSupported = 0x0013;
inline constexpr uint16_t kInvalidBootMailboxConfig = 0x0015;
inline constexpr uint16_t kInvalidMailboxConfig = 0x0016;
inline constexpr uint16_t kSyncManagerWatchdog = 0x001B;
inline constexpr uint16_t kInvalidOutputConfig = 0x001D;
inline constexpr uint16_t kInvalidInputConfig = 0x001E;
}  // namespace alcode

struct AlTransition {
  uint16_t from;  // state (without the error bit)
  uint16_t to;
};

// Returns an AL status code to refuse the transition, 0 to allow it.
using AlCheck = std::function<uint16_t(Esc&, AlTransition)>;
// Told after the state changed (AL status already shows `to`).
using AlListener = std::function<void(Esc&, AlTransition)>;

class AlHandler {
 public:
  virtual ~AlHandler() = default;
  // The master wrote AL control; `control` is the new register value. The handler updates AL
  // status (0x0130) and AL status code (0x0134) through the ESC's device-side accessors.
  virtual void onControl(Esc& esc, uint16_t control) = 0;
  // The wire is about to read AL status: a transition that takes time may complete here.
  virtual void onStatusRead(Esc&) {}
  // The ESC powered on (AL status is INIT again): forget pending work, tell the listeners.
  virtual void onPowerOn(Esc& esc, uint16_t previousState);
  // The device raises an error itself: error indication and `code`, and it falls back to
  // `state` if that is not above the current one (else, and for 0: OP falls back to SAFE-OP,
  // other states stay).
  virtual void raiseError(Esc& esc, uint16_t code, uint16_t state);

  // What SAFE-OP expects of sync manager `sm` after the device's PDO assignment changed
  // (bytes; -1: not checked). Handlers without process-data checks ignore it.
  virtual void setProcessDataLength(int, int32_t) {}

  void addCheck(AlCheck check) { checks_.push_back(std::move(check)); }
  void addListener(AlListener listener) { listeners_.push_back(std::move(listener)); }

 protected:
  uint16_t runChecks(Esc& esc, AlTransition t) const;
  // Shows `to` (with `error` and `code`) in AL status and tells the listeners of a change.
  void enter(Esc& esc, uint16_t to, bool error, uint16_t code);

 private:
  std::vector<AlCheck> checks_;
  std::vector<AlListener> listeners_;
};

// What the device checks before it changes state.
struct AlRequirements {
  struct MailboxArea {
    uint16_t start = 0;
    uint16_t length = 0;
  };
  bool mailbox = false;  // PRE-OP needs SM0/SM1 set up as the mailbox below
  MailboxArea out;       // SM0
  MailboxArea in;        // SM1
  bool boot = false;     // BOOT is supported (with the bootstrap mailbox below when set)
  MailboxArea bootOut;
  MailboxArea bootIn;
  struct ProcessDataSm {
    int32_t length = -1;   // bytes it must carry for SAFE-OP; -1: not a process-data SM
    bool outputs = false;  // written by the master (else read)
  };
  std::array<ProcessDataSm, 16> processData{};
  uint32_t delayReads = 0;  // AL status reads before a requested state shows
  uint32_t delayUs = 0;     // and/or microseconds (of the ESC's clock)
};

// The AL state machine of the EtherCAT standard: INIT, PRE-OP, BOOT, SAFE-OP, OP with the
// standard transitions, the checks of `AlRequirements`, error indication and acknowledge.
class AlStateMachine final : public AlHandler {
 public:
  explicit AlStateMachine(const AlRequirements& requirements) : req_(requirements) {}

  void onControl(Esc& esc, uint16_t control) override;
  void onStatusRead(Esc& esc) override;
  void onPowerOn(Esc& esc, uint16_t previousState) override;
  void raiseError(Esc& esc, uint16_t code, uint16_t state) override;

  void setProcessDataLength(int sm, int32_t bytes) override;
  const AlRequirements& requirements() const { return req_; }
  // A device that refuses BOOT on request: requests for it get `code` (0: BOOT as usual).
  void refuseBoot(uint16_t code) { refuseBoot_ = code; }
  uint16_t bootRefusal() const { return refuseBoot_; }

 private:
  uint16_t validate(Esc& esc, uint16_t from, uint16_t to) const;
  uint16_t checkMailbox(const Esc& esc, bool boot) const;
  uint16_t checkProcessData(const Esc& esc) const;
  void finishPending(Esc& esc);

  AlRequirements req_;
  uint16_t refuseBoot_ = 0;
  uint16_t pending_ = 0;  // requested state still to show; 0: none
  uint32_t readsLeft_ = 0;
  uint64_t dueNs_ = 0;
};

// Stand-in for an ESC built without a device: a valid requested state (INIT, PRE-OP, BOOT,
// SAFE-OP, OP) shows up in AL status at once with code 0; anything else keeps the state, sets
// the error indication and code 0x0011 (invalid requested state change).
std::unique_ptr<AlHandler> makeImmediateAlHandler();

}  // namespace orvx::sim
