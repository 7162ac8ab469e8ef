// The master's scan, mapping and distributed-clock setup against segments of device models:
// what the master reads from the SII images, whether the AL checks accept the sync managers it
// programs, and how its propagation delays compare with the segment's true ones.
#include <gtest/gtest.h>

#include <cstring>

#include "integration/master_fixture.h"
#include "master/config_map.h"
#include "master/dc.h"
#include "master/scan.h"
#include "master/state.h"

namespace orvx::testing {
namespace {

// Exists only to group these tests; start, context and bus all come from MasterFixture.
class MasterOnModels : public MasterFixture {};

TEST_F(MasterOnModels, ScanReadsIdentityMailboxAndFlagsFromTheSii) {
  start(
      "slave plain alias=0x0101 ebus=120\n"
      "slave coe dc=1\n"
      "slave coe mbx=64 nolrw=1 name=small-mailbox eeprom8=1 revision=2\n"  // no twin of 2
      "slave io-box product=0x1234\n");
  // configInit returns the number of slaves it found.
  ASSERT_EQ(configInit(*context, false), 4);
  struct Expect {
    uint32_t product;
    const char* name;
    uint16_t mailbox;
    bool dc;
    uint8_t blockLrw;
  };
  // Only the coe slave without an mbx option reports a 128-byte mailbox; nolrw=1 shows up as
  // blockLrw 1.
  const Expect expected[] = {{0x100, "plain device", 0, false, 0},
                             {0x200, "coe device", 128, true, 0},
                             {0x200, "small-mailbox", 64, false, 1},
                             {0x1234, "io-box", 0, false, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    const SlaveRecord& s = context->slaves[i + 1];
    EXPECT_EQ(s.vendorId, 0x0A55u);
    EXPECT_EQ(s.productCode, expected[i].product);
    EXPECT_STREQ(s.name, expected[i].name);
    EXPECT_EQ(s.mailboxLength, expected[i].mailbox);
    EXPECT_EQ(s.hasDc, expected[i].dc);
    EXPECT_EQ(s.blockLrw, expected[i].blockLrw);
  }
  EXPECT_EQ(context->slaves[1].aliasAddress, 0x0101);
  EXPECT_EQ(context->slaves[1].ebusCurrent, 120);
  EXPECT_EQ(context->slaves[3].eeprom8Byte, 1);
  EXPECT_EQ(context->slaves[2].coeDetails, 0x2F);
}

TEST_F(MasterOnModels, MappedDevicesPassTheAlChecksUpToOperational) {
  start("slave plain\nslave coe\nslave plain\n");
  ASSERT_EQ(configInit(*context, false), 3);
  EXPECT_EQ(stateCheck(*context, 0, ecat::al::kPreOp, 2'000'000), ecat::al::kPreOp);
  uint8_t image[64] = {};
  // Mapping has to come before the SAFE-OP request, whose AL checks look at the sync managers the
  // mapping programmed.
  EXPECT_EQ(configMapGroup(*context, image, sizeof image, 0), 1 + 2 + 1 + 1 + 6 + 1);
  EXPECT_EQ(stateCheck(*context, 0, ecat::al::kSafeOp, 2'000'000), ecat::al::kSafeOp);
  writeState(*context, 0, ecat::al::kOp);
  EXPECT_EQ(stateCheck(*context, 0, ecat::al::kOp, 2'000'000), ecat::al::kOp);
}

// Three identical slaves: the first is read in full from its SII, and the later ones reuse what
// was read.
TEST_F(MasterOnModels, TwinsSkipTheirSiiReads) {
  start("slave plain count=3\n");
  ASSERT_EQ(configInit(*context, false), 3);
  const auto commands = [&](size_t i) {
    return bus->withSegment([i](sim::Segment& s) { return s.esc(i).eeprom().counts().total(); });
  };
  EXPECT_GT(commands(0), 0u);
  // Slave index 0 here is the first slave; the second needs fewer EEPROM commands, and the third
  // exactly as many as the second.
  EXPECT_LT(commands(1), commands(0));
  EXPECT_EQ(commands(2), commands(1));
}

TEST_F(MasterOnModels, PropagationDelaysMatchTheSegmentsWithinAFewNanoseconds) {
  start(
      "slave j ports=4 dc=1 cable=100\n"
      "slave coe parent=1 port=3 dc=1 cable=500\n"
      "slave plain\n"
      "slave plain parent=1 port=1\n"
      "slave coe dc=1\n"
      "slave plain parent=1 port=2 cable=150\n"
      "slave coe dc=1 cable=300\n");
  ASSERT_EQ(configInit(*context, false), 7);
  ASSERT_TRUE(configDc(*context));
  int compared = 0;
  // Only the four slaves declared with dc=1 (1, 2, 5 and 7) are compared; the segment's trueDelay
  // takes zero-based indices.
  for (int i = 1; i <= 7; ++i) {
    if (!context->slaves[i].hasDc) continue;
    ++compared;
    const auto truth = bus->withSegment([i](sim::Segment& s) { return s.trueDelay(i - 1); });
    ASSERT_TRUE(truth.has_value());
    // Tolerance is 4 ns either way.
    EXPECT_NEAR(context->slaves[i].propagationDelay, static_cast<double>(*truth), 4.0)
        << "slave " << i;
  }
  EXPECT_EQ(compared, 4);
}

}  // namespace
}  // namespace orvx::testing
