// What answers the master's writes to AL control (0x0120). The ESC core only forwards the write;
// the state rules (allowed transitions, mailbox and process-data checks, status codes) belong to
// an AlHandler so that a fuller state machine can replace the stand-in per slave.
#pragma once

#include <cstdint>
#include <memory>

namespace orvx::sim {

class Esc;

class AlHandler {
 public:
  virtual ~AlHandler() = default;
  // The master wrote AL control; `control` is the new register value. The handler updates AL
  // status (0x0130) and AL status code (0x0134) through the ESC's device-side accessors.
  virtual void onControl(Esc& esc, uint16_t control) = 0;
};

// Stand-in until the AL state machine exists: a valid requested state (INIT, PRE-OP, BOOT,
// SAFE-OP, OP) shows up in AL status at once with code 0; anything else keeps the state, sets
// the error indication and code 0x0011 (invalid requested state change).
std::unique_ptr<AlHandler> makeImmediateAlHandler();

}  // namespace orvx::sim
