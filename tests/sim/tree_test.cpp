// Branched segments: junction slaves, the frame's order through the tree (auto-increment
// positions), DL status port bits, a ring closed at the end of the main line, and the slave
// faults that change the tree (unplug, power cycle, replace).
#include <gtest/gtest.h>

#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

constexpr uint16_t kRam = 0x1000;

// A junction (slave 1) with a two-slave branch on port 3, one slave on port 1 (the main line)
// and one on port 2.
constexpr const char* kTree =
    "slave j ports=4\n"
    "slave a parent=1 port=3\n"
    "slave b\n"
    "slave c parent=1 port=1\n"
    "slave d parent=1 port=2\n";

Segment build(const std::string& text) {
  SegmentConfig config;
  std::string error;
  EXPECT_TRUE(parseSegmentConfig(text, config, error)) << error;
  Segment segment(config);
  for (size_t i = 0; i < segment.slaveCount(); ++i) {
    segment.esc(i).poke(kRam, static_cast<uint8_t>(1u << i));  // who processed a BRD
  }
  return segment;
}

// Ports the master counts as active: DL status loop/communication bits equal to binary 10.
uint8_t activePorts(const Esc& esc) {
  const uint16_t status = esc.read16(reg::kDlStatus);
  uint8_t active = 0;
  for (int port = 0; port < 4; ++port) {
    if (((status >> (8 + 2 * port)) & 3) == 2) active |= static_cast<uint8_t>(1u << port);
  }
  return active;
}

uint8_t linkBits(const Esc& esc) {
  return static_cast<uint8_t>((esc.read16(reg::kDlStatus) >> 4) & 0x0F);
}

struct Trip {
  bool returned;
  End end;
  uint16_t wkc;
  uint8_t processedBy;  // bit i: slave i+1
};

Trip trip(Segment& segment, End from) {
  const Exchange e = exchange(segment, {{kBrd, 0, kRam, {0}}}, from);
  if (!e.returned) return {false, End::kPrimary, 0, 0};
  return {true, e.end, e.datagrams[0].wkc, e.datagrams[0].data[0]};
}

void expectTrip(const Trip& t, bool returned, End end, uint16_t wkc, uint8_t processedBy) {
  EXPECT_EQ(t.returned, returned);
  if (!returned) return;
  EXPECT_EQ(t.end, end);
  EXPECT_EQ(t.wkc, wkc);
  EXPECT_EQ(t.processedBy, processedBy);
}

TEST(Tree, FramePassesTheBranchesInPortOrderThreeOneTwo) {
  Segment segment = build(kTree);
  expectTrip(trip(segment, End::kPrimary), true, End::kPrimary, 5, 0b11111);
  // Auto-increment position k (ADP = -k+1) reaches slave k.
  for (uint16_t k = 1; k <= 5; ++k) {
    const Datagram d = single(segment, {kAprd, static_cast<uint16_t>(1 - k), kRam, {0}});
    EXPECT_EQ(d.wkc, 1) << k;
    EXPECT_EQ(d.data[0], 1u << (k - 1)) << k;
  }
  // A junction with three ports visits port 1 before port 2.
  Segment three = build("slave j ports=3\nslave x parent=1 port=1\nslave y parent=1 port=2\n");
  const Datagram second = single(three, {kAprd, 0xFFFF, kRam, {0}});
  EXPECT_EQ(second.data[0], 0b010);
}

TEST(Tree, DlStatusShowsLinksAndOpenPortsPerSlave) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint8_t> active;  // per slave
  };
  const Case cases[] = {
      {"line", "slave a count=3\n", {0b0011, 0b0011, 0b0001}},
      {"tree", kTree, {0b1111, 0b0011, 0b0001, 0b0001, 0b0001}},
      {"ring", "slave a count=3\nring on\n", {0b0011, 0b0011, 0b0011}},
      {"ring on a tree",
       std::string(kTree) + "ring on\n",
       {0b1111, 0b0011, 0b0001, 0b0011, 0b0001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Segment segment = build(c.text);
    ASSERT_EQ(segment.slaveCount(), c.active.size());
    for (size_t i = 0; i < c.active.size(); ++i) {
      EXPECT_EQ(activePorts(segment.esc(i)), c.active[i]) << "slave " << i + 1;
      EXPECT_EQ(linkBits(segment.esc(i)), c.active[i]) << "slave " << i + 1;
    }
  }
}

TEST(Tree, RingClosesAtTheEndOfTheMainLine) {
  Segment segment = build(std::string(kTree) + "ring on\n");
  // The primary's frame leaves the junction by port 1 (after the port-3 branch) and reaches the
  // secondary end through slave c; d, on port 2, only sees the secondary's frame, which comes
  // back into the junction through port 1 and goes on to port 2.
  expectTrip(trip(segment, End::kPrimary), true, End::kSecondary, 4, 0b01111);
  expectTrip(trip(segment, End::kSecondary), true, End::kPrimary, 1, 0b10000);
}

TEST(Tree, UnpluggedSlaveTakesWhatIsBehindItOffTheLine) {
  Segment line = build("slave a count=3\n");
  line.unplug(1);
  expectTrip(trip(line, End::kPrimary), true, End::kPrimary, 1, 0b001);
  EXPECT_EQ(activePorts(line.esc(0)), 0b0001);
  EXPECT_FALSE(line.trueDelay(1).has_value());
  line.plug(1);
  expectTrip(trip(line, End::kPrimary), true, End::kPrimary, 3, 0b111);

  Segment ring = build("slave a count=3\nring on\n");
  ring.unplug(1);
  expectTrip(trip(ring, End::kPrimary), true, End::kPrimary, 1, 0b001);
  expectTrip(trip(ring, End::kSecondary), true, End::kSecondary, 2, 0b110);

  Segment tree = build(kTree);
  tree.unplug(1);  // a: the branch on port 3 goes, with b
  expectTrip(trip(tree, End::kPrimary), true, End::kPrimary, 3, 0b11001);
  EXPECT_EQ(activePorts(tree.esc(0)), 0b0111);
}

TEST(Tree, PowerCycleForgetsTheStationAddress) {
  Segment segment = build("slave plain alias=5 count=2\n");
  ASSERT_EQ(single(segment, {kApwr, 0xFFFF, reg::kStationAddress, {0x02, 0x10}}).wkc, 1);
  ASSERT_EQ(single(segment, {kFpwr, 0x1002, reg::kAlControl, {al::kPreOp, 0}}).wkc, 1);
  EXPECT_EQ(segment.esc(1).alState(), al::kPreOp);
  segment.powerCycle(1);
  EXPECT_EQ(single(segment, {kFprd, 0x1002, reg::kAlStatus, {0, 0}}).wkc, 0);
  const Datagram d = single(segment, {kAprd, 0xFFFF, reg::kStationAddress, {0, 0, 0, 0}});
  EXPECT_EQ(d.data, (std::vector<uint8_t>{0, 0, 5, 0})) << "address 0, alias 5 from the EEPROM";
  EXPECT_EQ(segment.esc(1).alState(), al::kInit);
}

TEST(Tree, ReplacedSlaveKeepsItsPlaceWithAnotherIdentity) {
  Segment segment = build(kTree);
  SlaveConfig other;
  std::string error;
  ASSERT_TRUE(parseSlaveSpec("coe alias=9", other, error)) << error;
  ASSERT_TRUE(segment.replace(3, other, error)) << error;  // c, on port 1 of the junction
  EXPECT_EQ(segment.model(3).model, "coe");
  EXPECT_EQ(segment.esc(3).read16(reg::kStationAlias), 9);
  EXPECT_EQ(segment.esc(3).eeprom().words()[sii::kWordProductCode], 0x0200);
  expectTrip(trip(segment, End::kPrimary), true, End::kPrimary, 5, 0b10111);  // c's RAM is new
  // A two-port device cannot take the junction's place.
  EXPECT_FALSE(segment.replace(0, other, error));
  EXPECT_EQ(error, "the new device has 2 ports, but port 2 has a cable");
  EXPECT_EQ(segment.model(0).model, "generic");
}

}  // namespace
}  // namespace orvx::sim::test
