// SDO information (CoE service 8). After the CoE header: opcode (bits 0-6; bit 7 "incomplete",
// more fragments follow), a reserved byte, 16-bit "fragments left", then the service data.
#include <algorithm>

#include "sim/bytes.h"
#include "sim/coe.h"

namespace orvx::sim {
namespace {

constexpr size_t kInfoHeaderSize = 4;
// Room taken in each reply by the 2-byte CoE header and the 4-byte information header.
constexpr size_t kCoeOverhead = 2 + kInfoHeaderSize;
constexpr uint8_t kIncomplete = 0x80;
constexpr uint8_t kOpcodeMask = 0x7F;

enum Opcode : uint8_t {
  kListRequest = 1,
  kListResponse = 2,
  kObjectRequest = 3,
  kObjectResponse = 4,
  kEntryRequest = 5,
  kEntryResponse = 6,
  kInfoError = 7,
};

constexpr uint16_t kListCounts = 0;  // list type 0: the length of each list

MailboxMessage infoMessage(uint8_t opcode, uint16_t fragmentsLeft,
                           const std::vector<uint8_t>& data) {
  std::vector<uint8_t> body(kInfoHeaderSize + data.size());
  body[0] = opcode;
  put16(&body[2], fragmentsLeft);
  std::copy(data.begin(), data.end(), body.begin() + kInfoHeaderSize);
  return coeMessage(coe_service::kSdoInfo, body);
}

MailboxMessage infoError(uint32_t code) {
  std::vector<uint8_t> data(4);
  put32(data.data(), code);
  return infoMessage(kInfoError, 0, data);
}

// The name is cut to whatever the reply capacity leaves after the headers and the data already
// present; with no room left, nothing is appended.
void appendName(std::vector<uint8_t>& data, const std::string& name, size_t capacity) {
  const size_t room =
      capacity > kCoeOverhead + data.size() ? capacity - kCoeOverhead - data.size() : 0;
  data.insert(data.end(), name.begin(),
              name.begin() + static_cast<std::ptrdiff_t>(std::min(name.size(), room)));
}

std::vector<uint16_t> listContent(const ObjectDictionary& dictionary, uint16_t listType) {
  // Other list types come straight from the dictionary; type 0 answers with the lengths of lists 1
  // to 5.
  if (listType != kListCounts) return dictionary.list(listType);
  std::vector<uint16_t> counts;
  for (uint16_t type = 1; type <= 5; ++type) {
    counts.push_back(static_cast<uint16_t>(dictionary.list(type).size()));
  }
  return counts;
}

// The list in as many fragments as it takes; the first one carries the list type. Fragments
// left counts down to 0 in the last fragment.
void objectList(const ObjectDictionary& dictionary, const MailboxContext& context,
                uint16_t listType, std::vector<MailboxMessage>& replies) {
  // List types above 5 get an information error with the command abort code and no list.
  if (listType > 5) return replies.push_back(infoError(sdo_abort::kCommand));
  const std::vector<uint16_t> words = listContent(dictionary, listType);
  // Bytes per fragment are the capacity minus the headers, and at least 2 when the capacity is too
  // small for even one word.
  const size_t room =
      context.replyCapacity > kCoeOverhead + 2 ? context.replyCapacity - kCoeOverhead : 2;
  const size_t perFragment = std::max<size_t>(room / 2, 1);
  // Example: 10 words plus the list type, with room for 4 words each, gives (11 + 3) / 4 = 3
  // fragments holding 4, 4 and 3 words, with fragments left 2, 1 and 0.
  const size_t fragments = (words.size() + 1 + perFragment - 1) / perFragment;  // + list type
  std::vector<uint16_t> all{listType};
  all.insert(all.end(), words.begin(), words.end());
  for (size_t f = 0; f < fragments; ++f) {
    const size_t from = f * perFragment;
    const size_t to = std::min(all.size(), from + perFragment);
    std::vector<uint8_t> data(2 * (to - from));
    for (size_t i = from; i < to; ++i) put16(&data[2 * (i - from)], all[i]);
    const bool more = f + 1 < fragments;
    const auto left = static_cast<uint16_t>(fragments - 1 - f);
    // Every fragment but the last carries the incomplete bit.
    replies.push_back(infoMessage(kListResponse | (more ? kIncomplete : 0), left, data));
  }
}

MailboxMessage objectDescription(const ObjectDictionary& dictionary, const MailboxContext& context,
                                 uint16_t index) {
  const Object* object = dictionary.find(index);
  if (!object) return infoError(sdo_abort::kObjectMissing);
  std::vector<uint8_t> data(6);
  put16(&data[0], index);
  put16(&data[2], object->dataType);
  // Layout: index, data type, highest subindex, object code, then the name.
  data[4] = object->maxSubIndex();
  data[5] = static_cast<uint8_t>(object->code);
  appendName(data, object->name, context.replyCapacity);
  return infoMessage(kObjectResponse, 0, data);
}

// We describe no unit, default, minimum or maximum, so the value info answered is 0 whatever
// the request asked for: the reply states what it carries.
MailboxMessage entryDescription(const ObjectDictionary& dictionary, const MailboxContext& context,
                                uint16_t index, uint8_t subIndex) {
  const Object* object = dictionary.find(index);
  if (!object) return infoError(sdo_abort::kObjectMissing);
  const Entry* entry = object->entry(subIndex);
  if (!entry) return infoError(sdo_abort::kSubIndexMissing);
  std::vector<uint8_t> data(10);
  put16(&data[0], index);
  data[2] = subIndex;
  // The value info byte of the request is not read. Layout: index, subindex, value info, data
  // type, bit length, access, then the name.
  data[3] = 0;
  put16(&data[4], entry->dataType);
  put16(&data[6], entry->bitLength);
  put16(&data[8], entry->access);
  appendName(data, entry->name, context.replyCapacity);
  return infoMessage(kEntryResponse, 0, data);
}

}  // namespace

void serveSdoInfo(const ObjectDictionary& dictionary, const MailboxContext& context,
                  const uint8_t* info, size_t length, std::vector<MailboxMessage>& replies) {
  // Every request needs the 4-byte info header and a 16-bit index or list type; an entry request
  // also needs the subindex and value info bytes.
  if (length < kInfoHeaderSize + 2)
    return replies.push_back(mailboxError(mbx_error::kSizeTooShort));
  // The incomplete bit of a request is masked off, so each request is handled as one whole
  // message.
  const uint8_t opcode = info[0] & kOpcodeMask;
  const uint8_t* data = info + kInfoHeaderSize;
  switch (opcode) {
    case kListRequest:
      return objectList(dictionary, context, get16(data), replies);
    case kObjectRequest:
      return replies.push_back(objectDescription(dictionary, context, get16(data)));
    case kEntryRequest:
      if (length < kInfoHeaderSize + 4) {
        return replies.push_back(mailboxError(mbx_error::kSizeTooShort));
      }
      return replies.push_back(entryDescription(dictionary, context, get16(data), data[2]));
    default:
      // Response opcodes and unknown opcodes sent by the master get the command abort code.
      return replies.push_back(infoError(sdo_abort::kCommand));
  }
}

}  // namespace orvx::sim
