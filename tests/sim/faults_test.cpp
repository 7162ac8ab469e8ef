// Faults on request: lost frames, delays, foreign and broken frames towards the master.
#include <gtest/gtest.h>

#include "sim/frame_layout.h"
#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

// Sends `count` BRDs with index 0..count-1; returns the indexes that came back.
std::vector<int> survivors(Segment& segment, int count) {
  std::vector<int> back;
  for (int i = 0; i < count; ++i) {
    Datagram d{kBrd, 0, reg::kType, {0}, static_cast<uint8_t>(i)};
    const Exchange e = exchange(segment, {d});
    if (e.returned) back.push_back(e.datagrams[0].index);
  }
  return back;
}

TEST(Faults, DropNextLosesExactlyThatManyFrames) {
  Segment segment(lineOf(2));
  segment.dropNext(2);
  EXPECT_EQ(survivors(segment, 5), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(segment.stats().framesDropped, 2u);
  EXPECT_EQ(segment.faults().dropNext, 0u);
}

TEST(Faults, DropEveryKthFrameUntilSwitchedOff) {
  Segment segment(lineOf(2));
  segment.dropEvery(3);
  EXPECT_EQ(survivors(segment, 9), (std::vector<int>{0, 1, 3, 4, 6, 7}));
  segment.dropOff();
  EXPECT_EQ(survivors(segment, 4).size(), 4u);
}

TEST(Faults, DelayTravelsWithEveryFrameLeavingTheSegment) {
  Segment segment(lineOf(1));
  segment.setDelay(1500);
  Capture capture;
  const std::vector<uint8_t> frame = buildFrame({{kBrd, 0, 0, {0}}});
  segment.transmit(End::kPrimary, frame.data(), frame.size(), capture);
  ASSERT_EQ(capture.frames.size(), 1u);
  EXPECT_EQ(capture.frames[0].delayUs, 1500u);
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
    Segment segment(lineOf(2, true));
    Capture capture;
    ASSERT_TRUE(segment.inject(c.kind, 3, End::kSecondary, capture));
    ASSERT_EQ(capture.frames.size(), 3u);
    for (const Delivered& d : capture.frames) {
      EXPECT_EQ(d.end, End::kSecondary);
      ASSERT_EQ(d.frame.size(), c.length);
      EXPECT_EQ((d.frame[12] << 8) | d.frame[13], c.etherType);
      FrameLayout layout;
      parseFrame(d.frame.data(), d.frame.size(), layout);
      EXPECT_EQ(layout.kind, c.parsedAs);
    }
    EXPECT_EQ(segment.stats().framesInjected, 3u);
  }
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
  EXPECT_EQ(capture.frames[5].frame[17], 5);
  EXPECT_EQ(capture.frames[16].frame[17], 0);
}

}  // namespace
}  // namespace orvx::sim::test
