#include "master/coe_sdo.h"

#include <algorithm>
#include <cstring>

#include "master/coe_common.h"
#include "master/mailbox.h"
#include "master/master_timing.h"

namespace orvx {
namespace {

using namespace ecat::coe;

// Commands of the requests (client command specifiers in bits 5-7).
constexpr uint8_t kUploadRequest = 0x40;
constexpr uint8_t kUploadSegmentRequest = 0x60;
constexpr uint8_t kDownloadRequest = 0x21;  // size indicated
constexpr uint8_t kExpeditedDownload = 0x23;
constexpr uint16_t kRequestLength = 10;
// What a normal transfer's first mailbox carries besides data: CoE word, command, index,
// sub-index and the size word.
constexpr int kInitiateOverhead = 10;

struct Transfer {
  MasterContext& context;
  uint16_t slave;
  uint16_t index;
  uint8_t subIndex;
  uint32_t timeout;
  MailboxBuffer request;
  MailboxBuffer reply;
  MailboxBuffer dropped;     // the last reply that belonged to another exchange
  uint8_t sentSubIndex = 0;  // the sub-index the requests name
  uint8_t awaited = 0;       // command specifier of the response the request calls for
  uint8_t toggle = 0;        // of the segment that waits

  SlaveRecord& record() { return context.slaves[slave]; }

  // Sends the request and waits for the reply that answers it (see answers()). Returns the
  // working counter of the step that failed, or the reply's; 0 when only other replies came,
  // reported as a wrong reply.
  int exchange(uint8_t specifier) {
    awaited = specifier;
    const int sent = mailboxSend(context, slave, request, timeoutSafe);
    if (sent <= 0) {
      mailboxReplyOwed(context, slave);  // the write may have arrived all the same
      return sent;
    }
    const int received =
        mailboxReceiveMatching(context, slave, reply, timeout, &answers, this, dropped);
    if (received <= 0 && dropped.type() != 0) {
      reportWrongReply(context, slave, index, subIndex, dropped);
      return 0;
    }
    return received;
  }

  // The SDO response of the awaited kind for this object (a segment: with the toggle sent), or
  // an abort of this object.
  static bool answers(const MailboxBuffer& reply, const void* exchange) {
    const Transfer& t = *static_cast<const Transfer*>(exchange);
    const uint8_t command = reply.bytes[kCommand];
    const bool sameObject =
        readLe16(reply.bytes + kIndex) == t.index && reply.bytes[kSubIndex] == t.sentSubIndex;
    if (isSdoAbort(reply)) return sameObject;
    if (coeService(reply) != kServiceSdoResponse) return false;
    const uint8_t specifier = command & kCommandSpecifierMask;
    if (specifier != t.awaited) return false;
    if (specifier == kUploadSegmentResponse || specifier == kDownloadSegmentResponse) {
      return (command & kToggle) == t.toggle;
    }
    return sameObject;
  }

  int fail() {
    reportWrongReply(context, slave, index, subIndex, reply);
    return 0;
  }

  int bufferTooSmall() {
    context.errors.pushPacketError(slave, index, subIndex, kPacketBufferTooSmall);
    return 0;
  }

  void beginRequest(uint16_t length, uint8_t command) {
    beginCoe(request, record(), length, kServiceSdoRequest);
    request.bytes[kCommand] = command;
    writeLe16(request.bytes + kIndex, index);
    request.bytes[kSubIndex] = sentSubIndex;
  }
};

// Complete access starts at sub-index 0 or 1; anything above is sent as 1.
uint8_t completeAccessSubIndex(bool completeAccess, uint8_t subIndex) {
  return completeAccess && subIndex > 1 ? 1 : subIndex;
}

// Data bytes of an upload segment: the segment after its header, a last segment of the shortest
// size less the bytes its command marks unused; never more than the read mailbox holds.
int segmentDataLength(Transfer& t, uint8_t command) {
  int length = t.reply.length() - static_cast<int>(kSegmentHeader);
  if ((command & kLastSegment) && length == static_cast<int>(kSegmentCapacity)) {
    length -= (command >> kSegmentUnusedShift) & kSegmentUnusedMask;
  }
  const int room = replyDataLength(t.reply, t.record()) - static_cast<int>(kSegmentHeader);
  return std::clamp(length, 0, std::max(0, room));
}

// Fetches the rest of a normal upload segment by segment; `received` bytes are already there.
int uploadSegments(Transfer& t, int& size, uint8_t* buffer, int received, int total) {
  t.toggle = 0;
  // Each useful segment carries at least one byte, so the object's size bounds the requests.
  for (int segments = 0; segments <= total; ++segments) {
    t.beginRequest(kRequestLength, static_cast<uint8_t>(kUploadSegmentRequest + t.toggle));
    const int workingCounter = t.exchange(kUploadSegmentResponse);
    if (workingCounter <= 0) return workingCounter;
    if (isSdoAbort(t.reply)) return t.fail();
    const uint8_t command = t.reply.bytes[kCommand];
    const int pieceLength = segmentDataLength(t, command);
    if (received + pieceLength > size) return t.bufferTooSmall();
    std::memcpy(buffer + received, t.reply.bytes + kSegmentData, pieceLength);
    received += pieceLength;
    if (command & kLastSegment) {
      size = received;
      return workingCounter;
    }
    t.toggle ^= kToggle;
  }
  return t.fail();
}

int upload(Transfer& t, int& size, uint8_t* buffer) {
  const uint8_t command = t.reply.bytes[kCommand];
  if (command & kExpedited) {
    const int length =
        kExpeditedCapacity - ((command >> kExpeditedUnusedShift) & kExpeditedUnusedMask);
    if (size < length) return t.bufferTooSmall();
    std::memcpy(buffer, t.reply.bytes + kDataWord, length);
    size = length;
    return 1;
  }
  const uint32_t total = readLe32(t.reply.bytes + kDataWord);
  if (total > static_cast<uint32_t>(size)) return t.bufferTooSmall();
  const int inReply = std::max(0, replyDataLength(t.reply, t.record()) - kInitiateOverhead);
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
  const int capacity = t.record().mailboxLength - kData + static_cast<int>(kSegmentCapacity);
  t.toggle = 0;
  while (sent < size) {
    const int piece = std::min(size - sent, capacity);
    const bool last = sent + piece == size;
    uint8_t command = last ? kLastSegment : 0;
    auto length = static_cast<uint16_t>(piece + kSegmentHeader);
    if (last && piece < static_cast<int>(kSegmentCapacity)) {
      length = kRequestLength;
      command =
          static_cast<uint8_t>(kLastSegment + ((kSegmentCapacity - piece) << kSegmentUnusedShift));
    }
    beginCoe(t.request, t.record(), length, kServiceSdoRequest);
    t.request.bytes[kCommand] = static_cast<uint8_t>(command + t.toggle);
    std::memcpy(t.request.bytes + kSegmentData, data + sent, piece);
    workingCounter = t.exchange(kDownloadSegmentResponse);
    if (workingCounter <= 0) return workingCounter;
    if (isSdoAbort(t.reply)) return t.fail();
    sent += piece;
    t.toggle ^= kToggle;
  }
  return workingCounter;
}

int downloadExpedited(Transfer& t, int size, const uint8_t* data) {
  t.beginRequest(kRequestLength,
                 static_cast<uint8_t>(kExpeditedDownload |
                                      ((kExpeditedCapacity - size) << kExpeditedUnusedShift)));
  std::memcpy(t.request.bytes + kDataWord, data, size);
  const int workingCounter = t.exchange(kDownloadResponse);
  if (workingCounter <= 0) return workingCounter;
  return isSdoAbort(t.reply) ? t.fail() : workingCounter;
}

int downloadNormal(Transfer& t, bool completeAccess, int size, const uint8_t* data) {
  const int firstPiece = std::min(size, t.record().mailboxLength - static_cast<int>(kData));
  t.beginRequest(static_cast<uint16_t>(firstPiece + kRequestLength),
                 completeAccess ? kDownloadRequest | kCompleteAccess : kDownloadRequest);
  writeLe32(t.request.bytes + kDataWord, static_cast<uint32_t>(size));
  std::memcpy(t.request.bytes + kData, data, firstPiece);
  const int workingCounter = t.exchange(kDownloadResponse);
  if (workingCounter <= 0) return workingCounter;
  if (isSdoAbort(t.reply)) return t.fail();
  return downloadSegments(t, data, firstPiece, size, workingCounter);
}

}  // namespace

int sdoRead(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
            bool completeAccess, int& size, void* buffer, uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  if (!hasMailbox(context.slaves[slave]) || buffer == nullptr || size < 0) return 0;
  Transfer t{context, slave, index, subIndex, timeout, {}, {}, {}};
  t.sentSubIndex = completeAccessSubIndex(completeAccess, subIndex);
  if (!mailboxDiscardStale(context, slave)) return 0;
  t.beginRequest(kRequestLength,
                 completeAccess ? kUploadRequest | kCompleteAccess : kUploadRequest);
  const int workingCounter = t.exchange(kUploadResponse);
  if (workingCounter <= 0) return workingCounter;
  if (isSdoAbort(t.reply)) return t.fail();
  const int result = upload(t, size, static_cast<uint8_t*>(buffer));
  return result == 1 ? workingCounter : result;
}

int sdoWrite(MasterContext& context, uint16_t slave, uint16_t index, uint8_t subIndex,
             bool completeAccess, int size, const void* data, uint32_t timeout) {
  if (!isSlaveNumber(slave)) return 0;
  const SlaveGuard guard(context, slave);
  const SlaveRecord& record = context.slaves[slave];
  if (!hasMailbox(record) || record.mailboxLength <= static_cast<int>(kData) || data == nullptr ||
      size < 1) {
    return 0;
  }
  Transfer t{context, slave, index, subIndex, timeout, {}, {}, {}};
  t.sentSubIndex = completeAccessSubIndex(completeAccess, subIndex);
  if (!mailboxDiscardStale(context, slave)) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size <= kExpeditedCapacity && !completeAccess) return downloadExpedited(t, size, bytes);
  return downloadNormal(t, completeAccess, size, bytes);
}

}  // namespace orvx
