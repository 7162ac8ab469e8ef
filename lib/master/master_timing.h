// Timeouts of the master, in microseconds, and its default number of repeats.
#pragma once

#include <cstdint>

namespace orvx {

// One receive window inside a frame exchange; also most single-register accesses.
inline constexpr uint32_t timeoutReturn = 2000;
// Register writes during scan, mapping and recovery.
inline constexpr uint32_t timeoutReturn3 = 6000;
// Slave-count broadcast, EEPROM busy wait, mailbox send, EEPROM reads during the scan.
inline constexpr uint32_t timeoutSafe = 20000;
// Mailbox replies of object-dictionary, mapping and IDN reads.
inline constexpr uint32_t timeoutMailboxReceive = 700000;
// Waiting for a state change.
inline constexpr uint32_t timeoutState = 2000000;
// Repeats of EEPROM control writes and data reads.
inline constexpr int defaultRetries = 3;

}  // namespace orvx
