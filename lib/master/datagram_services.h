// Single-datagram services: one datagram in its own frame, sent and confirmed. Each returns the
// working counter (negative when no reply came). Reads copy the reply into the caller's buffer
// only when the working counter is above 0; otherwise the buffer is left untouched.
#pragma once

#include <cstdint>

#include "master/port.h"

namespace orvx {

// Broadcast read/write (every slave takes part; the address field is incremented by each).
int brd(NetPort& port, uint16_t address, uint16_t offset, uint16_t length, void* buffer,
        uint32_t timeout);
int bwr(NetPort& port, uint16_t address, uint16_t offset, uint16_t length, const void* data,
        uint32_t timeout);

// Auto-increment read/write: position 0, -1, -2, ... addresses slave 1, 2, 3, ...
int aprd(NetPort& port, uint16_t position, uint16_t offset, uint16_t length, void* buffer,
         uint32_t timeout);
int apwr(NetPort& port, uint16_t position, uint16_t offset, uint16_t length, const void* data,
         uint32_t timeout);
// Word forms: the 16-bit value read (0 when nothing was received), or the counter of the write.
uint16_t aprdw(NetPort& port, uint16_t position, uint16_t offset, uint32_t timeout);
int apwrw(NetPort& port, uint16_t position, uint16_t offset, uint16_t value, uint32_t timeout);

// Configured-address read/write, by station address.
int fprd(NetPort& port, uint16_t station, uint16_t offset, uint16_t length, void* buffer,
         uint32_t timeout);
int fpwr(NetPort& port, uint16_t station, uint16_t offset, uint16_t length, const void* data,
         uint32_t timeout);
uint16_t fprdw(NetPort& port, uint16_t station, uint16_t offset, uint32_t timeout);
int fpwrw(NetPort& port, uint16_t station, uint16_t offset, uint16_t value, uint32_t timeout);

// One register read of a multi-datagram frame.
struct RegisterRead {
  uint16_t offset;
  uint16_t length;
  void* buffer;
};

// Two configured reads of one station in one frame. Returns the first read's working counter
// (negative: no reply, nothing copied); the second's goes to `secondWorkingCounter`.
int fprdPair(NetPort& port, uint16_t station, RegisterRead first, RegisterRead second,
             uint32_t timeout, int& secondWorkingCounter);

// AL status registers of one slave, as read in one 6-byte block at 0x0130.
struct AlStatusRecord {
  uint16_t alStatus;
  uint16_t reserved;
  uint16_t alStatusCode;
};

// Largest number of 6-byte configured reads that fit into one frame.
inline constexpr int kMaxReadMulti = 64;

// One frame with `count` (1..kMaxReadMulti) configured reads of the AL status block, one per
// station address. When the working counter is not negative, every slave's block is copied into
// `results`. Returns the working counter, or -1 for a count out of range or no free slot.
int configuredReadMulti(NetPort& port, int count, const uint16_t* stations, AlStatusRecord* results,
                        uint32_t timeout);

}  // namespace orvx
