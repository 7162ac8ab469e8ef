// The encoder commands the module acknowledges: count load and reset, latch resets and the
// compare starts and stops. Each is a handshake on the channel's process data: the outputs are
// changed under libraryLock, and the module's answer is polled every 10 ms with the lock let go in
// between, so that the cycle tick keeps exchanging and the answer can arrive. Every wait is
// bounded; a wait that runs out ends the command with HandshakeTimeout and withdraws what the
// module has not confirmed, so that it takes nothing late and a repeat of the call starts clean.
#include <algorithm>

#include "api/encoder_api.h"
#include "api/encoder_channel.h"
#include "api/return_codes.h"

namespace orvx {
namespace {

namespace lc = latch_counter;
namespace ce = compare_encoder;

constexpr uint32_t kPollMicros = 10000;
constexpr uint64_t kLimitCycles = 20;

int16_t ok() {
  return status(ReturnCode::Ok);
}

int16_t timedOut() {
  return status(ReturnCode::HandshakeTimeout);
}

// One channel's handshake with its module.
class Handshake {
 public:
  Handshake(Library& library, ChannelBlock block)
      : library_(library), block_(block), changedAt_(library.cycle.exchanges.load() - 1) {}

  // Changes the outputs under the lock, so that a cycle sends all of the change or none of it.
  template <class Change>
  void change(Change&& f) {
    CriticalSectionGuard guard(library_.cycle.libraryLock);
    f(block_);
    changedAt_ = library_.cycle.exchanges.load();
  }

  // Polls until `done(block)` holds (true) or the wait's limit has passed (false). An answer
  // counts only once the last change has gone out: a bit cleared and set again before any cycle
  // sent it would show the module no edge.
  template <class Done>
  bool waitFor(Done&& done) {
    Clock& clock = library_.clock;
    const uint64_t deadline = clock.nowMicros() + limitMicros();
    for (;;) {
      if (holds(done)) return true;
      if (clock.nowMicros() >= deadline) return false;
      clock.sleepFor(kPollMicros);
    }
  }

  bool waitInput(size_t offset, uint8_t bits, bool set) {
    return waitFor([&](const ChannelBlock& b) { return ((b.inByte(offset) & bits) != 0) == set; });
  }

  // A request bit whose acknowledge follows it: the bit is already clear; once the module shows
  // the acknowledge clear too the bit is set, and the module confirms with the acknowledge.
  int16_t request(size_t control, uint8_t bit, size_t statusAt, uint8_t acknowledge) {
    if (!waitInput(statusAt, acknowledge, false)) return timedOut();
    change([&](ChannelBlock& b) { b.setBits(control, bit); });
    if (waitInput(statusAt, acknowledge, true)) return ok();
    change([&](ChannelBlock& b) { b.clearBits(control, bit); });
    return timedOut();
  }

 private:
  template <class Done>
  bool holds(Done& done) {
    CriticalSectionGuard guard(library_.cycle.libraryLock);
    if (library_.cycle.exchanges.load() == changedAt_) return false;
    return done(static_cast<const ChannelBlock&>(block_));
  }

  // 1 s, or 20 cycles of a slow cycle: the module answers within a few cycles.
  uint64_t limitMicros() const {
    const uint64_t cycles = kLimitCycles * library_.cycle.periodMs.load() * 1000;
    return std::max<uint64_t>(uint64_t{ORVX_HANDSHAKE_TIMEOUT_MS} * 1000, cycles);
  }

  Library& library_;
  ChannelBlock block_;
  uint32_t changedAt_;
};

// QM-7204: the preset goes out with the load bit clear, then the load is requested.
int16_t loadCount(Library& library, const EncoderTarget& target, int32_t count) {
  Handshake handshake(library, target.block);
  handshake.change([&](ChannelBlock& b) {
    b.putI32(ce::kPreset, count);
    b.clearBits(ce::kControl, ce::kCountLoad);
  });
  return handshake.request(ce::kControl, ce::kCountLoad, ce::kStatus, ce::kLoadAck);
}

// QM-7119: the reset bit, acknowledged by status bit 0.
int16_t resetLatchCounterCount(Library& library, const EncoderTarget& target) {
  Handshake handshake(library, target.block);
  handshake.change([](ChannelBlock& b) { b.clearBits(lc::kControl, lc::kCounterReset); });
  return handshake.request(lc::kControl, lc::kCounterReset, lc::kStatus, lc::kResetAck);
}

// An enable bit that empties the latch when it falls: cleared until the latch reads empty, then
// set again in any case, so that the latch keeps working and a repeat finds it enabled.
template <class Empty>
int16_t rearm(Library& library, const EncoderTarget& target, size_t control, uint8_t enable,
              Empty&& empty) {
  Handshake handshake(library, target.block);
  bool enabled = false;
  handshake.change([&](ChannelBlock& b) {
    enabled = b.outBits(control, enable);
    b.clearBits(control, enable);
  });
  if (!enabled) return ok();
  const bool emptied = handshake.waitFor(empty);
  handshake.change([&](ChannelBlock& b) { b.setBits(control, enable); });
  return emptied ? ok() : timedOut();
}

// Clears both compare run bits and waits until the module reports both compares stopped.
bool stopCompares(Handshake& handshake) {
  handshake.change([](ChannelBlock& b) {
    b.clearBits(ce::kEquidistantControl, ce::kRun);
    b.clearBits(ce::kArrayControl, ce::kRun);
  });
  return handshake.waitInput(ce::kCompareStatus, ce::kEquidistantRunning, false) &&
         handshake.waitInput(ce::kCompareStatus, ce::kArrayRunning, false);
}

// Sets a compare's run bit and waits until the module reports that compare running.
int16_t startCompare(Handshake& handshake, size_t control, uint8_t running) {
  handshake.change([&](ChannelBlock& b) { b.setBits(control, ce::kRun); });
  if (handshake.waitInput(ce::kCompareStatus, running, true)) return ok();
  handshake.change([&](ChannelBlock& b) { b.clearBits(control, ce::kRun); });
  return timedOut();
}

constexpr EncoderCall kCounters{kLatchCounter | kCompareEncoder};
constexpr EncoderCall kCompareOnly{kCompareEncoder};

}  // namespace

int16_t setEncCount(Library& library, uint32_t device, uint16_t channel, int32_t count) {
  return afterEncoderChecks(library, device, channel, kCompareOnly,
                            [&](const EncoderTarget& t) { return loadCount(library, t, count); });
}

int16_t resetEncCount(Library& library, uint32_t device, uint16_t channel) {
  return afterEncoderChecks(library, device, channel, kCounters, [&](const EncoderTarget& t) {
    return t.kind == kLatchCounter ? resetLatchCounterCount(library, t) : loadCount(library, t, 0);
  });
}

int16_t resetEncLatchCount(Library& library, uint32_t device, uint16_t channel) {
  return afterEncoderChecks(library, device, channel, kCounters, [&](const EncoderTarget& t) {
    if (t.kind == kLatchCounter) {
      return rearm(library, t, lc::kControl, lc::kLatchEnable, [](const ChannelBlock& b) {
        return (b.inByte(lc::kTriggerCount) & lc::kTriggerMask) == 0;
      });
    }
    Handshake handshake(library, t.block);
    handshake.change([](ChannelBlock& b) { b.clearBits(ce::kControl, ce::kLatchReset); });
    return handshake.request(ce::kControl, ce::kLatchReset, ce::kStatus, ce::kLatchResetAck);
  });
}

int16_t resetEncExLatchCount(Library& library, uint32_t device, uint16_t channel) {
  return afterEncoderChecks(library, device, channel, kCompareOnly, [&](const EncoderTarget& t) {
    return rearm(library, t, ce::kExternalControl, ce::kExternalEnable, [](const ChannelBlock& b) {
      return b.inI32(ce::kFirstExternal) == 0 && b.inI32(ce::kSecondExternal) == 0;
    });
  });
}

int16_t enableEncEquidCompare(Library& library, uint32_t device, uint16_t channel, uint8_t modeFlag,
                              int32_t start, int32_t interval) {
  return afterEncoderChecks(library, device, channel, kCompareOnly, [&](const EncoderTarget& t) {
    Handshake handshake(library, t.block);
    if (!stopCompares(handshake)) return timedOut();
    handshake.change([&](ChannelBlock& b) {
      if (modeFlag != 0) {
        b.setBits(ce::kEquidistantControl, ce::kModeFlag);
      } else {
        b.clearBits(ce::kEquidistantControl, ce::kModeFlag);
      }
      b.putI32(ce::kEquidistantStart, start);
      b.putI32(ce::kEquidistantInterval, interval);
    });
    return startCompare(handshake, ce::kEquidistantControl, ce::kEquidistantRunning);
  });
}

int16_t enableEncArrayCompare(Library& library, uint32_t device, uint16_t channel) {
  return afterEncoderChecks(library, device, channel, kCompareOnly, [&](const EncoderTarget& t) {
    Handshake handshake(library, t.block);
    if (!stopCompares(handshake)) return timedOut();
    return startCompare(handshake, ce::kArrayControl, ce::kArrayRunning);
  });
}

int16_t disableEncCompare(Library& library, uint32_t device, uint16_t channel) {
  return afterEncoderChecks(library, device, channel, kCompareOnly, [&](const EncoderTarget& t) {
    Handshake handshake(library, t.block);
    return stopCompares(handshake) ? ok() : timedOut();
  });
}

}  // namespace orvx
