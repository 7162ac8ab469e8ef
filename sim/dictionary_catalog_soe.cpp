// The SoE drive of the catalog: the IDNs a master reads to size a drive's process data (IDN 16
// and 24 with the operation data they list), a few identification IDNs, and a long
// manufacturer IDN whose value takes several mailboxes.
#include <string>

#include "sim/dictionary_catalog.h"

namespace orvx::sim {
namespace {

using namespace soe_attribute;

// IDN 16 lists the AT operation data and IDN 24 the MDT data. IDN 17 lists every IDN of the drive.
constexpr uint16_t kAtList = 16;
constexpr uint16_t kAllIdns = 17;
constexpr uint16_t kMdtList = 24;
// Capacity passed to idnList for each list IDN.
constexpr uint16_t kMaxListItems = 64;
constexpr uint16_t kLongIdn = 0x8001;  // P-0-0001
// 1500 bytes, enough that reading it takes several mailboxes.
constexpr size_t kLongIdnBytes = 1500;

Idn scalar(std::string name, uint32_t lengthCode, uint32_t format, uint64_t value) {
  // The length code sits from bit 16 up and gives the byte count as a power of two: a field of 1
  // gives 2 bytes, 2 gives 4.
  const size_t bytes = size_t{1} << (lengthCode >> 16);
  return Idn{std::move(name), lengthCode | format | 1u, littleEndian(value, bytes)};
}

Idn list(std::string name, const std::vector<uint16_t>& idns) {
  return Idn{std::move(name), kLength2 | kList | kIdnFormat | kReadOnly | 1u,
             idnList(idns, kMaxListItems)};
}

Idn text(std::string name, const std::string& value) {
  return Idn{std::move(name), kLength1 | kList | kText | kReadOnly,
             idnBytes(std::vector<uint8_t>(value.begin(), value.end()), 64)};
}

Idn octets(std::string name, size_t size) {
  std::vector<uint8_t> bytes(size);
  // Byte i is i * 13 + 5, wrapping at 256.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
  return Idn{std::move(name), kLength1 | kList | kReadOnly, idnBytes(bytes, 2048)};
}

}  // namespace

IdnTable standardDrive() {
  IdnTable drive;
  drive[1] = scalar("NC cycle time", kLength2, kUnsignedDecimal, 1000);
  drive[15] = scalar("Telegram type", kLength2, kUnsignedDecimal, 7);
  // The AT list covers IDN 51 (4 bytes), 40 (4) and 84 (2), 10 bytes in total. The MDT list covers
  // 47 and 36, 4 bytes each, 8 in total.
  drive[kAtList] = list("Configuration list AT", {51, 40, 84});
  drive[kMdtList] = list("Configuration list MDT", {47, 36});
  drive[30] = text("Manufacturer version", "SIM SoE drive 1.0");
  drive[32] = scalar("Primary operation mode", kLength2, kUnsignedDecimal, 0x000B);
  drive[36] = scalar("Velocity command", kLength4, kSignedDecimal, 0);
  drive[40] = scalar("Velocity feedback", kLength4, kSignedDecimal, 0);
  drive[47] = scalar("Position command", kLength4, kSignedDecimal, 0);
  drive[51] = scalar("Position feedback 1", kLength4, kSignedDecimal, 0);
  drive[84] = scalar("Torque feedback", kLength2, kSignedDecimal, 0);
  drive[134] = scalar("Master control word", kLength2, kUnsignedDecimal, 0);
  drive[135] = scalar("Drive status word", kLength2, kUnsignedDecimal, 0);
  drive[kLongIdn] = octets("Test octets", kLongIdnBytes);
  // IDN 17 is built last so it can list every IDN added above. It appends 17 itself because 17 is
  // not yet in the table.
  std::vector<uint16_t> all;
  for (const auto& entry : drive) all.push_back(entry.first);
  all.push_back(kAllIdns);
  drive[kAllIdns] = list("IDN list of all operation data", all);
  return drive;
}

}  // namespace orvx::sim
