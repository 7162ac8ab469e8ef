// File access over EtherCAT: writing a file (firmware) to a slave, packet by packet.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx {

// Negative results of foeWrite (besides a failed mailbox send or receive, 0 or negative).
inline constexpr int kFoeUnexpectedReply = -3;
inline constexpr int kFoeSlaveError = -5;
inline constexpr int kFoeStillBusy = -6;
inline constexpr int kFoeWrongPacket = -7;
inline constexpr int kFoeFileNotFound = -10;

// Writes `size` bytes of `data` as file `fileName`, waiting up to `timeout` µs for each reply.
// Every packet is acknowledged by the slave; a busy slave (a bootloader erasing its flash, say)
// is given the same packet again until `busyTimeout` µs have passed without progress (0: as
// long as `timeout`). Calls the context's foeHook on every acknowledge. Returns a positive
// working counter when the whole file was acknowledged.
int foeWrite(MasterContext& context, uint16_t slave, const char* fileName, uint32_t password,
             int size, const void* data, uint32_t timeout, uint32_t busyTimeout = 0);

}  // namespace orvx
