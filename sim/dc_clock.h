// The distributed-clock unit of one ESC (registers 0x0900-0x09FF, EtherCAT standard): a local
// clock running from the host's monotonic time with its own start value and drift, receive-time
// latches per port, the system time (local time + offset 0x0920), system time delay 0x0928 and
// the SYNC0 registers as memory.
//
// Everything the unit latches or reports comes from the one local clock: the receive times
// (0x0900-0x090C, 0x0918), the local copy of the system time (0x0910 = local time + 0x0920).
// The time-control loop never steps that clock; a write to 0x0910 only changes its rate, by at
// most kMaxFrequencyPpb + kSlewPpb:
//   - a phase slew: the measured difference (own system time - written value - 0x0928, shown
//     in 0x092C) is worked off at kSlewPpb, then the slew stops; every write replaces it;
//   - a frequency correction (at most kMaxFrequencyPpb) learned from how fast the written
//     values advance against the ESC's own oscillator over at least kLearnIntervalNs, so that
//     the clock keeps the reference's pace between writes. Values that advance faster or slower
//     than the loop could follow (the reference's offset changed) restart the measurement.
// A write to the speed counter start (0x0930) resets the loop, as the standard has it.
//
// Times handed in are host nanoseconds (the segment's clock) at the moment the frame is where
// the call says. A unit that is not enabled (an ESC without DC) does nothing and makes none of
// its registers writable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvx::sim {

class Esc;

struct DcSettings {
  uint64_t startNs = 0;  // local time at power-on
  int32_t driftPpm = 0;  // the local clock runs this much fast (+) or slow (-)
};

class DcClock {
 public:
  static constexpr int64_t kMaxFrequencyPpb = 500'000;
  static constexpr int64_t kSlewPpb = 500'000;
  static constexpr uint64_t kLearnIntervalNs = 1'000'000;

  void configure(bool enabled, const DcSettings& settings);
  bool enabled() const { return enabled_; }

  // Power-on at host time `hostNs`: the local clock restarts at its start value, the control
  // loop from rest.
  void powerOn(uint64_t hostNs);
  uint64_t localTime(uint64_t hostNs) const;
  // Local time + system time offset (0x0920).
  uint64_t systemTime(const Esc& esc, uint64_t hostNs) const;
  // The control loop's learned frequency correction (parts per billion).
  int64_t frequencyPpb() const { return frequencyPpb_; }

  bool writable(uint16_t address) const;

  // A write to 0x0900 reached the processing unit at `hostNs`: port 0 and the processing
  // unit's receive time latch now; the segment latches the other ports as the frame comes back
  // through them (takeLatchRequest / latchPort).
  void onPortTimeWrite(Esc& esc, uint64_t hostNs);
  bool takeLatchRequest();
  void latchPort(Esc& esc, int port, uint64_t hostNs) const;

  // The wire reads the system time: 0x0910 shows it as of `hostNs`.
  void refreshSystemTime(Esc& esc, uint64_t hostNs) const;
  // The wire wrote 0x0910 (`start`/`length` of the write): the written value is the reference
  // clock's system time; the difference to our own (less the delay 0x0928) goes to 0x092C and
  // into the control loop.
  void onSystemTimeWrite(Esc& esc, uint32_t start, size_t length, uint64_t hostNs);
  // The wire wrote the speed counter start (0x0930): the loop starts from rest, 0x092C clears.
  void onSpeedCounterWrite(Esc& esc, uint64_t hostNs);

 private:
  // Moves the anchor of the piecewise linear local clock to `hostNs` (never backwards).
  void reanchor(uint64_t hostNs);
  int64_t slewDone(int64_t sinceAnchorNs) const;
  void learnFrequency(uint64_t hostNs, uint64_t referenceNs);
  void resetLoop(uint64_t hostNs);

  bool enabled_ = false;
  DcSettings settings_;
  uint64_t anchorHostNs_ = 0;
  uint64_t anchorLocalNs_ = 0;
  int64_t frequencyPpb_ = 0;
  int64_t slewNs_ = 0;  // phase correction still to apply from the anchor on
  bool baseline_ = false;
  uint64_t baselineHostNs_ = 0;
  uint64_t baselineReferenceNs_ = 0;
  bool latchRequested_ = false;
};

}  // namespace orvx::sim
