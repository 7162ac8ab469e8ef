/*
 * Sends EtherCAT datagrams through the frame slots of a NetPort: each call claims a slot, builds
 * one or more datagrams in it, exchanges the frame, copies what the reply holds and releases the
 * slot. exchangeDatagram serves every single-datagram read and write, and the word forms wrap it
 * with little-endian conversion. fprdPair and configuredReadMulti stack several configured reads
 * in one frame, record where each datagram's data lies in the reply and take each datagram's
 * working counter from the 16-bit word right after its data.
 */
#include "master/datagram_services.h"

#include <cstring>

#include "master/byte_order.h"
#include "master/frame_builder.h"

namespace orvx {
namespace {

// Result for a missing slot, a failed build or, in the two multi-datagram reads, no reply; callers
// see it as a negative working counter.
constexpr int kFailed = -1;

// Claims a slot, exchanges one datagram and copies a read's reply; the slot is always released.
int exchangeDatagram(NetPort& port, uint8_t command, uint16_t address, uint16_t offset,
                     uint16_t length, const void* data, void* readBuffer, uint32_t timeout) {
  const int slot = claimSlot(port);
  if (slot == kNoSlot) return kFailed;
  // A datagram that could not be built gives its slot back without anything being sent.
  if (!buildDatagram(port, slot, command, address, offset, length, data)) {
    releaseSlot(port, slot, FrameSlotState::Empty);
    return kFailed;
  }
  const int workingCounter = exchangeSlot(port, slot, timeout);
  // Reads copy only on a working counter above 0, so a buffer is never filled from a reply that no
  // slave served; writes pass a null buffer.
  if (readBuffer != nullptr && workingCounter > 0) {
    std::memcpy(readBuffer, slotReply(port, slot) + kFirstDataOffset, length);
  }
  releaseSlot(port, slot, FrameSlotState::Empty);
  return workingCounter;
}

}  // namespace

int brd(NetPort& port, uint16_t address, uint16_t offset, uint16_t length, void* buffer,
        uint32_t timeout) {
  return exchangeDatagram(port, ecat::kBrd, address, offset, length, nullptr, buffer, timeout);
}

int bwr(NetPort& port, uint16_t address, uint16_t offset, uint16_t length, const void* data,
        uint32_t timeout) {
  return exchangeDatagram(port, ecat::kBwr, address, offset, length, data, nullptr, timeout);
}

int aprd(NetPort& port, uint16_t position, uint16_t offset, uint16_t length, void* buffer,
         uint32_t timeout) {
  return exchangeDatagram(port, ecat::kAprd, position, offset, length, nullptr, buffer, timeout);
}

int apwr(NetPort& port, uint16_t position, uint16_t offset, uint16_t length, const void* data,
         uint32_t timeout) {
  return exchangeDatagram(port, ecat::kApwr, position, offset, length, data, nullptr, timeout);
}

uint16_t aprdw(NetPort& port, uint16_t position, uint16_t offset, uint32_t timeout) {
  // Zeroed first because aprd leaves the buffer untouched when nothing was received, which makes 0
  // the result of a failed read.
  uint8_t word[2] = {0, 0};
  aprd(port, position, offset, sizeof word, word, timeout);
  return readLe16(word);
}

int apwrw(NetPort& port, uint16_t position, uint16_t offset, uint16_t value, uint32_t timeout) {
  uint8_t word[2];
  // writeLe16 puts the value in little-endian order whatever the host's byte order.
  writeLe16(word, value);
  return apwr(port, position, offset, sizeof word, word, timeout);
}

int fprd(NetPort& port, uint16_t station, uint16_t offset, uint16_t length, void* buffer,
         uint32_t timeout) {
  return exchangeDatagram(port, ecat::kFprd, station, offset, length, nullptr, buffer, timeout);
}

int fpwr(NetPort& port, uint16_t station, uint16_t offset, uint16_t length, const void* data,
         uint32_t timeout) {
  return exchangeDatagram(port, ecat::kFpwr, station, offset, length, data, nullptr, timeout);
}

uint16_t fprdw(NetPort& port, uint16_t station, uint16_t offset, uint32_t timeout) {
  uint8_t word[2] = {0, 0};
  fprd(port, station, offset, sizeof word, word, timeout);
  return readLe16(word);
}

int fpwrw(NetPort& port, uint16_t station, uint16_t offset, uint16_t value, uint32_t timeout) {
  uint8_t word[2];
  writeLe16(word, value);
  return fpwr(port, station, offset, sizeof word, word, timeout);
}

int fprdPair(NetPort& port, uint16_t station, RegisterRead first, RegisterRead second,
             uint32_t timeout, int& secondWorkingCounter) {
  // Set before any early return, so the caller sees -1 for the second read as well when no slot is
  // free.
  secondWorkingCounter = kFailed;
  const int slot = claimSlot(port);
  if (slot == kNoSlot) return kFailed;
  buildDatagram(port, slot, ecat::kFprd, station, first.offset, first.length, nullptr);
  // appendDatagram returns where the second datagram's data sits in the reply; false marks it as
  // the frame's last datagram, as configuredReadMulti does for its last.
  const uint16_t secondAt = appendDatagram(port, slot, ecat::kFprd, false, station, second.offset,
                                           second.length, nullptr);
  int firstWorkingCounter = kFailed;
  // Unlike exchangeDatagram, this copies both buffers whenever any reply came, even when the
  // working counters are 0.
  if (exchangeSlot(port, slot, timeout) >= 0) {
    const uint8_t* reply = slotReply(port, slot);
    std::memcpy(first.buffer, reply + kFirstDataOffset, first.length);
    std::memcpy(second.buffer, reply + secondAt, second.length);
    // Each datagram's working counter is the word right after its data, e.g. a 2-byte first read
    // has it at kFirstDataOffset + 2.
    firstWorkingCounter = readLe16(reply + kFirstDataOffset + first.length);
    secondWorkingCounter = readLe16(reply + secondAt + second.length);
  }
  releaseSlot(port, slot, FrameSlotState::Empty);
  return firstWorkingCounter;
}

int configuredReadMulti(NetPort& port, int count, const uint16_t* stations, AlStatusRecord* results,
                        uint32_t timeout) {
  // Six bytes cover the AL status, the reserved word and the AL status code, read from the AL
  // status register onward.
  constexpr uint16_t kBlock = 6;
  if (count < 1 || count > kMaxReadMulti || stations == nullptr || results == nullptr) {
    return kFailed;
  }
  const int slot = claimSlot(port);
  if (slot == kNoSlot) return kFailed;
  // Holds the reply position of each station's block; the first datagram's data always starts at
  // kFirstDataOffset.
  uint16_t dataOffsets[kMaxReadMulti];
  buildDatagram(port, slot, ecat::kFprd, stations[0], ecat::reg::kAlStatus, kBlock, nullptr);
  dataOffsets[0] = kFirstDataOffset;
  for (int i = 1; i < count; ++i) {
    // Every datagram but the last is appended with the flag true.
    dataOffsets[i] = appendDatagram(port, slot, ecat::kFprd, i + 1 < count, stations[i],
                                    ecat::reg::kAlStatus, kBlock, nullptr);
  }
  // Only the frame's single result is returned; no per-datagram working counter is read here.
  const int workingCounter = exchangeSlot(port, slot, timeout);
  if (workingCounter >= 0) {
    const uint8_t* reply = slotReply(port, slot);
    for (int i = 0; i < count; ++i) {
      const uint8_t* block = reply + dataOffsets[i];
      // Each block holds three little-endian words, at offsets 0, 2 and 4.
      results[i] = AlStatusRecord{readLe16(block), readLe16(block + 2), readLe16(block + 4)};
    }
  }
  releaseSlot(port, slot, FrameSlotState::Empty);
  return workingCounter;
}

}  // namespace orvx
