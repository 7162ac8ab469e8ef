// The distributed-clock unit of one ESC (registers 0x0900-0x09FF, EtherCAT standard): a local
// clock running from the host's monotonic time with its own start value and drift, receive-time
// latches per port, the system time (local time + offset 0x0920 + what the drift control has
// corrected), system time delay 0x0928 and the SYNC0 registers as memory.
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
  void configure(bool enabled, const DcSettings& settings);
  bool enabled() const { return enabled_; }

  // Power-on at host time `hostNs`: the local clock restarts at its start value.
  void powerOn(uint64_t hostNs);
  uint64_t localTime(uint64_t hostNs) const;
  // Local time + system time offset (0x0920) + drift-control correction.
  uint64_t systemTime(const Esc& esc, uint64_t hostNs) const;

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
  // drives the correction, a simplified drift-control loop.
  void onSystemTimeWrite(Esc& esc, uint32_t start, size_t length, uint64_t hostNs);

 private:
  bool enabled_ = false;
  DcSettings settings_;
  uint64_t epochNs_ = 0;
  int64_t correctionNs_ = 0;
  bool latchRequested_ = false;
};

}  // namespace orvx::sim
