/*
 * Writes EtherCAT frames into a port slot's transmit buffer: buildDatagram starts a frame of one
 * datagram, appendDatagram adds more, and both keep the EtherCAT header's length word and the
 * slot's transmitLengths entry in step. trailingWorkingCounter reads stored frames that begin at
 * their EtherCAT header.
 */
#include "master/frame_builder.h"

#include <cstring>

#include "master/byte_order.h"

namespace orvx {
namespace {

constexpr size_t kEcatHeaderAt = ecat::kEthernetHeaderSize;
constexpr size_t kFirstDatagramAt = kEcatHeaderAt + ecat::kEcatHeaderSize;
// Bytes each datagram adds to its data: its header before and its working counter after.
constexpr size_t kDatagramOverhead = ecat::kDatagramHeaderSize + ecat::kWorkingCounterSize;

// Read commands carry zeros out; everything else carries the caller's data.
bool sendsZeros(uint8_t command) {
  return command == ecat::kNop || command == ecat::kAprd || command == ecat::kFprd ||
         command == ecat::kBrd || command == ecat::kLrd;
}

// lengthWord fills the length field and may carry the more flag; length alone sets how many bytes
// are copied or zeroed before the zero working counter.
void writeDatagram(uint8_t* at, uint8_t command, uint8_t index, uint16_t address, uint16_t offset,
                   uint16_t lengthWord, uint16_t length, const void* data) {
  at[ecat::kDatagramCommand] = command;
  at[ecat::kDatagramIndex] = index;
  writeLe16(at + ecat::kDatagramAdp, address);
  writeLe16(at + ecat::kDatagramAdo, offset);
  writeLe16(at + ecat::kDatagramLength, lengthWord);
  writeLe16(at + ecat::kDatagramInterrupt, 0);
  uint8_t* payload = at + ecat::kDatagramHeaderSize;
  if (sendsZeros(command) || data == nullptr) {
    std::memset(payload, 0, length);
  } else {
    std::memcpy(payload, data, length);
  }
  writeLe16(payload + length, 0);
}

}  // namespace

bool buildDatagram(NetPort& port, int slot, uint8_t command, uint16_t address, uint16_t offset,
                   uint16_t length, const void* data) {
  if (slot < 0 || slot >= kSlotCount || length > kMaxDatagramData) return false;
  uint8_t* frame = port.transmitBuffers[slot];
  // Frame-type bits plus the one datagram's bytes, counting header, data and working counter.
  writeLe16(frame + kEcatHeaderAt,
            static_cast<uint16_t>(ecat::kFrameTypeDatagrams + kDatagramOverhead + length));
  writeDatagram(frame + kFirstDatagramAt, command, port.slotIndex[slot], address, offset, length,
                length, data);
  port.transmitLengths[slot] = kFirstDatagramAt + kDatagramOverhead + length;
  return true;
}

uint16_t appendDatagram(NetPort& port, int slot, uint8_t command, bool more, uint16_t address,
                        uint16_t offset, uint16_t length, const void* data) {
  if (slot < 0 || slot >= kSlotCount) return 0;
  const size_t oldLength = port.transmitLengths[slot];
  // The slot must already hold a whole datagram, as buildDatagram leaves it, and the new one must
  // fit the buffer.
  if (oldLength < kFirstDatagramAt + kDatagramOverhead ||
      oldLength + kDatagramOverhead + length > kFrameBufferSize) {
    return 0;
  }
  uint8_t* frame = port.transmitBuffers[slot];
  const uint16_t header = readLe16(frame + kEcatHeaderAt);
  writeLe16(frame + kEcatHeaderAt, static_cast<uint16_t>(header + kDatagramOverhead + length));
  uint8_t* firstLength = frame + kFirstDatagramAt + ecat::kDatagramLength;
  // Only the first datagram's more flag is set here; a later one that gets a successor must have
  // been appended with more set.
  writeLe16(firstLength, readLe16(firstLength) | ecat::kDatagramMore);
  const uint16_t lengthWord = more ? (length | ecat::kDatagramMore) : length;
  writeDatagram(frame + oldLength, command, port.slotIndex[slot], address, offset, lengthWord,
                length, data);
  port.transmitLengths[slot] = oldLength + kDatagramOverhead + length;
  // Counted from the EtherCAT header, as received frames are stored: the frame's end so far, less
  // the Ethernet header, plus the new header.
  return static_cast<uint16_t>(oldLength - ecat::kEthernetHeaderSize + ecat::kDatagramHeaderSize);
}

int trailingWorkingCounter(const uint8_t* frame, size_t storedLength) {
  if (storedLength < ecat::kEcatHeaderSize) return -1;
  const size_t datagramBytes = readLe16(frame) & ecat::kFrameLengthMask;
  // The length field must cover one datagram's header and working counter, and must not claim more
  // bytes than were stored.
  if (datagramBytes < kDatagramOverhead || datagramBytes + ecat::kEcatHeaderSize > storedLength) {
    return -1;
  }
  return readLe16(frame + datagramBytes);
}

}  // namespace orvx
