/*
 * Finds the master-to-slave and slave-to-master mailbox sync managers in the ESC's SM registers.
 * It keeps their mailbox full flag, the read mailbox's ECAT event bit and the repeat handshake in
 * step with them. take(), place() and the repeat calls work on the areas that refresh() last
 * stored, so refresh() has to run after the master changes SM registers. Wire accesses are checked
 * with wrap-around at kMemorySize.
 */
#include "sim/mailbox_sync.h"

#include <algorithm>

#include "master/ethercat_protocol.h"
#include "sim/esc.h"

namespace orvx::sim {
namespace {

using namespace ecat;

constexpr uint32_t kMemorySize = reg::kEscMemorySize;
constexpr uint8_t kModeBits = 0x03;
constexpr uint8_t kModeMailbox = 0x02;
constexpr uint8_t kControlEcatEvent = 0x20;
constexpr uint16_t kFirstSmEvent = 0x0010;  // 0x0210 bit 4 + n: SM n

uint16_t smRegister(uint8_t sm, size_t offset) {
  return static_cast<uint16_t>(reg::kSmBase + reg::kSmStride * sm + offset);
}

MailboxArea readArea(const Esc& esc, uint8_t sm) {
  MailboxArea area;
  area.sm = sm;
  area.start = esc.read16(smRegister(sm, ecat::sm::kStart));
  area.length = esc.read16(smRegister(sm, ecat::sm::kLength));
  area.control = esc.peek(smRegister(sm, ecat::sm::kControl));
  const bool enabled = (esc.peek(smRegister(sm, ecat::sm::kActivate)) & ecat::sm::kActivateEnable);
  // The end is summed in 32 bits, so start 0xFFF0 with length 0x20 gives 0x10010 instead of
  // wrapping to 0x0010.
  area.valid = enabled && (area.control & kModeBits) == kModeMailbox &&
               area.length >= mbx::kHeaderSize && area.start + uint32_t{area.length} <= kMemorySize;
  return area;
}

// The first enabled mailbox SM of the direction: ECAT writes (`toSlave`) or ECAT reads.
MailboxArea findArea(const Esc& esc, bool toSlave) {
  // SMs are scanned in index order, so when two valid mailbox SMs share a direction the lower
  // index wins. No match returns a default, invalid area.
  for (uint8_t n = 0; n < esc.identity().smCount; ++n) {
    const MailboxArea area = readArea(esc, n);
    const bool writes = (area.control & ecat::sm::kControlDirectionMask) == ecat::sm::kControlWrite;
    if (area.valid && writes == toSlave) return area;
  }
  return MailboxArea{};
}

}  // namespace

bool accessTouches(uint16_t address, size_t length, uint32_t first, uint32_t count) {
  const uint64_t end = uint64_t{address} + length;
  // This tests half-open ranges: [from, to) overlaps [first, first + count).
  const auto hit = [&](uint64_t from, uint64_t to) { return from < first + count && first < to; };
  if (hit(address, std::min<uint64_t>(end, kMemorySize))) return true;
  // The wrapped tail is checked from address 0. An access of 4 bytes starting 2 before kMemorySize
  // checks its last 2 bytes as [0, 2).
  return end > kMemorySize && hit(0, end - kMemorySize);
}

bool MailboxSync::refresh(Esc& esc) {
  const MailboxArea write = findArea(esc, true);
  const MailboxArea read = findArea(esc, false);
  const bool changed = !(write == write_) || !(read == read_);
  if (!(write == write_)) {
    // The full flag is cleared in the old SM before switching and then in the new one, so neither
    // keeps a stale full state.
    if (write_.valid) setFull(esc, write_, false);
    write_ = write;
    if (write_.valid) setFull(esc, write_, false);
  }
  if (!(read == read_)) {
    if (read_.valid) setFull(esc, read_, false);
    read_ = read;
    if (read_.valid) {
      setFull(esc, read_, false);
      // The current request bit is recorded and mirrored into the acknowledge, so a toggle made
      // before this area existed is not reported as a new repeat request.
      repeatSeen_ = esc.peek(smRegister(read_.sm, ecat::sm::kActivate)) & ecat::sm::kActivateRepeat;
      acknowledgeRepeat(esc);
    }
  }
  return changed;
}

bool MailboxSync::full(const Esc& esc, const MailboxArea& area) const {
  return area.valid &&
         (esc.peek(smRegister(area.sm, ecat::sm::kStatus)) & ecat::sm::kStatusMailboxFull);
}

void MailboxSync::setFull(Esc& esc, const MailboxArea& area, bool full) {
  const uint16_t status = smRegister(area.sm, ecat::sm::kStatus);
  const uint8_t bit = ecat::sm::kStatusMailboxFull;
  esc.poke(status,
           static_cast<uint8_t>(full ? (esc.peek(status) | bit) : (esc.peek(status) & ~bit)));
  const bool isRead = (area.control & ecat::sm::kControlDirectionMask) != ecat::sm::kControlWrite;
  // Only read-direction SMs 0 to 7 map to an event bit. A write mailbox only changes its status
  // byte.
  if (!isRead || area.sm >= 8) return;
  // For SM 1 this is 0x0010 << 1 = 0x0020.
  const auto event = static_cast<uint16_t>(kFirstSmEvent << area.sm);
  uint16_t request = esc.read16(reg::kEcatEventRequest) & static_cast<uint16_t>(~event);
  // The SM's bit is cleared first and then set only when the mailbox is full and control bit 5
  // asks for the event. All other event bits are kept.
  if (full && (area.control & kControlEcatEvent)) request |= event;
  esc.write16(reg::kEcatEventRequest, request);
}

bool MailboxSync::touches(const MailboxArea& area, uint16_t address, size_t length) const {
  return area.valid && accessTouches(address, length, area.start, area.length);
}

bool MailboxSync::completes(const MailboxArea& area, uint16_t address, size_t length) const {
  // The last byte is start + length - 1, so start 0x1000 with length 128 checks only 0x107F.
  return area.valid && accessTouches(address, length, area.start + area.length - 1u, 1);
}

bool MailboxSync::touchesRegisters(uint16_t address, size_t length) const {
  // Any SM block may become a mailbox; a change anywhere in the SM registers is worth a look.
  return accessTouches(address, length, reg::kSmBase, reg::kSmStride * 16u);
}

std::vector<uint8_t> MailboxSync::take(Esc& esc) {
  // The whole configured length is copied, whatever the header inside says.
  std::vector<uint8_t> request(write_.length);
  for (uint16_t i = 0; i < write_.length; ++i) {
    request[i] = esc.peek(static_cast<uint16_t>(write_.start + i));
  }
  // Clearing full lets the master write the next request.
  setFull(esc, write_, false);
  return request;
}

void MailboxSync::place(Esc& esc, const std::vector<uint8_t>& mailbox) {
  for (uint16_t i = 0; i < read_.length; ++i) {
    esc.poke(static_cast<uint16_t>(read_.start + i), i < mailbox.size() ? mailbox[i] : 0);
  }
  setFull(esc, read_, true);
}

bool MailboxSync::repeatRequested(const Esc& esc) {
  if (!read_.valid) return false;
  const bool bit = esc.peek(smRegister(read_.sm, ecat::sm::kActivate)) & ecat::sm::kActivateRepeat;
  // The bit is compared with the last value seen, so a request held at the same level is reported
  // only once.
  if (bit == repeatSeen_) return false;
  repeatSeen_ = bit;
  return true;
}

void MailboxSync::acknowledgeRepeat(Esc& esc) {
  const uint16_t pdi = smRegister(read_.sm, ecat::sm::kPdiControl);
  const uint8_t ack = ecat::sm::kPdiRepeatAck;
  // The acknowledge bit is mirrored from repeatSeen_, not read back from the request bit.
  esc.poke(pdi, static_cast<uint8_t>(repeatSeen_ ? (esc.peek(pdi) | ack) : (esc.peek(pdi) & ~ack)));
}

}  // namespace orvx::sim
