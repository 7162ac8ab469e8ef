// Where frames go: line, closed ring, broken ring, closed ports; DL status port bits; which
// frames the ESCs process, pass on or destroy.
#include <gtest/gtest.h>

#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

constexpr uint16_t kRam = 0x1000;

// Slave i (0-based) holds bit i at 0x1000, so a BRD there says which slaves processed the frame.
Segment marked(size_t count, bool ring) {
  Segment segment(lineOf(count, ring));
  for (size_t i = 0; i < count; ++i) segment.esc(i).poke(kRam, static_cast<uint8_t>(1u << i));
  return segment;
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

// Ports the master counts as active: DL status loop/communication bits equal to binary 10.
uint8_t activePorts(const Esc& esc) {
  const uint16_t status = esc.read16(reg::kDlStatus);
  uint8_t active = 0;
  for (int port = 0; port < 4; ++port) {
    if (((status >> (8 + 2 * port)) & 3) == 2) active |= static_cast<uint8_t>(1u << port);
  }
  return active;
}

TEST(Topology, LineReturnsEveryFrameProcessedBySlavesInOrder) {
  Segment segment = marked(3, false);
  expectTrip(trip(segment, End::kPrimary), true, End::kPrimary, 3, 0b111);
  expectTrip(trip(segment, End::kSecondary), false, End::kPrimary, 0, 0);
  const Datagram order = single(segment, {kAprd, 0xFFFE, reg::kType, {0}});
  EXPECT_EQ(order.adp, 1) << "three slaves counted the ADP up";
  EXPECT_EQ(activePorts(segment.esc(0)), 0b0011);
  EXPECT_EQ(activePorts(segment.esc(2)), 0b0001);
  EXPECT_EQ(segment.esc(2).read16(reg::kDlStatus) & 0x00F0, 0x0010) << "link bits: port 0 only";
}

TEST(Topology, ClosedRingCarriesEachEndsFramesToTheOtherEnd) {
  Segment segment = marked(4, true);
  expectTrip(trip(segment, End::kPrimary), true, End::kSecondary, 4, 0b1111);
  // The secondary's frame travels back through every ESC without passing a processing unit.
  const Exchange back = exchange(segment, {{kBrd, 0x1234, kRam, {0}}}, End::kSecondary);
  ASSERT_TRUE(back.returned);
  EXPECT_EQ(back.end, End::kPrimary);
  EXPECT_EQ(back.datagrams[0].wkc, 0);
  EXPECT_EQ(back.datagrams[0].adp, 0x1234);
  EXPECT_EQ(back.frame[6], 0x01) << "no ESC touched the source MAC";
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(activePorts(segment.esc(i)), 0b0011) << i;
}

// A wire pads a frame to the Ethernet minimum on its way; each end gets its frames that way,
// whichever end sent them and wherever the ring is cut.
TEST(Topology, EachEndGetsFramesAsTheWireDeliversThem) {
  struct Case {
    int cutAfter;  // -1: closed
    End from;
    size_t dataBytes;
    End arrivesAt;
    size_t length;
  };
  const Case cases[] = {
      {-1, End::kPrimary, 1, End::kSecondary, 60},    {-1, End::kSecondary, 2, End::kPrimary, 60},
      {-1, End::kPrimary, 100, End::kSecondary, 128}, {1, End::kPrimary, 1, End::kPrimary, 60},
      {1, End::kSecondary, 2, End::kSecondary, 60},   {0, End::kSecondary, 1, End::kSecondary, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cutAfter) + " " + std::to_string(c.dataBytes));
    Segment segment = marked(3, true);
    if (c.cutAfter >= 0) {
      ASSERT_TRUE(segment.cutAfter(static_cast<uint32_t>(c.cutAfter)));
    }
    const Exchange e =
        exchange(segment, {{kFprd, 0, kRam, std::vector<uint8_t>(c.dataBytes)}}, c.from);
    ASSERT_TRUE(e.returned);
    EXPECT_EQ(e.end, c.arrivesAt);
    EXPECT_EQ(e.frame.size(), c.length);
  }
}

TEST(Topology, BrokenRingSplitsTheSlavesBetweenTheEnds) {
  struct Case {
    uint32_t after;
    Trip primary;
    Trip secondary;
  };
  const Case cases[] = {
      {0, {false, End::kPrimary, 0, 0}, {true, End::kSecondary, 4, 0b1111}},
      {1, {true, End::kPrimary, 1, 0b0001}, {true, End::kSecondary, 3, 0b1110}},
      {2, {true, End::kPrimary, 2, 0b0011}, {true, End::kSecondary, 2, 0b1100}},
      {3, {true, End::kPrimary, 3, 0b0111}, {true, End::kSecondary, 1, 0b1000}},
      {4, {true, End::kPrimary, 4, 0b1111}, {false, End::kPrimary, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    Segment segment = marked(4, true);
    ASSERT_TRUE(segment.cutAfter(c.after));
    const Trip& p = c.primary;
    const Trip& s = c.secondary;
    expectTrip(trip(segment, End::kPrimary), p.returned, p.end, p.wkc, p.processedBy);
    expectTrip(trip(segment, End::kSecondary), s.returned, s.end, s.wkc, s.processedBy);
    segment.restoreLinks();
    expectTrip(trip(segment, End::kPrimary), true, End::kSecondary, 4, 0b1111);
  }
}

TEST(Topology, DlStatusShowsTheCut) {
  Segment segment = marked(3, true);
  ASSERT_TRUE(segment.cutAfter(1));
  EXPECT_EQ(activePorts(segment.esc(0)), 0b0001);
  EXPECT_EQ(activePorts(segment.esc(1)), 0b0010);
  EXPECT_EQ(activePorts(segment.esc(2)), 0b0011);
  EXPECT_EQ(segment.topologyText(), "broken@1");
  EXPECT_FALSE(segment.cutAfter(4));
  Segment line = marked(3, false);
  EXPECT_FALSE(line.cutAfter(3)) << "a line has no cable after its last slave";
  EXPECT_TRUE(line.cutAfter(2));
  expectTrip(trip(line, End::kPrimary), true, End::kPrimary, 2, 0b011);
}

TEST(Topology, ForcedClosedPortCutsOffTheSlavesBehindIt) {
  Segment segment = marked(3, false);
  // Loop control of port 1 = closed (binary 11 in bits 2-3 of 0x0101) on slave 2. The frame
  // that closes it is itself lost: on its way back it meets the port closed.
  EXPECT_FALSE(exchange(segment, {{kApwr, 0xFFFF, reg::kDlControlLoop, {0x0C}}}).returned);
  ASSERT_EQ(segment.esc(1).peek(reg::kDlControlLoop), 0x0C);
  expectTrip(trip(segment, End::kPrimary), true, End::kPrimary, 2, 0b011);
  const uint16_t status = segment.esc(1).read16(reg::kDlStatus);
  EXPECT_EQ((status >> 5) & 1, 1) << "port 1 still has its link";
  EXPECT_EQ((status >> 10) & 3, 3) << "loop closed, communication established";
  // Back to auto.
  ASSERT_EQ(single(segment, {kApwr, 0xFFFF, reg::kDlControlLoop, {0x00}}).wkc, 1);
  expectTrip(trip(segment, End::kPrimary), true, End::kPrimary, 3, 0b111);
}

// A port forced open without a link sends frames into nothing. Which slaves still processed a
// BWR shows where in the forwarding order (0 -> processing -> 3 -> 1 -> 2 -> 0) it was lost.
TEST(Topology, ForwardingOrderIsPort3ThenPort1ThenPort2) {
  struct Case {
    uint8_t openPort;
    uint8_t writtenBy;  // bit i: slave i+1
  };
  const Case cases[] = {{3, 0b011}, {2, 0b111}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.openPort));
    SegmentConfig config;
    std::string error;
    ASSERT_TRUE(parseSegmentConfig("slave a ports=4 count=3", config, error)) << error;
    Segment segment(config);
    const auto loop = static_cast<uint8_t>(dl::kLoopOpen << (2 * c.openPort));
    exchange(segment, {{kApwr, 0xFFFF, reg::kDlControlLoop, {loop}}});
    ASSERT_EQ(segment.esc(1).peek(reg::kDlControlLoop), loop);
    EXPECT_FALSE(exchange(segment, {{kBwr, 0, kRam, {0x5A}}}).returned);
    uint8_t written = 0;
    for (size_t i = 0; i < 3; ++i) {
      if (segment.esc(i).peek(kRam) == 0x5A) written |= static_cast<uint8_t>(1u << i);
    }
    EXPECT_EQ(written, c.writtenBy);
  }
}

TEST(Topology, CirculatingBitMarksLoopedFramesAndStopsThemTheSecondTime) {
  Segment segment = marked(3, true);
  ASSERT_TRUE(segment.cutAfter(1));
  const Exchange fromPrimary = exchange(segment, {{kBrd, 0, kRam, {0}}});
  ASSERT_TRUE(fromPrimary.returned);
  EXPECT_EQ(get16(&fromPrimary.frame[22]) & kDatagramCirculating, 0);
  const Exchange fromSecondary = exchange(segment, {{kBrd, 0, kRam, {0}}}, End::kSecondary);
  ASSERT_TRUE(fromSecondary.returned);
  EXPECT_NE(get16(&fromSecondary.frame[22]) & kDatagramCirculating, 0);
  // Sent in again, it reaches the closed port 0 with the bit set and is destroyed.
  Capture capture;
  segment.transmit(End::kSecondary, fromSecondary.frame.data(), fromSecondary.frame.size(),
                   capture);
  EXPECT_TRUE(capture.frames.empty());
}

TEST(Topology, ForeignFramesFollowTheForwardingRule) {
  Segment segment = marked(2, false);
  std::vector<uint8_t> foreign(60, 0x42);
  foreign[12] = 0x08;
  foreign[13] = 0x00;
  foreign[6] = 0x00;
  Capture capture;
  segment.transmit(End::kPrimary, foreign.data(), foreign.size(), capture);
  EXPECT_TRUE(capture.frames.empty()) << "destroyed by default";
  ASSERT_EQ(single(segment, {kBwr, 0, reg::kDlControl, {0x00}}).wkc, 2);
  segment.transmit(End::kPrimary, foreign.data(), foreign.size(), capture);
  ASSERT_EQ(capture.frames.size(), 1u);
  std::vector<uint8_t> expected = foreign;
  expected[6] = 0x02;
  EXPECT_EQ(capture.frames[0].frame, expected);
}

TEST(Topology, OtherEtherCatTypesPassUnprocessed) {
  Segment segment = marked(2, false);
  std::vector<uint8_t> frame = buildFrame({{kBwr, 0, kRam, {0xFF}}});
  frame[15] = static_cast<uint8_t>((frame[15] & 0x0F) | 0x40);  // type 4
  Capture capture;
  segment.transmit(End::kPrimary, frame.data(), frame.size(), capture);
  ASSERT_EQ(capture.frames.size(), 1u);
  EXPECT_EQ(get16(&capture.frames[0].frame[27]), 0) << "working counter untouched";
  EXPECT_EQ(segment.esc(0).peek(kRam), 0x01);
}

TEST(Topology, EmptySegment) {
  Segment line(lineOf(0));
  expectTrip(trip(line, End::kPrimary), false, End::kPrimary, 0, 0);
  Segment ring(lineOf(0, true));
  expectTrip(trip(ring, End::kPrimary), true, End::kSecondary, 0, 0);
}

}  // namespace
}  // namespace orvx::sim::test
