// Frames the master should never send, or that a wire could mangle: the segment loses them as
// real slaves would, changes nothing it should not, and never reads or writes out of bounds
// (run this under the ASan build too).
#include <gtest/gtest.h>

#include <random>

#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

constexpr uint16_t kRam = 0x1000;

// A BWR of 0xEE to 0x1000 (4 bytes), then `mangle` applied: a malformed result must not write.
std::vector<uint8_t> bwrFrame() {
  return buildFrame({{kBwr, 0, kRam, {0xEE, 0xEE, 0xEE, 0xEE}}});
}

TEST(MalformedFrames, AreLostWithoutSideEffects) {
  struct Case {
    const char* name;
    void (*mangle)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"EtherCAT length past the frame",
       [](std::vector<uint8_t>& f) { put16(&f[14], 0x1000 | 200); }},
      {"EtherCAT length 0", [](std::vector<uint8_t>& f) { put16(&f[14], 0x1000); }},
      {"EtherCAT length cuts the datagram",
       [](std::vector<uint8_t>& f) { put16(&f[14], 0x1000 | 15); }},
      {"datagram length past the EtherCAT length",
       [](std::vector<uint8_t>& f) { put16(&f[22], 0x0005); }},
      {"maximum datagram length", [](std::vector<uint8_t>& f) { put16(&f[22], 0x07FF); }},
      {"more bit without a next datagram", [](std::vector<uint8_t>& f) { put16(&f[22], 0x8004); }},
      {"longer than 1518 bytes", [](std::vector<uint8_t>& f) { f.resize(1519); }},
      {"shorter than an Ethernet header", [](std::vector<uint8_t>& f) { f.resize(13); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Segment segment(lineOf(2));
    std::vector<uint8_t> frame = bwrFrame();
    c.mangle(frame);
    Capture capture;
    segment.transmit(End::kPrimary, frame.data(), frame.size(), capture);
    EXPECT_TRUE(capture.frames.empty());
    EXPECT_EQ(segment.stats().framesLost, 1u);
    for (size_t s = 0; s < 2; ++s) EXPECT_EQ(segment.esc(s).peek(kRam), 0) << s;
  }
}

TEST(MalformedFrames, TheLastByteOfATightFrameIsStillProcessed) {
  // Datagrams end exactly at the frame's end (no padding needed at 60 bytes).
  Segment segment(lineOf(2));
  const std::vector<uint8_t> frame = buildFrame({{kBwr, 0, kRam, std::vector<uint8_t>(32, 0x77)}});
  ASSERT_EQ(frame.size(), 60u);
  Capture capture;
  segment.transmit(End::kPrimary, frame.data(), frame.size(), capture);
  ASSERT_EQ(capture.frames.size(), 1u);
  EXPECT_EQ(get16(&capture.frames[0].frame[58]), 2);
  EXPECT_EQ(segment.esc(1).peek(kRam + 31), 0x77);
}

// Mutates well-formed frames at random (bytes, lengths, truncation, extension) and checks what
// any frame that comes back must satisfy: the same length as sent (after padding) and no more
// than one frame per frame sent.
TEST(MalformedFrames, RandomMutationsNeverCrashOrGrowFrames) {
  std::mt19937 random(20240611);
  const std::vector<std::vector<Datagram>> seeds = {
      {{kBrd, 0, 0, {0, 0}}},
      {{kAprw, 0xFFFF, kRam, {1, 2, 3}}, {kFrmw, 0x1001, 0x0910, std::vector<uint8_t>(8)}},
      {logical(kLrw, 0x10000, std::vector<uint8_t>(40)),
       {kBwr, 0, 0x0600, std::vector<uint8_t>(16, 0xFF)}},
      {{kApwr, 0, 0x0101, {0x0F}},
       {kBwr, 0, 0x0100, {0, 0, 0, 1}},
       {kArmw, 0xFFFE, 0xFFF0, std::vector<uint8_t>(40)}},
  };
  Segment segment(lineOf(4, true));
  segment.esc(2).write16(reg::kFmmuBase + fmmu::kLength, 0xFFFF);
  segment.esc(2).poke(reg::kFmmuBase + fmmu::kType, 3);
  segment.esc(2).poke(reg::kFmmuBase + fmmu::kActivate, 1);
  segment.esc(2).write16(reg::kFmmuBase + fmmu::kPhysicalStart, 0xFFF0);
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> frame = buildFrame(seeds[random() % seeds.size()]);
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (random() % 4) {
        case 0:
          frame[random() % frame.size()] = static_cast<uint8_t>(random());
          break;
        case 1:
          put16(&frame[14 + 2 * (random() % 5)], static_cast<uint16_t>(random()));
          break;
        case 2:
          frame.resize(random() % (frame.size() + 1));
          break;
        default:
          frame.resize(frame.size() + random() % 1600, static_cast<uint8_t>(random()));
          break;
      }
      if (frame.size() < 24) frame.resize(24);
    }
    if (round % 1000 == 0) segment.restoreLinks();
    if (round % 1000 == 500) segment.cutAfter(static_cast<uint32_t>(random() % 5));
    Capture capture;
    const End from = random() % 2 ? End::kPrimary : End::kSecondary;
    segment.transmit(from, frame.data(), frame.size(), capture);
    ASSERT_LE(capture.frames.size(), 1u);
    if (capture.frames.empty()) continue;
    ASSERT_EQ(capture.frames[0].frame.size(), std::max(frame.size(), kEthernetMinFrame));
  }
  const SegmentStats& stats = segment.stats();
  EXPECT_EQ(stats.framesIn, 20000u);
  EXPECT_EQ(stats.framesOut + stats.framesLost, 20000u);
  EXPECT_GT(stats.framesOut, 0u);
  EXPECT_GT(stats.framesLost, 0u);
}

}  // namespace
}  // namespace orvx::sim::test
