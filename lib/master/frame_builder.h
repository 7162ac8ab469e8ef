// Building EtherCAT frames of one or more datagrams in a slot's transmit buffer.
#pragma once

#include <cstdint>

#include "master/port.h"

namespace orvx {

// Offset of the first datagram's data in a received frame (EtherCAT header + datagram header).
inline constexpr uint16_t kFirstDataOffset = ecat::kEcatHeaderSize + ecat::kDatagramHeaderSize;

// Writes a frame of one datagram into the slot's transmit buffer. Read commands send zeros,
// the others copy `length` bytes of `data` (zeros when data is null). Returns false, leaving the
// buffer as it was, when the datagram does not fit into a frame.
bool buildDatagram(NetPort& port, int slot, uint8_t command, uint16_t address, uint16_t offset,
                   uint16_t length, const void* data);

// Appends a datagram to the slot's frame, marking the previous one as followed. With `more` the
// new datagram announces yet another. Returns the offset of the new datagram's data in the
// received frame, or 0 when it does not fit (the frame is then left as it was).
uint16_t appendDatagram(NetPort& port, int slot, uint8_t command, bool more, uint16_t address,
                        uint16_t offset, uint16_t length, const void* data);

// The working counter that follows the last datagram of a stored frame (EtherCAT header at 0),
// or -1 when the frame's length field does not fit the stored bytes.
int trailingWorkingCounter(const uint8_t* frame, size_t storedLength);

}  // namespace orvx
