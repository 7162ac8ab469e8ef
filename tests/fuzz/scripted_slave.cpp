/*
 * Answers each sent frame at once with a copy of it, queued for receive. When the frame is a
 * configured read of the layout's station, the datagram data and working counter come from the
 * script. play resets the position, the repeat bit and any pending replies, so each run starts
 * clean. read consumes script entries as status and read-mailbox polls arrive, and skip never
 * moves past the end. Writes to the station get working counter 1, and only the repeat bit is kept
 * from them. Only a frame's first datagram is examined.
 */
#include "tests/fuzz/scripted_slave.h"

#include <algorithm>
#include <cstring>

#include "master/byte_order.h"
#include "master/ethercat_protocol.h"

namespace orvx::fuzz {
namespace {

constexpr size_t kDatagramAt = ecat::kEthernetHeaderSize + ecat::kEcatHeaderSize;
constexpr size_t kDataAt = kDatagramAt + ecat::kDatagramHeaderSize;
constexpr uint16_t kSm0Status = ecat::reg::kSmBase + ecat::sm::kStatus;
constexpr uint16_t kSm1 = ecat::reg::kSmBase + ecat::reg::kSmStride;
constexpr uint16_t kSm1Status = kSm1 + ecat::sm::kStatus;
constexpr uint16_t kSm1Activate = kSm1 + ecat::sm::kActivate;
constexpr uint16_t kSm1PdiControl = kSm1 + ecat::sm::kPdiControl;
constexpr uint8_t kUnknownType = 0x0F;

}  // namespace

void ScriptedSlave::play(const MailboxLayout& layout, const uint8_t* script, size_t size) {
  layout_ = layout;
  script_.assign(script, script + size);
  at_ = 0;
  repeat_ = 0;
  replies_.clear();
}

uint16_t ScriptedSlave::nextLength() const {
  // 1 is not kScriptEmpty, so a played-out slave always reports SM1 as full.
  if (playedOut()) return 1;  // the closing mailbox
  return readLe16(&script_[at_]);
}

void ScriptedSlave::skip(size_t bytes) {
  at_ = std::min(script_.size(), at_ + bytes);
}

uint16_t ScriptedSlave::read(uint16_t offset, uint8_t* data, size_t length) {
  if (offset == kSm0Status) return 1;  // always empty
  if (offset == kSm1PdiControl) {
    // The acknowledge mirrors the repeat request last written.
    data[0] = repeat_ ? ecat::sm::kPdiRepeatAck : 0;
    return 1;
  }
  if (offset == kSm1Status) {
    // An empty entry is consumed by the status poll itself, so the next poll looks at the
    // following entry.
    const bool empty = nextLength() == kScriptEmpty;
    if (empty) skip(2);
    data[0] = empty ? 0 : ecat::sm::kStatusMailboxFull;
    // A read of 2 or more bytes also gets the next byte, with enable set and the last repeat bit
    // echoed.
    if (length > 1) data[1] = static_cast<uint8_t>(ecat::sm::kActivateEnable | repeat_);
    return 1;
  }
  if (offset != layout_.readOffset) return 0;
  const uint16_t entry = nextLength();
  if (playedOut()) {
    // Only byte 5 is set, to kUnknownType, and only when the read is long enough to hold it.
    if (length > 5) data[5] = kUnknownType;
    return 1;
  }
  skip(2);
  if (entry == kScriptLost) return 0;
  // Copies the least of the entry length, the datagram length and what remains of the script. An
  // entry of 300 read through 128 bytes copies 128 bytes but still skips 300.
  const size_t copied = std::min<size_t>({entry, length, script_.size() - at_});
  std::memcpy(data, &script_[at_], copied);
  skip(entry);
  return 1;
}

int ScriptedSlave::send(const uint8_t* frame, size_t length) {
  if (length < kDataAt + ecat::kWorkingCounterSize) return -1;
  if (clock != nullptr && playedOut()) clock->advance(kPlayedOutStep);
  std::vector<uint8_t> reply(frame, frame + length);
  uint8_t* datagram = &reply[kDatagramAt];
  const uint16_t station = readLe16(datagram + ecat::kDatagramAdp);
  const uint16_t offset = readLe16(datagram + ecat::kDatagramAdo);
  const size_t dataLength = readLe16(datagram + ecat::kDatagramLength) & ecat::kDatagramLengthMask;
  // A declared data length that runs past the frame is refused, like a short frame.
  if (kDataAt + dataLength + ecat::kWorkingCounterSize > length) return -1;
  uint8_t* data = &reply[kDataAt];
  uint16_t workingCounter = 0;
  if (station == layout_.station && datagram[ecat::kDatagramCommand] == ecat::kFprd) {
    workingCounter = read(offset, data, dataLength);
  } else if (station == layout_.station && datagram[ecat::kDatagramCommand] == ecat::kFpwr) {
    if (offset == kSm1Status && dataLength > 1) repeat_ = data[1] & ecat::sm::kActivateRepeat;
    if (offset == kSm1Activate) repeat_ = data[0] & ecat::sm::kActivateRepeat;
    workingCounter = 1;
  }
  writeLe16(data + dataLength, workingCounter);
  reply[ecat::kSourceMacOffset] |= ecat::kSourceMacLocalBit;
  // Zero-padded to the Ethernet minimum, so receive reports the padded size.
  reply.resize(std::max(reply.size(), ecat::kEthernetMinFrame), 0);
  replies_.push_back(std::move(reply));
  return 0;
}

int ScriptedSlave::receive(uint8_t* buffer, size_t capacity) {
  if (replies_.empty()) return 0;
  const std::vector<uint8_t> frame = std::move(replies_.front());
  replies_.pop_front();
  // Longer frames are cut to capacity, but the full size is still returned.
  std::memcpy(buffer, frame.data(), std::min(capacity, frame.size()));
  return static_cast<int>(frame.size());
}

}  // namespace orvx::fuzz
