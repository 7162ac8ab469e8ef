// SDO upload and download as the EtherCAT standard's CoE defines them. After the CoE header an
// SDO request or response carries: command byte, index (16 bits), sub-index, a 4-byte data word
// (size, expedited data or abort code), then further data; segments carry the command byte and
// at least 7 bytes of segment data.
#include <algorithm>
#include <utility>

#include "sim/bytes.h"
#include "sim/coe.h"

namespace orvx::sim {
namespace {

constexpr size_t kSdoHeaderSize = 8;      // command, index, sub-index, data word
constexpr size_t kInitiateOverhead = 10;  // CoE header + SDO header
constexpr size_t kSegmentOverhead = 3;    // CoE header + command
constexpr size_t kMinSegmentData = 7;

// The top three command bits select the service and the rest are flags whose meaning depends on
// it, so the same bit values recur across the request and response kinds below.
constexpr uint8_t kSpecifierMask = 0xE0;
constexpr uint8_t kDownloadSegmentRequest = 0x00;
constexpr uint8_t kDownloadRequest = 0x20;
constexpr uint8_t kUploadRequest = 0x40;
constexpr uint8_t kUploadSegmentRequest = 0x60;
constexpr uint8_t kAbortRequest = 0x80;

constexpr uint8_t kUploadResponse = 0x40;
constexpr uint8_t kDownloadResponse = 0x60;
constexpr uint8_t kDownloadSegmentResponse = 0x20;
constexpr uint8_t kUploadSegmentResponse = 0x00;

constexpr uint8_t kSizeIndicated = 0x01;
constexpr uint8_t kExpedited = 0x02;
// Bit 4 means complete access in an initiate command and the toggle in a segment command; the
// specifier decides which one applies.
constexpr uint8_t kCompleteAccess = 0x10;
constexpr uint8_t kToggle = 0x10;
constexpr uint8_t kLastSegment = 0x01;

// Command bits 1-3 (segments) or 2-3 (expedited): bytes of the fixed-size field that carry no
// data.
uint8_t unusedBits(size_t used, size_t field, int shift) {
  // Gives the count of unused bytes shifted into place, and 0 for a full or overfull field.
  // Example: 2 expedited bytes give (4 - 2) << 2 = 0x08, and 3 segment bytes give (7 - 3) << 1 =
  // 0x08.
  return used < field ? static_cast<uint8_t>((field - used) << shift) : 0;
}

MailboxMessage segmentResponse(uint8_t command, const uint8_t* data, size_t size) {
  // The body is never shorter than the command byte plus 7 data bytes, and short data are
  // zero-padded. A call with size 0 gives the command followed by 7 zero bytes.
  std::vector<uint8_t> body(1 + std::max(size, kMinSegmentData), 0);
  body[0] = command;
  std::copy(data, data + size, body.begin() + 1);
  return coeMessage(coe_service::kSdoResponse, body);
}

}  // namespace

// Builds the 8-byte abort body: the abort specifier, the index and sub-index, and the code in the
// data word. Unlike response(), it is not touched by the wrong-index fault.
MailboxMessage CoeServer::abort(uint16_t index, uint8_t subIndex, uint32_t code) {
  std::vector<uint8_t> body(kSdoHeaderSize);
  body[0] = kAbortRequest;
  put16(&body[1], index);
  body[3] = subIndex;
  put32(&body[4], code);
  // The standard sends an abort as an SDO request, in either direction.
  return coeMessage(coe_service::kSdoRequest, body);
}

MailboxMessage CoeServer::response(uint8_t command, uint16_t index, uint8_t subIndex,
                                   const uint8_t* data, size_t size) {
  // The body is at least the 8-byte SDO header. Data start at the data word (offset 4) and may run
  // past it, as in a normal upload response; fewer than 4 bytes leave the rest of the word zero.
  std::vector<uint8_t> body(kSdoHeaderSize - 4 + std::max<size_t>(size, 4), 0);
  // This is a one-shot fault: the flag is cleared as it is read, so only this reply names the next
  // index up, e.g. 0x1018 becomes 0x1019.
  if (std::exchange(faults_.wrongIndexNext, false)) ++index;
  body[0] = command;
  put16(&body[1], index);
  body[3] = subIndex;
  if (size > 0) std::copy(data, data + size, body.begin() + 4);
  return coeMessage(coe_service::kSdoResponse, body);
}

void CoeServer::serveSdo(const MailboxContext& context, const uint8_t* sdo, size_t length,
                         std::vector<MailboxMessage>& replies) {
  // A body shorter than the SDO header is answered with a mailbox-level error, not an SDO abort,
  // because it holds no index to name.
  if (length < kSdoHeaderSize) {
    replies.push_back(mailboxError(mbx_error::kSizeTooShort));
    return;
  }
  const uint8_t specifier = sdo[0] & kSpecifierMask;
  const bool initiate = specifier == kUploadRequest || specifier == kDownloadRequest;
  // Segment commands carry no index, so an injected abort names the object of the stored transfer.
  const uint16_t index = initiate ? get16(sdo + 1) : transfer_.index;
  const uint8_t subIndex = initiate ? sdo[3] : transfer_.subIndex;
  // An abort from the master ends any transfer and gets no reply.
  if (specifier == kAbortRequest) {
    transfer_ = Transfer{};
    return;
  }
  // An injected abort code is used once: it is taken and reset to 0, and it cancels the transfer
  // before any other request is served.
  if (faults_.abortNext != 0) {
    transfer_ = Transfer{};
    replies.push_back(abort(index, subIndex, std::exchange(faults_.abortNext, 0)));
    return;
  }
  switch (specifier) {
    case kUploadRequest:
      return replies.push_back(uploadInitiate(context, sdo));
    case kUploadSegmentRequest:
      return replies.push_back(uploadSegment(context, sdo[0]));
    case kDownloadRequest:
      return replies.push_back(downloadInitiate(context, sdo, length));
    case kDownloadSegmentRequest:
      return replies.push_back(downloadSegment(context, sdo, length));
    // The remaining specifiers (0xA0, 0xC0, 0xE0) end the transfer and are refused with the index
    // and sub-index read from the request itself.
    default:
      transfer_ = Transfer{};
      return replies.push_back(abort(get16(sdo + 1), sdo[3], sdo_abort::kCommand));
  }
}

// Up to 4 bytes go expedited; more go "normal" with the size in the data word and as much data
// as the read mailbox holds, the rest in upload segments.
MailboxMessage CoeServer::uploadInitiate(const MailboxContext& context, const uint8_t* sdo) {
  // A new upload always discards any earlier transfer, whether or not it finished.
  transfer_ = Transfer{};
  const uint16_t index = get16(sdo + 1);
  const uint8_t subIndex = sdo[3];
  const bool complete = sdo[0] & kCompleteAccess;
  std::vector<uint8_t> value;
  // The dictionary fills `value` and returns 0 or an abort code; the current AL state is passed on
  // with the request.
  const uint32_t code = dictionary_->upload(index, subIndex, complete, context.alState, value);
  if (code != 0) return abort(index, subIndex, code);
  const size_t size = value.size();
  // An empty value is not expedited. It takes the normal path with size 0, no data and no transfer
  // left open.
  if (size >= 1 && size <= 4) {
    // Example: a 2-byte value gives 0x40 | 0x02 | 0x01 | 0x08 = 0x4B.
    const uint8_t command = kUploadResponse | kExpedited | kSizeIndicated | unusedBits(size, 4, 2);
    return response(command, index, subIndex, value.data(), size);
  }
  // The room for data in the first reply is the read mailbox size minus the CoE and SDO headers. A
  // mailbox of 10 bytes or less leaves 0, so every byte goes out in segments.
  const size_t room =
      context.replyCapacity > kInitiateOverhead ? context.replyCapacity - kInitiateOverhead : 0;
  // Example: a 20-byte value with a 16-byte mailbox sends 6 bytes here and leaves 14 for segments.
  const size_t first = std::min(size, room);
  std::vector<uint8_t> body(4 + first);
  put32(&body[0], static_cast<uint32_t>(size));
  std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(first), body.begin() + 4);
  // A transfer stays open only when bytes are left over. It holds the whole value, with the first
  // `first` bytes counted as already sent.
  if (first < size) {
    transfer_ =
        Transfer{Transfer::kUpload, index, subIndex, complete, 0, size, first, std::move(value)};
  }
  return response(kUploadResponse | kSizeIndicated, index, subIndex, body.data(), body.size());
}

MailboxMessage CoeServer::uploadSegment(const MailboxContext& context, uint8_t command) {
  // A segment request with no upload open is refused, and the abort has no object to name.
  if (transfer_.kind != Transfer::kUpload) return abort(0, 0, sdo_abort::kCommand);
  // The request's toggle must match the expected one, which flips after every segment; a mismatch
  // ends the transfer.
  if ((command & kToggle) != transfer_.toggle) {
    const Transfer ended = std::exchange(transfer_, Transfer{});
    return abort(ended.index, ended.subIndex, sdo_abort::kToggle);
  }
  // A mailbox too small for the overhead still gets the 7-byte minimum segment.
  const size_t room = context.replyCapacity > kSegmentOverhead
                          ? context.replyCapacity - kSegmentOverhead
                          : kMinSegmentData;
  // Example: with 14 bytes left and a 16-byte mailbox, room is 13. This segment sends 13 bytes,
  // and the next sends the last 1 with 6 unused bytes flagged (0x0C).
  const size_t piece = std::min(transfer_.total - transfer_.offset, room);
  const bool last = transfer_.offset + piece == transfer_.total;
  const uint8_t reply = kUploadSegmentResponse | transfer_.toggle | (last ? kLastSegment : 0) |
                        unusedBits(piece, kMinSegmentData, 1);
  // The reply echoes the request's toggle. The offset and toggle advance only after the bytes have
  // been copied out of the held value.
  MailboxMessage message = segmentResponse(reply, transfer_.data.data() + transfer_.offset, piece);
  transfer_.offset += piece;
  transfer_.toggle ^= kToggle;
  // After the last segment the transfer is closed, so any further segment request is refused.
  if (last) transfer_ = Transfer{};
  return message;
}

MailboxMessage CoeServer::downloadExpedited(const MailboxContext& context, const uint8_t* sdo) {
  const uint8_t command = sdo[0];
  const uint16_t index = get16(sdo + 1);
  const uint8_t subIndex = sdo[3];
  // Bits 2-3 count the unused bytes of the 4-byte data word; e.g. command 0x2F gives 4 - 3 = 1
  // byte.
  size_t size = 4 - ((command >> 2) & 0x03);
  if (!(command & kSizeIndicated)) {
    // Size not indicated: the entry takes as many of the 4 bytes as it is wide.
    const Object* object = dictionary_->find(index);
    const Entry* entry = object ? object->entry(subIndex) : nullptr;
    // Example: a 16-bit entry gives 2. A missing or variable-length entry, or one wider than 4
    // bytes, takes all 4.
    size = (entry && !entry->variableLength()) ? std::min<size_t>(entry->byteSize(), 4) : 4;
  }
  const bool complete = command & kCompleteAccess;
  // The data are written straight from the data word, and the reply carries no data.
  const uint32_t code =
      dictionary_->download(index, subIndex, complete, context.alState, sdo + 4, size);
  if (code != 0) return abort(index, subIndex, code);
  return response(kDownloadResponse, index, subIndex, nullptr, 0);
}

// A normal download announces its size and carries what fits; segments bring the rest.
MailboxMessage CoeServer::downloadInitiate(const MailboxContext& context, const uint8_t* sdo,
                                           size_t length) {
  transfer_ = Transfer{};
  // Expedited mode is decided first; its size comes from the command bits, not from a size in the
  // data word.
  if (sdo[0] & kExpedited) return downloadExpedited(context, sdo);
  const uint16_t index = get16(sdo + 1);
  const uint8_t subIndex = sdo[3];
  const bool complete = sdo[0] & kCompleteAccess;
  // The data word holds the full size, and whatever follows the header in this mailbox is the
  // first part of the data.
  const size_t total = get32(sdo + 4);
  const size_t carried = length - kSdoHeaderSize;
  // The full size is checked against the entry before any data are kept, so a transfer that cannot
  // succeed is refused now rather than after its last segment.
  uint32_t code = dictionary_->checkDownload(index, subIndex, complete, context.alState, total);
  // More data than announced is refused, while exactly the announced amount (e.g. total 6 with 6
  // carried) is written in one step.
  if (code == 0 && carried > total) code = sdo_abort::kLengthTooHigh;
  if (code == 0 && carried == total) {
    code = dictionary_->download(index, subIndex, complete, context.alState, sdo + 8, total);
  }
  if (code != 0) return abort(index, subIndex, code);
  // Otherwise the carried bytes are kept, and the write waits for the last segment.
  if (carried < total) {
    transfer_ = Transfer{Transfer::kDownload,
                         index,
                         subIndex,
                         complete,
                         0,
                         total,
                         0,
                         std::vector<uint8_t>(sdo + 8, sdo + 8 + carried)};
  }
  return response(kDownloadResponse, index, subIndex, nullptr, 0);
}

MailboxMessage CoeServer::downloadSegment(const MailboxContext& context, const uint8_t* sdo,
                                          size_t length) {
  const uint8_t command = sdo[0];
  // As with uploads, a segment with no download open is refused with index 0 and sub-index 0.
  if (transfer_.kind != Transfer::kDownload) return abort(0, 0, sdo_abort::kCommand);
  if ((command & kToggle) != transfer_.toggle) {
    const Transfer ended = std::exchange(transfer_, Transfer{});
    return abort(ended.index, ended.subIndex, sdo_abort::kToggle);
  }
  // The segment's data fill the mailbox after the command byte; the unused-byte count (bits
  // 1-3) trims a 7-byte segment that is not full.
  const size_t unused = (command >> 1) & 0x07;
  // Example: an 8-byte segment (command plus 7 bytes) with an unused count of 3 carries 4 bytes.
  // The min keeps the result from going below zero.
  const size_t piece = length - 1 - std::min(unused, length - 1);
  // Bytes beyond the announced total end the transfer with an abort before anything is appended.
  if (transfer_.data.size() + piece > transfer_.total) {
    const Transfer ended = std::exchange(transfer_, Transfer{});
    return abort(ended.index, ended.subIndex, sdo_abort::kLengthTooHigh);
  }
  transfer_.data.insert(transfer_.data.end(), sdo + 1, sdo + 1 + piece);
  // The reply carries the toggle the request had, taken before the expected toggle flips for the
  // next segment.
  const uint8_t reply = kDownloadSegmentResponse | transfer_.toggle;
  transfer_.toggle ^= kToggle;
  // Only a segment with the last bit set writes the collected data; every other segment gets a
  // bare acknowledgement.
  if (command & kLastSegment) return finishDownload(context, reply);
  return segmentResponse(reply, nullptr, 0);
}

MailboxMessage CoeServer::finishDownload(const MailboxContext& context, uint8_t responseCommand) {
  // The transfer is taken out first, so it ends whatever the outcome.
  const Transfer done = std::exchange(transfer_, Transfer{});
  // If fewer bytes than announced have arrived by the last segment, the download is refused
  // without writing.
  uint32_t code = done.data.size() < done.total ? sdo_abort::kLengthTooLow : 0;
  if (code == 0) {
    code = dictionary_->download(done.index, done.subIndex, done.complete, context.alState,
                                 done.data.data(), done.data.size());
  }
  if (code != 0) return abort(done.index, done.subIndex, code);
  // On success the acknowledgement uses the command built in downloadSegment, padded to the 7-byte
  // minimum.
  return segmentResponse(responseCommand, nullptr, 0);
}

}  // namespace orvx::sim
