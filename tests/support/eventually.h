// Waiting for a condition that another thread brings about, with a bound, in real time.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace orvx::testing {

// Checks `done` every millisecond until it holds (true) or `limitMicros` passed (false). The
// bound is generous: it is never waited out when things work, however loaded the machine.
template <class Condition>
bool eventually(Condition done, uint64_t limitMicros = 5000000) {
  const uint64_t start = monotonicMicros();
  while (!done()) {
    if (monotonicMicros() - start >= limitMicros) return done();
    sleepMicroseconds(1000);
  }
  return true;
}

}  // namespace orvx::testing
