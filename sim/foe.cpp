/*
 * An FoE server that accepts file writes in BOOT, acknowledges data packets and hands a completed
 * file to installFirmware at the next power-on. serve dispatches by opcode. writeRequest checks
 * state, name and password and starts a fresh file. dataPacket checks for repeats, faults, the
 * packet number and size, and detects the end of the file. receiving_, expected_, hasFile_ and
 * file_ carry a write across calls, while faults_ injects busy, error and wrong-acknowledge
 * answers, most of them acting once.
 */
#include "sim/foe.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "master/ethercat_protocol.h"
#include "sim/bytes.h"
#include "sim/firmware.h"

namespace orvx::sim {
namespace {

constexpr size_t kFoeHeaderSize = 6;  // opcode, reserved, 32-bit field

enum Opcode : uint8_t {
  kRead = 1,
  kWrite = 2,
  kData = 3,
  kAck = 4,
  kError = 5,
  kBusy = 6,
};

MailboxMessage foeMessage(uint8_t opcode, uint32_t field, const uint8_t* tail, size_t size) {
  // The data vector starts zeroed, so the reserved byte stays 0.
  MailboxMessage message{ecat::mbx::kTypeFoe, std::vector<uint8_t>(kFoeHeaderSize + size)};
  message.data[0] = opcode;
  put32(&message.data[2], field);
  std::copy(tail, tail + size, message.data.begin() + kFoeHeaderSize);
  return message;
}

// Busy: done and entire as 16-bit counts in the 32-bit field; we report the bytes taken so far
// and an unknown total.
MailboxMessage busy(size_t done) {
  // `done` is clamped to 0xFFFF and the upper half of the field stays 0.
  return foeMessage(kBusy, static_cast<uint16_t>(std::min<size_t>(done, 0xFFFF)), nullptr, 0);
}

}  // namespace

MailboxMessage foeError(uint32_t code, const std::string& text, size_t capacity) {
  // With capacity at or below the 6-byte header the text is dropped entirely. Capacity 10 keeps 4
  // characters.
  const size_t room = capacity > kFoeHeaderSize ? capacity - kFoeHeaderSize : 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return foeMessage(kError, code, bytes, std::min(text.size(), room));
}

uint32_t crc32(const std::vector<uint8_t>& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : data) {
    crc ^= byte;
    // Bitwise reflected CRC-32: `0u - (crc & 1u)` is all ones exactly when the low bit is set, so
    // the polynomial is xored in only then.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint8_t FoeServer::type() const {
  return ecat::mbx::kTypeFoe;
}

bool FoeServer::servesIn(uint16_t alState) const {
  return alState == ecat::al::kBoot || MailboxServer::servesIn(alState);
}

void FoeServer::serve(const MailboxContext& context, const uint8_t* data, size_t length,
                      std::vector<MailboxMessage>& replies) {
  // Too short to hold an FoE header, so the answer is a mailbox error rather than an FoE error.
  if (length < kFoeHeaderSize) return replies.push_back(mailboxError(mbx_error::kSizeTooShort));
  const size_t capacity = context.replyCapacity;
  switch (data[0]) {
    case kWrite:
      return replies.push_back(writeRequest(context, data, length));
    case kData:
      return replies.push_back(dataPacket(context, data, length));
    case kRead:
      return replies.push_back(foeError(foe_error::kNotFound, "no file to read", capacity));
    // An error from the master ends any write in progress and gets no reply.
    case kError:  // the master gives up: no answer
      receiving_ = false;
      return;
    default:
      return replies.push_back(foeError(foe_error::kIllegal, "unexpected opcode", capacity));
  }
}

MailboxMessage FoeServer::writeRequest(const MailboxContext& context, const uint8_t* data,
                                       size_t length) {
  const size_t capacity = context.replyCapacity;
  // Any write request cancels a write in progress, even one refused below.
  receiving_ = false;
  if (context.alState != ecat::al::kBoot) {
    return foeError(foe_error::kAccessDenied, "write only in BOOT", capacity);
  }
  // The name is the remainder of the mailbox data, taken byte for byte.
  const std::string name(data + kFoeHeaderSize, data + length);
  const auto& names = options_.acceptedNames;
  const bool known =
      names.empty() ? !name.empty() : std::find(names.begin(), names.end(), name) != names.end();
  if (!known) return foeError(foe_error::kNotFound, "file name refused", capacity);
  // The password travels in the 32-bit field.
  const uint32_t password = get32(data + 2);
  if (options_.password != 0 && password != options_.password) {
    return foeError(foe_error::kAccessDenied, "wrong password", capacity);
  }
  // A new write replaces the previous file, even a complete one not yet installed.
  file_ = FoeFile{name, password, {}, false};
  hasFile_ = true;
  installed_ = false;
  receiving_ = true;
  expected_ = 1;
  // busyForMs is consumed by this write, and its milliseconds are turned into an absolute
  // nanosecond deadline.
  busyUntilNs_ = context.nowNs + uint64_t{std::exchange(faults_.busyForMs, 0)} * 1'000'000;
  // The write request itself is acknowledged as packet 0.
  return acknowledge(0);
}

MailboxMessage FoeServer::dataPacket(const MailboxContext& context, const uint8_t* data,
                                     size_t length) {
  const size_t capacity = context.replyCapacity;
  const uint32_t packet = get32(data + 2);
  // A packet repeated because its acknowledge was lost is acknowledged again, not stored twice.
  const bool repeated =
      hasFile_ && packet > 0 && packet + 1 == expected_ && (receiving_ || file_.complete);
  if (repeated) return acknowledge(packet);
  if (!receiving_) return foeError(foe_error::kIllegal, "no write in progress", capacity);
  const size_t size = length - kFoeHeaderSize;
  // Faults are checked before the packet number, so a busy packet leaves expected_ unchanged and
  // may be sent again.
  if (const std::optional<MailboxMessage> fault = packetFault(context, size)) return *fault;
  if (packet != expected_) {
    receiving_ = false;
    return foeError(foe_error::kPacketNumber, "packet number wrong", capacity);
  }
  // With a request capacity of 128, maxData is 122. A 122-byte packet continues the file, while a
  // shorter one, including an empty one, ends it.
  const size_t maxData =
      context.requestCapacity > kFoeHeaderSize ? context.requestCapacity - kFoeHeaderSize : 0;
  // The size limit is checked before appending, so a refused packet leaves the stored data as it
  // was.
  if (file_.data.size() + size > options_.maxFileSize) {
    receiving_ = false;
    return foeError(foe_error::kDiskFull, "file too large", capacity);
  }
  file_.data.insert(file_.data.end(), data + kFoeHeaderSize, data + length);
  ++expected_;
  if (size < maxData) {
    file_.complete = true;
    receiving_ = false;
  }
  return acknowledge(packet);
}

// A packet the faults claim: "busy" (the master sends it again) or an error that ends the write.
std::optional<MailboxMessage> FoeServer::packetFault(const MailboxContext& context, size_t size) {
  const size_t capacity = context.replyCapacity;
  // While the busy window lasts, busyPackets is not consumed.
  if (context.nowNs < busyUntilNs_) return busy(file_.data.size());
  if (faults_.busyPackets > 0) {
    --faults_.busyPackets;
    return busy(file_.data.size());
  }
  if (const uint32_t code = std::exchange(faults_.errorNext, 0)) {
    receiving_ = false;
    return foeError(code, "error on request", capacity);
  }
  // Example: abortAfter 1000 with 900 bytes stored and a 200-byte packet gives 1100, so the write
  // breaks off and the limit is cleared.
  if (faults_.abortAfter && file_.data.size() + size > *faults_.abortAfter) {
    faults_.abortAfter.reset();
    receiving_ = false;
    return foeError(faults_.abortCode, "transfer aborted", capacity);
  }
  return std::nullopt;
}

void FoeServer::poweredOn(Esc& esc) {
  // Power-on ends any write in progress.
  reset();
  // Each completed file is installed once.
  if (!hasFile_ || !file_.complete || installed_) return;
  installed_ = true;
  installFirmware(esc, file_.data);
}

MailboxMessage FoeServer::acknowledge(uint32_t packet) {
  // A one-shot fault: this acknowledge names the following packet number.
  if (std::exchange(faults_.wrongAckNext, false)) ++packet;
  return foeMessage(kAck, packet, nullptr, 0);
}

}  // namespace orvx::sim
