// Logical datagrams through FMMUs: byte and bit mapping, read/write types, working counters.
#include <gtest/gtest.h>

#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

struct FmmuSetup {
  uint32_t logical;
  uint16_t length;
  uint8_t startBit;
  uint8_t endBit;
  uint16_t physical;
  uint8_t physicalBit;
  uint8_t type;
  uint8_t activate = 1;
};

// Programs FMMU `index` of the slave at auto-increment position `position` over the wire.
void program(Segment& segment, uint16_t position, int index, const FmmuSetup& f) {
  std::vector<uint8_t> block(16, 0);
  put32(&block[fmmu::kLogicalStart], f.logical);
  put16(&block[fmmu::kLength], f.length);
  block[fmmu::kLogicalStartBit] = f.startBit;
  block[fmmu::kLogicalEndBit] = f.endBit;
  put16(&block[fmmu::kPhysicalStart], f.physical);
  block[fmmu::kPhysicalStartBit] = f.physicalBit;
  block[fmmu::kType] = f.type;
  block[fmmu::kActivate] = f.activate;
  const auto address = static_cast<uint16_t>(reg::kFmmuBase + reg::kFmmuStride * index);
  ASSERT_EQ(single(segment, {kApwr, position, address, block}).wkc, 1);
}

struct Case {
  const char* name;
  FmmuSetup fmmu;
  std::vector<uint8_t> memoryBefore;  // at 0x1000
  Datagram datagram;
  uint16_t wkc;
  std::vector<uint8_t> dataAfter;
  std::vector<uint8_t> memoryAfter;
};

// clang-format off
const Case kCases[] = {
    {"byte read", {0x10000, 4, 0, 7, 0x1000, 0, fmmu::kTypeRead}, {1, 2, 3, 4},
     logical(kLrd, 0x10000, {0, 0, 0, 0}), 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
    {"datagram starts before the window", {0x10000, 4, 0, 7, 0x1000, 0, fmmu::kTypeRead},
     {1, 2, 3, 4}, logical(kLrd, 0xFFFE, {9, 9, 9, 9}), 1, {9, 9, 1, 2}, {1, 2, 3, 4}},
    {"no overlap", {0x10000, 4, 0, 7, 0x1000, 0, fmmu::kTypeRead}, {1, 2, 3, 4},
     logical(kLrd, 0x10004, {9}), 0, {9}, {1, 2, 3, 4}},
    {"inactive", {0x10000, 4, 0, 7, 0x1000, 0, fmmu::kTypeRead, 0}, {1, 2, 3, 4},
     logical(kLrd, 0x10000, {9}), 0, {9}, {1, 2, 3, 4}},
    // Logical bits 2..5 of 0x100 <- physical bits 0..3 of 0x1000 (0xAD: 1101 low nibble).
    {"bit read keeps unmapped bits", {0x100, 1, 2, 5, 0x1000, 0, fmmu::kTypeRead}, {0xAD},
     logical(kLrd, 0x100, {0xC3}), 1, {0xF7}, {0xAD}},
    // Logical bits 4..9 (0x100 bit 4 .. 0x101 bit 1) -> physical 0x1000 bit 3 .. 0x1001 bit 0.
    {"bit write across bytes", {0x100, 2, 4, 1, 0x1000, 3, fmmu::kTypeWrite}, {0x0F, 0x00},
     logical(kLwr, 0x100, {0xA0, 0x03}), 1, {0xA0, 0x03}, {0xD7, 0x01}},
    {"write FMMU ignores LRD", {0x100, 2, 0, 7, 0x1000, 0, fmmu::kTypeWrite}, {1, 2},
     logical(kLrd, 0x100, {0, 0}), 0, {0, 0}, {1, 2}},
    {"read FMMU ignores LWR", {0x100, 2, 0, 7, 0x1000, 0, fmmu::kTypeRead}, {1, 2},
     logical(kLwr, 0x100, {7, 7}), 0, {7, 7}, {1, 2}},
    {"LRW through a read FMMU", {0x100, 2, 0, 7, 0x1000, 0, fmmu::kTypeRead}, {1, 2},
     logical(kLrw, 0x100, {7, 7}), 1, {1, 2}, {1, 2}},
    {"LRW through a write FMMU", {0x100, 2, 0, 7, 0x1000, 0, fmmu::kTypeWrite}, {1, 2},
     logical(kLrw, 0x100, {7, 7}), 2, {7, 7}, {7, 7}},
    // A read/write FMMU: the frame gets memory as it was, memory gets what arrived.
    {"LRW through a read/write FMMU", {0x100, 2, 0, 7, 0x1000, 0, 3}, {1, 2},
     logical(kLrw, 0x100, {7, 8}), 3, {1, 2}, {7, 8}},
};
// clang-format on

TEST(Fmmu, MapsLogicalDatagramsOntoMemory) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Segment segment(lineOf(1));
    program(segment, 0, 0, c.fmmu);
    for (size_t i = 0; i < c.memoryBefore.size(); ++i) {
      segment.esc(0).poke(static_cast<uint16_t>(0x1000 + i), c.memoryBefore[i]);
    }
    const Datagram reply = single(segment, c.datagram);
    EXPECT_EQ(reply.wkc, c.wkc);
    EXPECT_EQ(reply.data, c.dataAfter);
    for (size_t i = 0; i < c.memoryAfter.size(); ++i) {
      EXPECT_EQ(segment.esc(0).peek(static_cast<uint16_t>(0x1000 + i)), c.memoryAfter[i]) << i;
    }
  }
}

TEST(Fmmu, WindowPastTheRamLeavesMemoryAlone) {
  Segment segment(lineOf(1));
  program(segment, 0, 0, {0x100, 2, 0, 7, 0x2FFF, 0, fmmu::kTypeWrite});
  EXPECT_EQ(single(segment, logical(kLwr, 0x100, {7, 8})).wkc, 1);
  EXPECT_EQ(segment.esc(0).peek(0x2FFF), 7);
  EXPECT_EQ(segment.esc(0).peek(0x3000), 0) << "beyond 8 KiB of RAM";
}

// Process data of a line: each slave has an output byte (write FMMU) and an input byte (read
// FMMU) in one LRW; every slave adds 3 and inputs travel to the master.
TEST(Fmmu, LrwOverALineCountsThreePerSlave) {
  Segment segment(lineOf(3));
  for (uint16_t s = 0; s < 3; ++s) {
    const auto position = static_cast<uint16_t>(-s);
    program(segment, position, 0, {0x1000u + s, 1, 0, 7, 0x1100, 0, fmmu::kTypeWrite});
    program(segment, position, 1, {0x1003u + s, 1, 0, 7, 0x1180, 0, fmmu::kTypeRead});
    segment.esc(s).poke(0x1180, static_cast<uint8_t>(0xA0 + s));
  }
  const Datagram reply = single(segment, logical(kLrw, 0x1000, {0x11, 0x22, 0x33, 0, 0, 0}));
  EXPECT_EQ(reply.wkc, 9);
  EXPECT_EQ(reply.data, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0xA0, 0xA1, 0xA2}));
  for (uint16_t s = 0; s < 3; ++s) EXPECT_EQ(segment.esc(s).peek(0x1100), 0x11 * (s + 1));
  // Only the outputs: +2 each.
  EXPECT_EQ(single(segment, logical(kLrw, 0x1000, {1, 2, 3})).wkc, 6);
  EXPECT_EQ(single(segment, logical(kLwr, 0x1000, {1, 2, 3})).wkc, 3);
  EXPECT_EQ(single(segment, logical(kLrd, 0x1003, {0, 0, 0})).wkc, 3);
}

}  // namespace
}  // namespace orvx::sim::test
