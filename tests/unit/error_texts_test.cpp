/*
 * Checks the text forms of ErrorRecords and the code-to-text lookups. Records are pushed into an
 * ErrorRing, and popErrorText must return one line per record in the same order. Each line has a
 * time column, a type tag and fields that depend on the type. The lookup functions are called
 * directly, and errorToText is checked for a separate buffer in each thread.
 */
#include "master/error_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "master/error_ring.h"

namespace orvx {
namespace {

// Sets only time, type and slave; each case adds its own fields.
ErrorRecord at(uint32_t seconds, uint32_t microseconds, ErrorType type, uint16_t slave) {
  ErrorRecord record;
  record.seconds = seconds;
  record.microseconds = microseconds;
  record.type = type;
  record.slave = slave;
  return record;
}

TEST(ErrorTexts, PrintedLinesOfEachType) {
  struct Case {
    ErrorRecord record;
    const char* line;
  };
  std::vector<Case> cases;
  ErrorRecord sdo = at(12, 500000, ErrorType::SdoError, 1);
  sdo.index = 0x1018;
  sdo.subIndex = 1;
  sdo.abortCode = 0x06020000;
  cases.push_back({sdo,
                   "Time:      12.500 SDO slave:1 index:1018.01 error:06020000 The object does not "
                   "exist in the object directory\n"});
  ErrorRecord info = at(0, 0, ErrorType::SdoInfoError, 300);
  info.index = 0xA;
  info.abortCode = static_cast<int32_t>(0x8765ABCD);
  // Information errors print with the SDO tag. The index shows as four lowercase hex digits with a
  // two-digit subindex, and an abort code absent from the table gives Unknown.
  cases.push_back({info, "Time:       0.000 SDO slave:300 index:000a.00 error:8765abcd Unknown\n"});
  ErrorRecord emergency = at(1700000000, 123456, ErrorType::Emergency, 2);
  emergency.errorCode = 0x8130;
  emergency.errorRegister = 0x11;
  // A ten-digit seconds value fills the time column with no padding. Emergency lines carry no
  // text.
  cases.push_back({emergency, "Time:1700000000.123 EMERGENCY slave:2 error:8130\n"});
  ErrorRecord packet = at(1, 999999, ErrorType::PacketError, 4);
  packet.index = 0x1C12;
  packet.errorCode = 10;
  // 999999 microseconds round the time up to 2.000, carrying into the seconds. The packet error
  // code prints in decimal, unlike the hex codes of the other types.
  cases.push_back({packet, "Time:       2.000 PACKET slave:4 index:1c12.00 error:10\n"});
  ErrorRecord soe = at(5, 1000, ErrorType::SoeError, 65535);
  soe.index = 0x0020;
  soe.errorCode = 0x7004;
  cases.push_back({soe,
                   "Time:       5.001 SoE slave:65535 IDN:0020 error:7004 Operation data cannot be "
                   "changed (read only)\n"});
  ErrorRecord mailbox = at(7, 0, ErrorType::MailboxError, 6);
  mailbox.errorCode = 0x0002;
  cases.push_back(
      {mailbox,
       "Time:       7.000 MBX slave:6 error:0002 The mailbox protocol is not supported\n"});
  ErrorRecord other = at(8, 0, static_cast<ErrorType>(5), 7);
  other.abortCode = 0xABCD;
  // A type value outside the named ones prints only the time and the abort code as eight hex
  // digits.
  cases.push_back({other, "Time:       8.000 error:0000abcd\n"});

  ErrorRing ring;
  for (const Case& c : cases) ring.pushError(c.record);
  for (const Case& c : cases) EXPECT_EQ(std::string(ring.popErrorText()), c.line);
}

TEST(ErrorTexts, LookupsReturnTheFirstMatchingRowOrUnknown) {
  EXPECT_STREQ(sdoAbortText(0x06090011), "Subindex does not exist");
  EXPECT_STREQ(sdoAbortText(0x00000000), "No error");
  EXPECT_STREQ(sdoAbortText(0x06090033), "Unknown");
  EXPECT_STREQ(alStatusText(0x0015), "Invalid mailbox configuration");
  // Two adjacent AL status codes share one text.
  EXPECT_STREQ(alStatusText(0x0016), "Invalid mailbox configuration");
  EXPECT_STREQ(alStatusText(0x002E), "Invalid input FMMU configuration");
  EXPECT_STREQ(alStatusText(0x00F0), "Application controller available");
  EXPECT_STREQ(alStatusText(0x002F), "Unknown");
  EXPECT_STREQ(soeErrorText(0x800A), "Invalid drive number");
  EXPECT_STREQ(soeErrorText(0x800B), "General error");
  EXPECT_STREQ(soeErrorText(0x800C), "No element addressed");
  EXPECT_STREQ(soeErrorText(0x7008), "Invalid operation data:Configured IDN will not be supported");
  EXPECT_STREQ(soeErrorText(0x800D), "Unknown");
  EXPECT_STREQ(mailboxErrorText(0x0008), "The length of data is inconsistent");
  EXPECT_STREQ(mailboxErrorText(0x0009), "Unknown");
  EXPECT_STREQ(mailboxErrorText(0xFFFF), "Unknown");
}

TEST(ErrorTexts, EachThreadHasItsOwnTextBuffer) {
  ErrorRecord mine = at(1, 0, ErrorType::Emergency, 1);
  const char* text = errorToText(mine);
  const std::string expected = text;
  std::thread other([] {
    for (uint16_t slave = 0; slave < 100; ++slave)
      errorToText(at(99, 0, ErrorType::Emergency, slave));
  });
  other.join();
  // The other thread's hundred conversions leave this text unchanged, so the pointer refers to a
  // buffer belonging to this thread.
  EXPECT_EQ(std::string(text), expected);
}

}  // namespace
}  // namespace orvx
