/*
 * Serves SoE IDN reads through the mailbox. serve checks the header length and opcode and passes
 * reads to read. read finds the drive's table and the IDN, joins the requested elements in flag
 * order through appendElement, and splits the result into fragments sized to the reply mailbox.
 * Any failure produces a single error reply: a mailbox error for a bad header, an SoE error for a
 * missing IDN or element. idnList and idnBytes build the length-prefixed list values used for
 * names and list IDNs.
 */
#include "sim/soe.h"

#include <algorithm>

#include "master/ethercat_protocol.h"
#include "sim/bytes.h"

namespace orvx::sim {
namespace {

constexpr size_t kSoeHeaderSize = 4;
constexpr uint8_t kOpcodeMask = 0x07;
constexpr uint8_t kReadRequest = 1;
constexpr uint8_t kReadResponse = 2;
constexpr uint8_t kIncomplete = 0x08;
constexpr uint8_t kError = 0x10;
constexpr uint8_t kDriveShift = 5;
constexpr size_t kMaxDrives = 8;

MailboxMessage soeMessage(uint8_t head, uint8_t elements, uint16_t idn, const uint8_t* data,
                          size_t size) {
  // Four header bytes followed by the data; idn may hold a fragment count instead of an IDN.
  MailboxMessage message{ecat::mbx::kTypeSoe, std::vector<uint8_t>(kSoeHeaderSize + size)};
  message.data[0] = head;
  message.data[1] = elements;
  put16(&message.data[2], idn);
  std::copy(data, data + size, message.data.begin() + kSoeHeaderSize);
  return message;
}

MailboxMessage soeError(uint8_t drive, uint8_t elements, uint16_t idn, uint16_t code) {
  uint8_t data[2];
  put16(data, code);
  // The error reply echoes the request's drive, element flags and IDN; its data is the 2-byte
  // code.
  const auto head = static_cast<uint8_t>(kReadResponse | kError | (drive << kDriveShift));
  return soeMessage(head, elements, idn, data, sizeof data);
}

// Appends element `element` of `idn`; returns 0 or the SoE error code of a missing element.
uint16_t appendElement(const Idn& idn, uint8_t element, std::vector<uint8_t>& out) {
  switch (element) {
    case soe_element::kName: {
      if (idn.name.empty()) return soe_error::kNoName;
      const std::vector<uint8_t> text(idn.name.begin(), idn.name.end());
      // The name goes out as a byte list whose current and maximum lengths both equal the text
      // length.
      const std::vector<uint8_t> bytes = idnBytes(text, static_cast<uint16_t>(text.size()));
      out.insert(out.end(), bytes.begin(), bytes.end());
      return 0;
    }
    case soe_element::kAttribute:
      out.resize(out.size() + 4);
      put32(&out[out.size() - 4], idn.attribute);
      return 0;
    case soe_element::kValue:
      // The stored value is sent as it is; list values already carry their two length fields.
      out.insert(out.end(), idn.value.begin(), idn.value.end());
      return 0;
    // Unit, minimum and maximum are always reported missing; data state and default fall to the
    // default case as invalid elements.
    case soe_element::kUnit:
      return soe_error::kNoUnit;
    case soe_element::kMinimum:
      return soe_error::kNoMinimum;
    case soe_element::kMaximum:
      return soe_error::kNoMaximum;
    default:
      return soe_error::kInvalidElement;
  }
}

}  // namespace

std::vector<uint8_t> idnList(const std::vector<uint16_t>& items, uint16_t maxItems) {
  // Both lengths count bytes: 3 items with maxItems 5 give current 6 and maximum 10, in a 10-byte
  // value.
  std::vector<uint8_t> value(4 + 2 * items.size());
  put16(&value[0], static_cast<uint16_t>(2 * items.size()));
  // The maximum is never below the current length.
  put16(&value[2], static_cast<uint16_t>(2 * std::max<size_t>(maxItems, items.size())));
  for (size_t i = 0; i < items.size(); ++i) put16(&value[4 + 2 * i], items[i]);
  return value;
}

std::vector<uint8_t> idnBytes(const std::vector<uint8_t>& bytes, uint16_t maxBytes) {
  std::vector<uint8_t> value(4 + bytes.size());
  put16(&value[0], static_cast<uint16_t>(bytes.size()));
  put16(&value[2], static_cast<uint16_t>(std::max<size_t>(maxBytes, bytes.size())));
  std::copy(bytes.begin(), bytes.end(), value.begin() + 4);
  return value;
}

SoeServer::SoeServer(std::vector<IdnTable> drives) : drives_(std::move(drives)) {
  // Drives past the eighth are dropped, since the drive number has 3 bits.
  if (drives_.size() > kMaxDrives) drives_.resize(kMaxDrives);
}

IdnTable* SoeServer::drive(uint8_t n) {
  return n < drives_.size() ? &drives_[n] : nullptr;
}

uint8_t SoeServer::type() const {
  return ecat::mbx::kTypeSoe;
}

void SoeServer::serve(const MailboxContext& context, const uint8_t* data, size_t length,
                      std::vector<MailboxMessage>& replies) {
  if (length < kSoeHeaderSize) return replies.push_back(mailboxError(mbx_error::kSizeTooShort));
  // Only reads are served; writes, notifications and the rest are not.
  if ((data[0] & kOpcodeMask) != kReadRequest) {
    return replies.push_back(mailboxError(mbx_error::kServiceNotSupported));
  }
  read(context, data, replies);
}

// The elements asked for, in flag order, as one value split over as many responses as the read
// mailbox needs.
void SoeServer::read(const MailboxContext& context, const uint8_t* data,
                     std::vector<MailboxMessage>& replies) {
  // The drive number is taken from the top 3 bits of the first byte.
  const uint8_t drive = data[0] >> kDriveShift;
  const uint8_t elements = data[1];
  const uint16_t number = get16(data + 2);
  const IdnTable* table = drive < drives_.size() ? &drives_[drive] : nullptr;
  const auto found = table ? table->find(number) : IdnTable::const_iterator{};
  if (!table || found == table->end()) {
    return replies.push_back(soeError(drive, elements, number, soe_error::kNoIdn));
  }
  std::vector<uint8_t> value;
  // Elements are added from the lowest flag up: flags 0x46 give name, attribute, then value.
  for (unsigned bit = 0; bit < 8; ++bit) {
    const auto element = static_cast<uint8_t>(1u << bit);
    if (!(elements & element)) continue;
    // The first missing element fails the whole read; no partial data is sent.
    if (const uint16_t code = appendElement(found->second, element, value)) {
      return replies.push_back(soeError(drive, elements, number, code));
    }
  }
  // Room per fragment is the reply capacity minus the 4 header bytes, and at least 2: a capacity
  // of 3 gives 2.
  const size_t room = std::max<size_t>(context.replyCapacity, kSoeHeaderSize + 2) - kSoeHeaderSize;
  // There is always at least one fragment, even for an empty value. A 10-byte value with 4 bytes
  // of room gives 3 fragments of 4, 4 and 2 bytes.
  const size_t fragments = std::max<size_t>(1, (value.size() + room - 1) / room);
  for (size_t f = 0; f < fragments; ++f) {
    const size_t from = f * room;
    const size_t size = std::min(room, value.size() - from);
    const bool last = f + 1 == fragments;
    const auto head =
        static_cast<uint8_t>(kReadResponse | (last ? 0 : kIncomplete) | (drive << kDriveShift));
    // In the 3-fragment example the IDN field holds 2, then 1, then the IDN itself.
    const auto idnField = last ? number : static_cast<uint16_t>(fragments - 1 - f);
    replies.push_back(soeMessage(head, elements, idnField, value.data() + from, size));
  }
}

}  // namespace orvx::sim
