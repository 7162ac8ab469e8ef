// A device whose SII says it cannot take LRW ignores LRW datagrams (no data, no working
// counter) but takes LRD and LWR like any other.
#include <gtest/gtest.h>

#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

constexpr uint32_t kLogical = 0x00010000;

// Maps logical byte `kLogical + slave` onto 0x1000 of each slave, for reading and writing.
Segment mapped(const char* text) {
  SegmentConfig config;
  std::string error;
  EXPECT_TRUE(parseSegmentConfig(text, config, error)) << error;
  Segment segment(config);
  for (size_t i = 0; i < segment.slaveCount(); ++i) {
    std::vector<uint8_t> fmmu(16, 0);
    put32(&fmmu[0], static_cast<uint32_t>(kLogical + i));
    put16(&fmmu[4], 1);
    fmmu[7] = 7;
    put16(&fmmu[8], 0x1000);
    fmmu[11] = fmmu::kTypeRead | fmmu::kTypeWrite;
    fmmu[12] = 1;
    const auto adp = static_cast<uint16_t>(-static_cast<int>(i));
    EXPECT_EQ(single(segment, {kApwr, adp, reg::kFmmuBase, fmmu}).wkc, 1);
    segment.esc(i).poke(0x1000, static_cast<uint8_t>(0xA0 + i));
  }
  return segment;
}

TEST(NoLrwDevice, IgnoresLrwButTakesLrdAndLwr) {
  Segment segment = mapped("slave plain\nslave plain nolrw=1\n");
  const Datagram lrw = single(segment, logical(kLrw, kLogical, {0x11, 0x22}));
  EXPECT_EQ(lrw.wkc, 3) << "only the first slave read and wrote";
  EXPECT_EQ(lrw.data, (std::vector<uint8_t>{0xA0, 0x22}));
  EXPECT_EQ(segment.esc(0).peek(0x1000), 0x11);
  EXPECT_EQ(segment.esc(1).peek(0x1000), 0xA1) << "untouched";

  const Datagram lrd = single(segment, logical(kLrd, kLogical, {0, 0}));
  EXPECT_EQ(lrd.wkc, 2);
  EXPECT_EQ(lrd.data, (std::vector<uint8_t>{0x11, 0xA1}));
  EXPECT_EQ(single(segment, logical(kLwr, kLogical, {0x33, 0x44})).wkc, 2);
  EXPECT_EQ(segment.esc(1).peek(0x1000), 0x44);
}

}  // namespace
}  // namespace orvx::sim::test
