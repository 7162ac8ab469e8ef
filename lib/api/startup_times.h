// Where the time of ORVX_Init and ORVX_StartDeviceOpTask goes, phase by phase, in microseconds
// of the library's clock: for the start-up benchmark and for whoever looks into a slow start.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace orvx {

struct StartupTimes {
  // ORVX_Init: the bus scan, the process-data mapping (with the PDO assignment hooks and
  // distributed clocks), the SAFE-OP request and its state polls.
  uint64_t scanUs = 0;
  uint64_t mappingUs = 0;
  uint64_t safeOpUs = 0;
  // ORVX_StartDeviceOpTask: SAFE-OP confirmed, OP requested and polled, the EEPROM check that
  // switches SYNC0 on.
  uint64_t startSafeOpUs = 0;
  uint64_t opUs = 0;
  uint64_t sync0Us = 0;
};

// Microseconds since the last lap (or since it was made).
class PhaseTimer {
 public:
  explicit PhaseTimer(Clock& clock) : clock_(clock), last_(clock.nowMicros()) {}
  uint64_t lap() {
    const uint64_t now = clock_.nowMicros();
    const uint64_t elapsed = now - last_;
    last_ = now;
    return elapsed;
  }

 private:
  Clock& clock_;
  uint64_t last_;
};

}  // namespace orvx
