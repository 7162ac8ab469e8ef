// ESC registers as the wire sees them: identity, which bytes take writes, AL control.
#include <gtest/gtest.h>

#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

// Builds a segment from a one-line slave description. A parse failure fails only the calling test,
// through EXPECT with the parser's error text, and the segment is still built from the config as
// the parser left it.
Segment oneSlave(const std::string& line) {
  SegmentConfig config;
  std::string error;
  EXPECT_TRUE(parseSegmentConfig(line, config, error)) << error;
  return Segment(config);
}

// Auto-increment read at position 0, so the first slave answers. With one slave on the segment, a
// successful read counts the working counter up to exactly 1.
std::vector<uint8_t> aprd(Segment& segment, uint16_t address, size_t length) {
  const Datagram reply = single(segment, {kAprd, 0, address, std::vector<uint8_t>(length)});
  EXPECT_EQ(reply.wkc, 1);
  return reply.data;
}

// Each case reads the ten identity bytes, the station alias and the AL status of a fresh slave.
// Slave b's options change bytes 6 to 8 (ram=16 turns byte 6 from 8 into 16) and give it a nonzero
// alias, while every slave starts in INIT.
TEST(EscRegisters, IdentityReflectsTheSlaveConfig) {
  struct Case {
    const char* config;
    std::vector<uint8_t> identity;  // 0x0000-0x0009
    uint16_t alias;
  };
  const Case cases[] = {
      {"slave a", {0xA0, 0x01, 0x01, 0x00, 8, 8, 8, 0x0F, 0x00, 0x00}, 0},
      {"slave b dc=1 ports=4 ram=16 alias=0x0102",
       {0xA0, 0x01, 0x01, 0x00, 8, 8, 16, 0xFF, 0x0C, 0x00},
       0x0102},
      {"slave c ports=3", {0xA0, 0x01, 0x01, 0x00, 8, 8, 8, 0x3F, 0x00, 0x00}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Segment segment = oneSlave(c.config);
    EXPECT_EQ(aprd(segment, reg::kType, 10), c.identity);
    EXPECT_EQ(get16(aprd(segment, reg::kStationAlias, 2).data()), c.alias);
    EXPECT_EQ(get16(aprd(segment, reg::kAlStatus, 2).data()), al::kInit);
  }
}

TEST(EscRegisters, OnlyWritableBytesTakeWrites) {
  struct Case {
    uint16_t address;
    bool writable;
  };
  // clang-format off
  const Case cases[] = {
      {reg::kType, false},          {reg::kStationAddress, true}, {reg::kStationAlias, false},
      {reg::kDlControl, true},      {reg::kDlStatus, false},      {reg::kAlControl + 1, true},
      {reg::kAlStatus, false},      {reg::kAlStatusCode, false},  {reg::kPdiControl, false},
      {reg::kEventMask, true},      {reg::kEcatEventRequest, false},
      {reg::kErrorCounters, false}, {reg::kEepromAddress, true},  // EEPROM: sii_eeprom_test
      {0x0600, true},  {0x060C, true},  {0x060D, false},  // FMMU 0: activate yes, reserved no
      {0x0670, true},  {0x0680, false},                   // FMMU 7 exists, FMMU 8 does not
      {0x0804, true},  {0x0805, false}, {0x0806, true}, {0x0807, false},  // SM 0 control/status
      {0x0838, true},  {0x0840, false},                   // SM 7 exists, SM 8 does not
      {reg::kDcSystemTime, false},  // no DC unit on this slave
      {reg::kDigitalOutput, true},
      {0x1000, true},  {0x2FFF, true},  {0x3000, false},  // 8 KiB of process RAM
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "address 0x" << std::hex << c.address);
    // A fresh segment for each address, so a byte stored by an earlier case cannot pass as this
    // one's result.
    Segment segment = oneSlave("slave a");
    const uint8_t before = segment.esc(0).peek(c.address);
    // XOR with 0x5A flips four bits, so the written value always differs from the old byte. An
    // unchanged byte can then only mean the write was ignored.
    const uint8_t value = static_cast<uint8_t>(before ^ 0x5A);
    // The working counter is 1 for read-only bytes too: the slave counts the write whether or not
    // it stores the byte.
    EXPECT_EQ(single(segment, {kApwr, 0, c.address, {value}}).wkc, 1);
    EXPECT_EQ(segment.esc(0).peek(c.address), c.writable ? value : before);
  }
}

TEST(EscRegisters, AccessesWrapAtTheEndOfMemory) {
  Segment segment = oneSlave("slave a");
  // Three bytes from 0xFFFF are those at 0xFFFF, 0x0000 and 0x0001, so the last two are the first
  // bytes of the type register.
  EXPECT_EQ(aprd(segment, 0xFFFF, 3), (std::vector<uint8_t>{0x00, 0xA0, 0x01}));
  std::vector<uint8_t> data(19);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(single(segment, {kApwr, 0, 0xFFFF, data}).wkc, 1);
  // Byte i lands at address i - 1: values 18 and 19 at the station address 0x0010.
  EXPECT_EQ(segment.esc(0).read16(reg::kStationAddress), 0x1312);
  // The same datagram wrote value 2 to 0x0000, but the type register is read-only and keeps 0xA0.
  EXPECT_EQ(segment.esc(0).peek(reg::kType), 0xA0);
}

TEST(EscRegisters, AlControlShowsTheRequestedStateInAlStatus) {
  // The steps share one slave and run in order, so each starts from the state the previous step
  // left. Writing 0x0005, which is no state, sets the error bit and code 0x0012 and keeps SAFE-OP.
  // The next request, with the error bit set, reaches OP and clears the error.
  Segment segment = oneSlave("slave a");
  struct Step {
    uint16_t control;
    uint16_t status;
    uint16_t code;
  };
  const Step steps[] = {
      {al::kPreOp, al::kPreOp, 0},
      {al::kSafeOp, al::kSafeOp, 0},
      {0x0005, al::kSafeOp | al::kError, 0x0012},  // not a state: error, state kept
      {al::kOp | al::kError, al::kOp, 0},
      {al::kInit, al::kInit, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.control);
    std::vector<uint8_t> data(2);
    put16(data.data(), s.control);
    ASSERT_EQ(single(segment, {kBwr, 0, reg::kAlControl, data}).wkc, 1);
    // Six bytes from AL status cover the status word at offset 0 and the status code word at
    // offset 4.
    const std::vector<uint8_t> status = aprd(segment, reg::kAlStatus, 6);
    EXPECT_EQ(get16(&status[0]), s.status);
    EXPECT_EQ(get16(&status[4]), s.code);
  }
}

}  // namespace
}  // namespace orvx::sim::test
