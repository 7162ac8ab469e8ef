// Faults on request: lost frames, delays, foreign and broken frames towards the master.
#include <gtest/gtest.h>

#include "sim/frame_layout.h"
#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

// First byte of process RAM, where the reply-fault test writes through a lost reply.
constexpr uint16_t kRam = 0x1000;

// Sends `count` BRDs with index 0..count-1; returns the indexes that came back.
std::vector<int> survivors(Segment& segment, int count) {
  std::vector<int> back;
  for (int i = 0; i < count; ++i) {
    // The loop counter goes into the datagram index, so the indexes that come back name exactly
    // which frames survived.
    Datagram d{kBrd, 0, reg::kType, {0}, static_cast<uint8_t>(i)};
    const Exchange e = exchange(segment, {d});
    if (e.returned) back.push_back(e.datagrams[0].index);
  }
  return back;
}

// next=2 drops the first two requests, indexes 0 and 1. It counts itself down to 0 and adds each
// loss to framesDropped.
TEST(Faults, DropNextLosesExactlyThatManyFrames) {
  Segment segment(lineOf(2));
  segment.faults().dropRequests.next = 2;
  EXPECT_EQ(survivors(segment, 5), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(segment.stats().framesDropped, 2u);
  EXPECT_EQ(segment.faults().dropRequests.next, 0u);
}

// every=3 drops the third frame of each three, indexes 2, 5 and 8 of nine. off() stops the
// dropping, so all four later frames return.
TEST(Faults, DropEveryKthFrameUntilSwitchedOff) {
  Segment segment(lineOf(2));
  segment.faults().dropRequests.every = 3;
  EXPECT_EQ(survivors(segment, 9), (std::vector<int>{0, 1, 3, 4, 6, 7}));
  segment.faults().dropRequests.off();
  EXPECT_EQ(survivors(segment, 4).size(), 4u);
}

TEST(Faults, DelayTravelsWithEveryFrameLeavingTheSegment) {
  Segment segment(lineOf(1));
  segment.faults().delayUs = 1500;
  Capture capture;
  const std::vector<uint8_t> frame = buildFrame({{kBrd, 0, 0, {0}}});
  // The frame enters at the primary end of a one-slave line, and its reply is delivered with the
  // configured delay attached.
  segment.transmit(End::kPrimary, frame.data(), frame.size(), capture);
  ASSERT_EQ(capture.frames.size(), 1u);
  EXPECT_EQ(capture.frames[0].delayUs, 1500u);
}

// Reply faults act after the slaves did their work: a lost reply's write has taken effect, a
// repeated reply is the same frame twice, a late one only waits longer than the others.
TEST(Faults, ReplyFaultsActOnFramesTheSlavesProcessed) {
  // The first reply is dropped, yet the BWR it carried has already stored 0x5A in RAM.
  Segment segment(lineOf(1));
  segment.faults().delayUs = 100;
  segment.faults().dropReplies.next = 1;
  Capture capture;
  const std::vector<uint8_t> write = buildFrame({{kBwr, 0, kRam, {0x5A}}});
  segment.transmit(End::kPrimary, write.data(), write.size(), capture);
  EXPECT_TRUE(capture.frames.empty());
  EXPECT_EQ(segment.esc(0).peek(kRam), 0x5A);
  EXPECT_EQ(segment.stats().repliesDropped, 1u);

  segment.faults().duplicateReplies.next = 1;
  segment.faults().lateReplies.every = 2;
  segment.faults().lateUs = 5000;
  const std::vector<uint8_t> read = buildFrame({{kBrd, 0, kRam, {0}}});
  // Three reads give four frames. The first reply is duplicated as frames 0 and 1. The second
  // reply is late and carries delayUs plus lateUs, 100 + 5000 = 5100. The third is on time.
  for (int i = 0; i < 3; ++i) segment.transmit(End::kPrimary, read.data(), read.size(), capture);
  ASSERT_EQ(capture.frames.size(), 4u);
  EXPECT_EQ(capture.frames[0].frame, capture.frames[1].frame);
  const uint32_t delays[] = {100, 100, 5100, 100};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(capture.frames[i].delayUs, delays[i]) << i;
  EXPECT_EQ(segment.stats().repliesDuplicated, 1u);
  EXPECT_EQ(segment.stats().repliesLate, 1u);
}

// Another station's datagram: any index, command and address, padded to the Ethernet minimum.
TEST(Faults, ForeignDatagramFramesCarryWhatWasAskedFor) {
  Segment segment(lineOf(1));
  Capture capture;
  // Injected at the primary end, the frame carries the given index, command, address, length, fill
  // byte and working counter.
  const ForeignDatagram forged{0x93, kLrw, 0x00012345, 3, 0xA5, 7};
  ASSERT_TRUE(segment.inject(forged, End::kPrimary, capture));
  ASSERT_EQ(capture.frames.size(), 1u);
  const std::vector<uint8_t>& f = capture.frames[0].frame;
  ASSERT_EQ(f.size(), 60u);
  const std::vector<uint8_t> expected = {0x88, 0xA4, 0x0F, 0x10, kLrw, 0x93, 0x45, 0x23, 0x01, 0x00,
                                         0x03, 0x00, 0x00, 0x00, 0xA5, 0xA5, 0xA5, 0x07, 0x00};
  // Bytes 12 to 30 hold the EtherType, the EtherCAT header and the single datagram with its three
  // fill bytes and working counter.
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 12, f.begin() + 31), expected);
  EXPECT_NE(f[6] & 0x02, 0) << "a station's own, locally administered address";
  ForeignDatagram tooLong = forged;
  // A length of 1487 is refused, and so is the secondary end of a segment built with lineOf(1).
  tooLong.length = 1487;
  EXPECT_FALSE(segment.inject(tooLong, End::kPrimary, capture));
  EXPECT_FALSE(segment.inject(forged, End::kSecondary, capture));
}

TEST(Faults, InjectedFramesReachTheMasterEnd) {
  struct Case {
    InjectKind kind;
    size_t length;
    uint16_t etherType;
    FrameKind parsedAs;
  };
  const Case cases[] = {
      {InjectKind::kForeign, 60, 0x88B5, FrameKind::kForeign},
      {InjectKind::kShort, 15, kEtherType, FrameKind::kMalformed},
      {InjectKind::kGarbage, 60, kEtherType, FrameKind::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // lineOf(2, true) gives a segment that accepts injection at its secondary end; each kind is
    // injected three times there.
    Segment segment(lineOf(2, true));
    Capture capture;
    ASSERT_TRUE(segment.inject(c.kind, 3, End::kSecondary, capture));
    ASSERT_EQ(capture.frames.size(), 3u);
    for (const Delivered& d : capture.frames) {
      EXPECT_EQ(d.end, End::kSecondary);
      ASSERT_EQ(d.frame.size(), c.length);
      // The EtherType is read big-endian from bytes 12 and 13. Foreign frames use another
      // EtherType, while short and garbage frames keep the EtherCAT one but parse as malformed.
      EXPECT_EQ((d.frame[12] << 8) | d.frame[13], c.etherType);
      FrameLayout layout;
      parseFrame(d.frame.data(), d.frame.size(), layout);
      EXPECT_EQ(layout.kind, c.parsedAs);
    }
    EXPECT_EQ(segment.stats().framesInjected, 3u);
  }
  // Injection at the secondary end of a plain lineOf(1) segment fails and delivers nothing.
  Segment line(lineOf(1));
  Capture capture;
  EXPECT_FALSE(line.inject(InjectKind::kForeign, 1, End::kSecondary, capture));
  EXPECT_TRUE(capture.frames.empty());
}

TEST(Faults, GarbageFramesWalkThroughTheFrameSlots) {
  Segment segment(lineOf(1));
  Capture capture;
  segment.inject(InjectKind::kGarbage, 17, End::kPrimary, capture);
  ASSERT_EQ(capture.frames.size(), 17u);
  // Byte 17 follows the frame's slot: the sixth frame shows 5 and the seventeenth is back at 0.
  EXPECT_EQ(capture.frames[5].frame[17], 5);
  EXPECT_EQ(capture.frames[16].frame[17], 0);
}

}  // namespace
}  // namespace orvx::sim::test
