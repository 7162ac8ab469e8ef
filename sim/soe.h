// The SoE server of a slave: IDN reads of its drives. SoE data after the mailbox header
// (EtherCAT standard): a byte with the opcode (bits 0-2), "incomplete" (bit 3, more fragments
// follow), "error" (bit 4) and the drive number (bits 5-7); the element flags; the IDN (in a
// fragment that is not the last: the number of fragments still to come); then the data. An error
// response carries the 16-bit SoE error code as its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/mailbox.h"

namespace orvx::sim {

namespace soe_element {
inline constexpr uint8_t kDataState = 0x01;
inline constexpr uint8_t kName = 0x02;
inline constexpr uint8_t kAttribute = 0x04;
inline constexpr uint8_t kUnit = 0x08;
inline constexpr uint8_t kMinimum = 0x10;
inline constexpr uint8_t kMaximum = 0x20;
inline constexpr uint8_t kValue = 0x40;
inline constexpr uint8_t kDefault = 0x80;
}  // namespace soe_element

namespace soe_error {
inline constexpr uint16_t kNoIdn = 0x1001;
inline constexpr uint16_t kInvalidElement = 0x1009;
inline constexpr uint16_t kNoName = 0x2001;
inline constexpr uint16_t kNoUnit = 0x4001;
inline constexpr uint16_t kNoMinimum = 0x5001;
inline constexpr uint16_t kNoMaximum = 0x6001;
}  // namespace soe_error

// IDN attribute: conversion factor (bits 0-15), data length (bits 16-17: 1, 2, 4 or 8 bytes),
// list flag (bit 18), display format (bits 20-22), write protection in PRE-OP, SAFE-OP, OP
// (bits 28-30).
namespace soe_attribute {
inline constexpr uint32_t kLength1 = 0u << 16;
inline constexpr uint32_t kLength2 = 1u << 16;
inline constexpr uint32_t kLength4 = 2u << 16;
inline constexpr uint32_t kLength8 = 3u << 16;
inline constexpr uint32_t kList = 1u << 18;
inline constexpr uint32_t kUnsignedDecimal = 1u << 20;
inline constexpr uint32_t kSignedDecimal = 2u << 20;
inline constexpr uint32_t kText = 4u << 20;
inline constexpr uint32_t kIdnFormat = 5u << 20;
inline constexpr uint32_t kReadOnly = 7u << 28;
}  // namespace soe_attribute

struct Idn {
  std::string name;
  uint32_t attribute = 0;
  std::vector<uint8_t> value;  // lists: 16-bit current length, 16-bit maximum length, items
};

// IDN numbers: S-0-nnnn is nnnn, P-0-nnnn is 0x8000 | nnnn.
using IdnTable = std::map<uint16_t, Idn>;

// A list value: current and maximum length in bytes, then the items (16 bits each).
std::vector<uint8_t> idnList(const std::vector<uint16_t>& items, uint16_t maxItems);
// A list of bytes (texts, octet lists) in the same layout.
std::vector<uint8_t> idnBytes(const std::vector<uint8_t>& bytes, uint16_t maxBytes);

class SoeServer final : public MailboxServer {
 public:
  // Drive n of the slave is `drives[n]` (up to 8).
  explicit SoeServer(std::vector<IdnTable> drives);

  // Drive `n`'s IDNs, or nullptr.
  IdnTable* drive(uint8_t n);

  uint8_t type() const override;
  void serve(const MailboxContext& context, const uint8_t* data, size_t length,
             std::vector<MailboxMessage>& replies) override;

 private:
  void read(const MailboxContext& context, const uint8_t* data,
            std::vector<MailboxMessage>& replies);

  std::vector<IdnTable> drives_;
};

}  // namespace orvx::sim
