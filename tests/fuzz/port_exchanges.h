// The exchanges the port fuzz target keeps waiting while frames arrive, and the recorder of its
// seed corpus makes against the virtual segment: the same frames in the same slots, so that
// recorded replies fit them.
//
// Input of the port target: a mode byte (bit 0: two adapters of a ring), then frames, each a
// side byte (bit 0: the secondary adapter), a 16-bit little-endian length and the frame.
#pragma once

#include <cstdint>

#include "master/master_context.h"

namespace orvx::fuzz {

inline constexpr int kPortExchanges = 3;

// Claims and sends, on a freshly opened port: a configured read of two bytes, a frame of an
// auto-increment read followed by a configured read, a broadcast read of one byte; then the
// process data of group 0 (a logical read-write of 24 bytes with the DC time datagram).
// Returns the slots of the three exchanges in `slots`.
void sendPortExchanges(MasterContext& context, int (&slots)[kPortExchanges]);

// One receive per exchange on the adapter named.
void receiveForExchanges(MasterContext& context, const int (&slots)[kPortExchanges],
                         bool secondary);
// The process data's receive (whatever arrived for it), then every slot handed back.
void finishPortExchanges(MasterContext& context, const int (&slots)[kPortExchanges]);

}  // namespace orvx::fuzz
