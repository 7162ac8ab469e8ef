#include "master/coe_sdo.h"

#include <algorithm>
#include <cstring>

#include "master/coe_common.h"
#include "master/mailbox.h"
#include "master/master_timing.h"

namespace orvx {
namespace {

using namespace coe_layout;

constexpr uint8_t kUploadRequest = 0x40;
constexpr uint8_t kCompleteAccess = 0x10;
constexpr uint8_t kUploadSegmentRequest = 0x60;
constexpr uint8_t kDownloadRequest = 0x21;
constexpr uint8_t kExpeditedDownload = 0x23;
constexpr uint8_t kToggle = 0x10;
constexpr uint8_t kLastSegment = 0x01;
constexpr uint8_t kExpeditedBit = 0x02;
constexpr uint16_t kRequestLength = 10;
constexpr int kSegmentCapacity = 7;  // data bytes of a segment that needs no size field

struct Transfer {
  MasterContext& context;
  uint16_t slave;
  uint16_t index;
  uint8_t subIndex;
  uint32_t timeout;
  MailboxBuffer request;
  MailboxBuffer reply;

  SlaveRecord& record() { return context.slaves[slave]; }

  // Sends the request and waits for any reply; returns the working counter of the step that
  // failed, or the reply's.
  int exchange() {
    const int sent = mailboxSend(context, slave, request, timeoutSafe);
    if (sent <= 0) return sent;
    return mailboxReceive(context, slave, reply, timeout);
  }

  bool isResponseFor(uint16_t wantedIndex) const {
    return coeService(reply) == ecat::coe::kServiceSdoResponse && !isSdoAbort(reply) &&
           readLe16(reply.bytes + kIndex) == wantedIndex;
  }

  bool isResponseForEntry() const {
    return isResponseFor(index) && reply.bytes[kSubIndex] == subIndex;
  }

  int fail() {
    reportWrongReply(context, slave, index, subIndex, reply);
    return 0;
  }

  int bufferTooSmall() {
    context.errors.pushPacketError(slave, index, subIndex, kPacketBufferTooSmall);
    return 0;
  }

  void flushReadMailbox() {
    MailboxBuffer stale;
    mailboxReceive(context, slave, stale, 0);
  }

  void beginRequest(uint16_t length, uint8_t command, uint8_t sentSubIndex) {
    beginCoe(request, record(), length, ecat::coe::kServiceSdoRequest);
    request.bytes[kCommand] = command;
    writeLe16(request.bytes + kIndex, index);
    request.bytes[kSubIndex] = sentSubIndex;
  }
};

// Complete access starts at sub-index 0 or 1; anything above is sent as 1.
uint8_t completeAccessSubIndex(bool completeAccess, uint8_t subIndex) {
  return completeAccess && subIndex > 1 ? 1 : subIndex;
}

// Fetches the rest of a normal upload segment by segment; `received` bytes are already there.
int uploadSegments(Transfer& t, int& size, uint8_t* buffer, int received, int total) {
  uint8_t toggle = 0;
  // Each useful segment carries at least one byte, so the object's size bounds the requests.
  for (int segments = 0; segments <= total; ++segments) {
    t.beginRequest(kRequestLength, static_cast<uint8_t>(kUploadSegmentRequest + toggle),
                   t.subIndex);
    const int workingCounter = t.exchange();
    if (workingCounter <= 0) return workingCounter;
    const uint8_t command = t.reply.bytes[kCommand];
    if (coeService(t.reply) != ecat::coe::kServiceSdoResponse || command >= 0x20) return t.fail();
    int pieceLength = t.reply.length() - 3;
    if ((command & kLastSegment) && pieceLength == kSegmentCapacity) {
      pieceLength -= (command >> 1) & 0x07;
    }
    pieceLength = std::clamp(pieceLength, 0, std::max(0, replyDataLength(t.reply, t.record()) - 3));
    if (received + pieceLength > size) return t.bufferTooSmall();
    std::memcpy(buffer + received, t.reply.bytes + kSegmentData, pieceLength);
    received += pieceLength;
    if (command & kLastSegment) {
      size = received;
      return workingCounter;
    }
    toggle ^= kToggle;
  }
  return t.fail();
}

int upload(Transfer& t, int& size, uint8_t* buffer) {
  const uint8_t command = t.reply.bytes[kCommand];
  if (command & kExpeditedBit) {
    const int length = 4 - ((command >> 2) & 0x03);
    if (size < length) return t.bufferTooSmall();
    std::memcpy(buffer, t.reply.bytes + kDataWord, length);
    size = length;
    return 1;
  }
  const uint32_t total = readLe32(t.reply.bytes + kDataWord);
  if (total > static_cast<uint32_t>(size)) return t.bufferTooSmall();
  const int inReply = std::max(0, replyDataLength(t.reply, t.record()) - 10);
  if (inReply >= static_cast<int>(total)) {
    std::memcpy(buffer, t.reply.bytes + kData, total);
    size = static_cast<int>(total);
    return 1;
  }
  std::memcpy(buffer, t.reply.bytes + kData, inReply);
  return uploadSegments(t, size, buffer, inReply, static_cast<int>(total));
}

// Sends the rest of a normal download in segments; a segment that is lost ends the transfer,
// since skipping it would leave the object with a hole.
int downloadSegments(Transfer& t, const uint8_t* data, int sent, int size, int workingCounter) {
  const int capacity = t.record().mailboxLength - 16 + kSegmentCapacity;
  uint8_t toggle = 0;
  while (sent < size) {
    const int piece = std::min(size - sent, capacity);
    const bool last = sent + piece == size;
    uint8_t command = last ? kLastSegment : 0;
    uint16_t length = static_cast<uint16_t>(piece + 3);
    if (last && piece < kSegmentCapacity) {
      length = kRequestLength;
      command = static_cast<uint8_t>(kLastSegment + ((kSegmentCapacity - piece) << 1));
    }
    beginCoe(t.request, t.record(), length, ecat::coe::kServiceSdoRequest);
    t.request.bytes[kCommand] = static_cast<uint8_t>(command + toggle);
    std::memcpy(t.request.bytes + kSegmentData, data + sent, piece);
    workingCounter = t.exchange();
    if (workingCounter <= 0) return workingCounter;
    const uint8_t replyCommand = t.reply.bytes[kCommand];
    if (coeService(t.reply) != ecat::coe::kServiceSdoResponse || replyCommand < 0x20 ||
        replyCommand > 0x3F) {
      return t.fail();
    }
    sent += piece;
    toggle ^= kToggle;
  }
  return workingCounter;
}

int downloadExpedited(Transfer& t, int size, const uint8_t* data) {
  t.beginRequest(kRequestLength, static_cast<uint8_t>(kExpeditedDownload | ((4 - size) << 2)),
                 t.subIndex);
  std::memcpy(t.request.bytes + kDataWord, data, size);
  const int workingCounter = t.exchange();
  if (workingCounter <= 0) return workingCounter;
  return t.isResponseForEntry() ? workingCounter : t.fail();
}

int downloadNormal(Transfer& t, bool completeAccess, int size, const uint8_t* data) {
  const int firstPiece = std::min(size, t.record().mailboxLength - 16);
  t.beginRequest(static_cast<uint16_t>(firstPiece + kRequestLength),
                 completeAccess ? kDownloadRequest | kCompleteAccess : kDownloadRequest,
                 completeAccessSubIndex(completeAccess, t.subIndex));
  writeLe32(t.request.bytes + kDataWord, static_cast<uint32_t>(size));
  std::memcpy(t.request.bytes + kData, data, firstPiece);
  const int workingCounter = t.exchange();
  if (workingCounter <= 0) return workingCounter;
  if (!t.isResponseFor(t.index) ||
      t.reply.bytes[kSubIndex] != completeAccessSubIndex(completeAccess, t.subIndex)) {
    return t.fail();
  }
  return downloadSegments(t, data, firstPiece, size, workingCounter);
}

}  // namespace

int sdoRead(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
            bool completeAccess, int& size, void* buffer, uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  if (!hasMailbox(context.slaves[slave]) || buffer == nullptr || size < 0) return 0;
  Transfer t{context, slave, index, subIndex, timeout, {}, {}};
  t.flushReadMailbox();
  t.beginRequest(kRequestLength, completeAccess ? kUploadRequest | kCompleteAccess : kUploadRequest,
                 completeAccessSubIndex(completeAccess, subIndex));
  const int workingCounter = t.exchange();
  if (workingCounter <= 0) return workingCounter;
  if (!t.isResponseFor(index)) return t.fail();
  const int result = upload(t, size, static_cast<uint8_t*>(buffer));
  return result == 1 ? workingCounter : result;
}

int sdoWrite(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
             bool completeAccess, int size, const void* data, uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  const SlaveRecord& record = context.slaves[slave];
  if (!hasMailbox(record) || record.mailboxLength <= 16 || data == nullptr || size < 1) return 0;
  Transfer t{context, slave, index, subIndex, timeout, {}, {}};
  t.flushReadMailbox();
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size <= 4 && !completeAccess) return downloadExpedited(t, size, bytes);
  return downloadNormal(t, completeAccess, size, bytes);
}

}  // namespace orvx
