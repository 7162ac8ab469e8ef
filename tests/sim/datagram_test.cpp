// Datagram commands against a line of three slaves: working counters, returned data, ADP and
// what each slave's memory holds afterwards.
#include <gtest/gtest.h>

#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

// Every case reads and writes two bytes at this address.
constexpr uint16_t kRam = 0x1000;

// Slave i (1..3) has station address 0x1000 + i and RAM bytes {0x10 i, 0x10 i + 1} at 0x1000.
Segment threeSlaves() {
  // Index i (0..2) gets station 0x1001 + i and RAM bytes 0x10(i+1), 0x10(i+1)+1. For example,
  // index 1 holds 0x20 0x21, matching kS2.
  Segment segment(lineOf(3));
  for (size_t i = 0; i < 3; ++i) {
    segment.esc(i).write16(reg::kStationAddress, static_cast<uint16_t>(0x1001 + i));
    segment.esc(i).poke(kRam, static_cast<uint8_t>(0x10 * (i + 1)));
    segment.esc(i).poke(kRam + 1, static_cast<uint8_t>(0x10 * (i + 1) + 1));
  }
  return segment;
}

// Slave indices here are zero-based, unlike the 1-based numbering of the case names.
std::vector<uint8_t> ramOf(const Segment& segment, size_t slave) {
  return {segment.esc(slave).peek(kRam), segment.esc(slave).peek(kRam + 1)};
}

class ThreeSlaves : public ::testing::Test {
 protected:
  std::vector<uint8_t> ram(size_t slave) const { return ramOf(segment, slave); }
  Segment segment = threeSlaves();
};

// The rows encode the simulated counting rules. Auto-increment commands address the slave that
// sees ADP 0, and each slave adds one: 0xFFFF reaches slave 2 and returns 0x0002, while 0xFFF0
// reaches no slave and returns 0xFFF3. Broadcasts also add one per slave, and fixed-address
// commands return ADP unchanged. A read-write counts 3 for its addressed slave, and in
// read-modify-write the reader and each writer count 1.
struct Case {
  const char* name;
  uint8_t command;
  uint16_t adp;
  std::vector<uint8_t> in;
  uint16_t wkc;
  std::vector<uint8_t> out;
  uint16_t adpOut;
  std::vector<std::vector<uint8_t>> ramAfter;  // slaves 1..3
};

const std::vector<uint8_t> kS1 = {0x10, 0x11}, kS2 = {0x20, 0x21}, kS3 = {0x30, 0x31};
const std::vector<uint8_t> kAB = {0xAA, 0xBB}, kZero = {0, 0};

// clang-format off
const Case kCases[] = {
    {"APRD slave 2",            kAprd, 0xFFFF, kZero, 1, kS2,  0x0002, {kS1, kS2, kS3}},
    {"APRD past the end",       kAprd, 0xFFF0, kZero, 0, kZero, 0xFFF3, {kS1, kS2, kS3}},
    {"APWR slave 3",            kApwr, 0xFFFE, kAB,   1, kAB,  0x0001, {kS1, kS2, kAB}},
    {"APRW slave 1",            kAprw, 0x0000, kAB,   3, kS1,  0x0003, {kAB, kS2, kS3}},
    {"FPRD station 0x1003",     kFprd, 0x1003, kZero, 1, kS3,  0x1003, {kS1, kS2, kS3}},
    {"FPRD unknown station",    kFprd, 0x2000, kZero, 0, kZero, 0x2000, {kS1, kS2, kS3}},
    {"FPWR station 0x1002",     kFpwr, 0x1002, kAB,   1, kAB,  0x1002, {kS1, kAB, kS3}},
    {"FPRW station 0x1001",     kFprw, 0x1001, kAB,   3, kS1,  0x1001, {kAB, kS2, kS3}},
    {"BRD ORs every slave",     kBrd,  0x0000, kZero, 3, {0x30, 0x31}, 0x0003, {kS1, kS2, kS3}},
    {"BWR writes every slave",  kBwr,  0x0000, kAB,   3, kAB,  0x0003, {kAB, kAB, kAB}},
    // Each slave writes what reaches it, then ORs its old memory into the frame.
    {"BRW",                     kBrw,  0x0000, {0x01, 0x02}, 9, {0x31, 0x33}, 0x0003,
                                {{0x01, 0x02}, {0x11, 0x13}, {0x31, 0x33}}},
    // Slave 2 reads; slave 1 has already written the arriving data, slave 3 writes slave 2's.
    {"ARMW slave 2",            kArmw, 0xFFFF, kAB,   3, kS2,  0x0002, {kAB, kS2, kS2}},
    {"FRMW station 0x1001",     kFrmw, 0x1001, kAB,   3, kS1,  0x1001, {kS1, kS1, kS1}},
    {"FRMW unknown station",    kFrmw, 0x2000, kAB,   3, kAB,  0x2000, {kAB, kAB, kAB}},
    {"NOP",                     kNop,  0x0000, kAB,   0, kAB,  0x0000, {kS1, kS2, kS3}},
    {"reserved command 15",     15,    0x0000, kAB,   0, kAB,  0x0000, {kS1, kS2, kS3}},
};
// clang-format on

TEST(Datagrams, CommandsFollowTheWorkingCounterRules) {
  // A fresh segment per case keeps one case's writes out of the next case's memory.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Segment segment = threeSlaves();
    const Datagram reply = single(segment, Datagram{c.command, c.adp, kRam, c.in});
    EXPECT_EQ(reply.wkc, c.wkc);
    EXPECT_EQ(reply.data, c.out);
    EXPECT_EQ(reply.adp, c.adpOut);
    for (size_t s = 0; s < 3; ++s) EXPECT_EQ(ramOf(segment, s), c.ramAfter[s]) << "slave " << s + 1;
  }
}

// The alias goes on the second slave (station 0x1002). An FPRD on the alias gets no answer until
// the alias bit in that slave's DL control is written.
TEST_F(ThreeSlaves, AliasAnswersOnlyWhileDlControlEnablesIt) {
  segment.esc(1).write16(reg::kStationAlias, 0x0700);
  EXPECT_EQ(single(segment, {kFprd, 0x0700, kRam, kZero}).wkc, 0);
  const Datagram enable = single(segment, {kFpwr, 0x1002, reg::kDlControlAlias, {0x01}});
  EXPECT_EQ(enable.wkc, 1);
  const Datagram viaAlias = single(segment, {kFprd, 0x0700, kRam, kZero});
  EXPECT_EQ(viaAlias.wkc, 1);
  EXPECT_EQ(viaAlias.data, kS2);
  EXPECT_EQ(single(segment, {kFprd, 0x1002, kRam, kZero}).wkc, 1);  // station address still works
}

TEST_F(ThreeSlaves, StationAddressIsSetThroughAutoIncrement) {
  // ADP 0xFFFE reaches the third slave. The little-endian bytes E9 03 make 0x03E9, and FPRD then
  // finds that slave at the new address.
  const Datagram set = single(segment, {kApwr, 0xFFFE, reg::kStationAddress, {0xE9, 0x03}});
  EXPECT_EQ(set.wkc, 1);
  EXPECT_EQ(segment.esc(2).stationAddress(), 0x03E9);
  EXPECT_EQ(single(segment, {kFprd, 0x03E9, kRam, kZero}).data, kS3);
}

TEST_F(ThreeSlaves, SeveralDatagramsInOneFrameKeepTheirOwnCounters) {
  const std::vector<Datagram> sent = {
      {kBrd, 0, reg::kType, {0x00}, 0x03},
      {kAprd, 0xFFFF, kRam, kZero, 0x04},
      {kFpwr, 0x1003, kRam, kAB, 0x05},
      logical(kLrd, 0x00010000, {0, 0, 0}),
  };
  // LRD addresses a logical range no slave answers, so its counter stays 0.
  const Exchange e = exchange(segment, sent);
  ASSERT_TRUE(e.returned);
  ASSERT_EQ(e.datagrams.size(), 4u);
  EXPECT_EQ(e.datagrams[0].wkc, 3);
  EXPECT_EQ(e.datagrams[0].data, std::vector<uint8_t>{0xA0});
  EXPECT_EQ(e.datagrams[1].wkc, 1);
  EXPECT_EQ(e.datagrams[1].data, kS2);
  EXPECT_EQ(e.datagrams[2].wkc, 1);
  EXPECT_EQ(e.datagrams[3].wkc, 0);
  EXPECT_EQ(e.datagrams[1].index, 0x04);
  EXPECT_EQ(ram(2), kAB);
  // Header and "more" bits come back as sent.
  const std::vector<uint8_t> frame = buildFrame(sent);
  // Offset 14 is the frame header. Offset 22 is the first datagram's length field, which carries
  // the "more" bit because three datagrams follow.
  EXPECT_EQ(get16(&e.frame[14]), get16(&frame[14]));
  EXPECT_EQ(get16(&e.frame[22]) & kDatagramMore, kDatagramMore);
}

TEST_F(ThreeSlaves, ReadOnlyRegistersIgnoreWritesButCountThem) {
  const Datagram typeWrite = single(segment, {kFpwr, 0x1001, reg::kType, {0x55}});
  EXPECT_EQ(typeWrite.wkc, 1);
  EXPECT_EQ(segment.esc(0).peek(reg::kType), 0xA0);
  const Datagram statusWrite = single(segment, {kBwr, 0, reg::kAlStatus, {0x08, 0x00}});
  EXPECT_EQ(statusWrite.wkc, 3);
  EXPECT_EQ(segment.esc(2).read16(reg::kAlStatus), al::kInit);
}

TEST_F(ThreeSlaves, EventRequestsAreOredIntoTheIrqField) {
  // Only the requested bits that are also set in the mask (0x0005 & 0x0004 = 0x0004) are reported.
  // The value reaches the IRQ field of both datagrams. The second datagram starts 14 bytes after
  // the first: a 10-byte header, 2 data bytes and a 2-byte counter.
  segment.esc(1).write16(reg::kEcatEventRequest, 0x0005);
  segment.esc(1).write16(reg::kEventMask, 0x0004);
  const Exchange e = exchange(segment, {{kFprd, 0x1003, kRam, kZero}, {kNop, 0, 0, {0}}});
  ASSERT_TRUE(e.returned);
  EXPECT_EQ(get16(&e.frame[16 + kDatagramInterrupt]), 0x0004);
  EXPECT_EQ(get16(&e.frame[16 + 14 + kDatagramInterrupt]), 0x0004);
}

TEST_F(ThreeSlaves, ShortFramesArePaddedAndAnswered) {
  // The redundant port's dummy frame: a 2-byte BRD, 30 bytes without padding.
  const std::vector<uint8_t> dummy = buildFrame({{kBrd, 0, reg::kType, {0, 0}}});
  // 14 Ethernet + 2 frame header + 10 datagram header + 2 data + 2 counter = 30 bytes.
  ASSERT_EQ(dummy.size(), 30u);
  Capture capture;
  segment.transmit(End::kPrimary, dummy.data(), dummy.size(), capture);
  ASSERT_EQ(capture.frames.size(), 1u);
  const std::vector<uint8_t>& reply = capture.frames[0].frame;
  EXPECT_EQ(reply.size(), kEthernetMinFrame);
  // The working counter stays at offset 28 after padding. Every slave counts the BRD, giving 3.
  EXPECT_EQ(get16(&reply[28]), 3);
  EXPECT_EQ(reply[6], 0x03) << "the locally administered bit of the source MAC is set";
  EXPECT_EQ(reply[8], 0x01);
}

}  // namespace
}  // namespace orvx::sim::test
