// Distributed clocks: receive-time latches per port with the segment's cable and forwarding
// delays, true propagation delays of a line and of a tree with non-DC slaves, system time with
// offset, and the system-time writes of the master's drift compensation.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

constexpr uint64_t kStart = 5'000'000'000;  // the test clock when the latches are taken

// A segment whose ESCs all run from the test's clock, powered on at `clock` so that every local
// clock starts together (dc-start=0) unless the config says otherwise.
struct Clocked {
  explicit Clocked(const std::string& text) : segment(parse(text)) {
    segment.setClock([this] { return clock; });
    for (size_t i = 0; i < segment.slaveCount(); ++i) segment.powerCycle(i);
  }
  static SegmentConfig parse(const std::string& text) {
    SegmentConfig config;
    std::string error;
    EXPECT_TRUE(parseSegmentConfig(text, config, error)) << error;
    return config;
  }
  uint32_t read32(size_t slave, uint16_t address) { return segment.esc(slave).read32(address); }
  uint64_t read64(size_t slave, uint16_t address) {
    return read32(slave, address) | (uint64_t{read32(slave, address + 4)} << 32);
  }
  // Port receive time `port` of `slave` relative to its port 0 time.
  int64_t sincePort0(size_t slave, int port) {
    return static_cast<int32_t>(read32(slave, static_cast<uint16_t>(reg::kDcPortTime0 + 4 * port)) -
                                read32(slave, reg::kDcPortTime0));
  }
  void latch() {
    clock = kStart;
    EXPECT_EQ(single(segment, {kBwr, 0, reg::kDcPortTime0, {0, 0, 0, 0}}).wkc,
              segment.slaveCount());
  }

  uint64_t clock = 1'000'000'000;
  Segment segment;
};

TEST(DistributedClocks, LineLatchesGiveTheTrueDelaysByTheStandardCalculation) {
  Clocked line(
      "slave a dc=1 dc-start=0 cable=150\n"
      "slave b dc=1 dc-start=0 cable=200\n"
      "slave c dc=1 dc-start=0 cable=250\n");
  line.latch();
  // Port 0 of a at 150 ns, b at 650, c at 1200; back into b's port 1 at 1750, a's at 2250.
  EXPECT_EQ(line.sincePort0(0, 1), 2100);
  EXPECT_EQ(line.sincePort0(1, 1), 1100);
  const uint64_t elapsed = kStart - 1'000'000'000;
  const uint64_t port0[] = {150, 650, 1200};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(line.read32(i, reg::kDcPortTime0), static_cast<uint32_t>(elapsed + port0[i])) << i;
    EXPECT_EQ(line.read64(i, reg::kDcReceiveTimeEpu), elapsed + port0[i]) << i;
  }
  // The standard's line calculation: half the difference of neighbouring round trips.
  const int64_t delayB = (line.sincePort0(0, 1) - line.sincePort0(1, 1)) / 2;
  const int64_t delayC = delayB + line.sincePort0(1, 1) / 2;
  EXPECT_EQ(line.segment.trueDelay(0), 0u);
  EXPECT_EQ(line.segment.trueDelay(1), static_cast<uint64_t>(delayB));
  EXPECT_EQ(line.segment.trueDelay(2), static_cast<uint64_t>(delayC));
  EXPECT_EQ(delayC, 1050);
}

TEST(DistributedClocks, TreeWithNonDcSlavesLatchesWhereTheFramePasses) {
  // A DC junction (processing adds 30 ns) with a non-DC slave on port 3 and a DC slave behind
  // it; a DC slave on port 1.
  Clocked tree(
      "slave j ports=4 dc=1 dc-start=0 cable=100 fwd=200 proc=30\n"
      "slave a parent=1 port=3 cable=120 fwd=250\n"
      "slave b dc=1 dc-start=0 cable=140 fwd=200\n"
      "slave c parent=1 port=1 dc=1 dc-start=0 cable=160 fwd=200\n");
  tree.latch();
  // j: port 0 at 100, back from the port-3 branch at 1550, from the port-1 branch at 2270.
  EXPECT_EQ(tree.sincePort0(0, 3), 1450);
  EXPECT_EQ(tree.sincePort0(0, 1), 2170);
  const uint64_t trueDelays[] = {0, 350, 740, 1810};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(tree.segment.trueDelay(i), trueDelays[i]) << i;
  const uint64_t elapsed = kStart - 1'000'000'000;
  EXPECT_EQ(tree.read32(2, reg::kDcPortTime0), static_cast<uint32_t>(elapsed + 100 + 740));
  EXPECT_EQ(tree.read32(3, reg::kDcPortTime0), static_cast<uint32_t>(elapsed + 100 + 1810));
  for (uint16_t offset = 0; offset < 16; offset += 4) {
    EXPECT_EQ(tree.read32(1, static_cast<uint16_t>(reg::kDcPortTime0 + offset)), 0u);
  }
}

TEST(DistributedClocks, SystemTimeIsLocalTimePlusOffset) {
  Clocked one("slave a dc=1 dc-start=7000 cable=100 drift=100\n");
  std::vector<uint8_t> offset(8);
  put32(&offset[0], 0x89ABCDEF);
  put32(&offset[4], 0x01234567);
  ASSERT_EQ(single(one.segment, {kApwr, 0, reg::kDcSystemTimeOffset, offset}).wkc, 1);
  one.clock += 2'000'000;  // 2 ms later: the clock, 100 ppm fast, gained 200 ns
  const Datagram d = single(one.segment, {kAprd, 0, reg::kDcSystemTime, std::vector<uint8_t>(8)});
  const uint64_t systemTime = get32(&d.data[0]) | (uint64_t{get32(&d.data[4])} << 32);
  EXPECT_EQ(systemTime, 7000 + 2'000'000 + 100 + 200 + 0x0123456789ABCDEFull);
  // Delay, offset and the SYNC0 registers are memory; the latches are not.
  const uint16_t writable[] = {reg::kDcSystemTimeDelay, reg::kDcCycleUnitControl,
                               reg::kDcSyncActivation, reg::kDcSync0StartTime,
                               reg::kDcSync0CycleTime};
  for (uint16_t address : writable) {
    EXPECT_EQ(single(one.segment, {kApwr, 0, address, {0x5A}}).wkc, 1);
    EXPECT_EQ(one.segment.esc(0).peek(address), 0x5A) << std::hex << address;
  }
  single(one.segment, {kApwr, 0, reg::kDcPortTime0 + 4, {0x5A, 0x5A, 0x5A, 0x5A}});
  EXPECT_NE(one.read32(0, reg::kDcPortTime0 + 4), 0x5A5A5A5Au);
}

// Two DC slaves, a the reference and b 100 ppm fast, with b's delay (a's forwarding and b's
// cable) written as a master measures it.
struct Pair : Clocked {
  Pair()
      : Clocked(
            "slave a dc=1 dc-start=0 cable=100\nslave b dc=1 dc-start=0 cable=200 drift=100\n") {
    EXPECT_EQ(single(segment, {kApwr, 0, reg::kStationAddress, {0x01, 0x10}}).wkc, 1);
    std::vector<uint8_t> delay(4);
    put32(delay.data(), 500);
    EXPECT_EQ(single(segment, {kApwr, 0xFFFF, reg::kDcSystemTimeDelay, delay}).wkc, 1);
  }
  // The master's drift compensation: a reads its system time, b takes it.
  uint16_t frmw() {
    return single(segment, {kFrmw, 0x1001, reg::kDcSystemTime, std::vector<uint8_t>(8)}).wkc;
  }
  uint64_t systemTime(size_t slave) {
    return segment.esc(slave).dc().systemTime(segment.esc(slave), clock);
  }
  int64_t bAheadOfA() { return static_cast<int64_t>(systemTime(1) - systemTime(0)); }
};

TEST(DistributedClocks, SystemTimeWritesPullADriftingClockInByItsRate) {
  Pair line;
  line.clock += 1'000'000'000;  // b's clock is 100 us ahead now
  EXPECT_EQ(line.frmw(), 2) << "a reads, b writes";
  EXPECT_EQ(line.read32(1, 0x092C), 100'000u) << "b is ahead: positive, bit 31 clear";
  // Writes at once change no clock: the loop only changes b's rate.
  for (int i = 0; i < 10; ++i) line.frmw();
  EXPECT_EQ(line.bAheadOfA(), 100'000);
  // One write per millisecond: b slows down by at most the loop's range, so 100 us take at
  // least 100 ms, and it is in step well before 500 ms.
  int64_t previous = line.bAheadOfA();
  const int64_t maxStep = (DcClock::kMaxFrequencyPpb + DcClock::kSlewPpb) / 1000 + 100 + 1;
  for (int ms = 1; ms <= 500; ++ms) {
    line.clock += 1'000'000;
    line.frmw();
    EXPECT_LE(std::llabs(line.bAheadOfA() - previous), maxStep) << ms << " ms";
    if (ms == 90) {
      EXPECT_GT(line.bAheadOfA(), 0) << "not yet in step after 90 ms";
    }
    previous = line.bAheadOfA();
  }
  EXPECT_LT(std::llabs(line.bAheadOfA()), 100);
  EXPECT_LT(line.read32(1, 0x092C) & 0x7FFFFFFF, 100u);
  // The loop learned b's drift: without writes for a second it stays within a few us (100 us
  // unlearned).
  EXPECT_NEAR(line.segment.esc(1).dc().frequencyPpb(), -100'000, 2'000);
  line.clock += 1'000'000'000;
  EXPECT_LT(std::llabs(line.bAheadOfA()), 3'000);
}

TEST(DistributedClocks, OffsetFromTheLatchGivesTheMastersTimeAfterAnyEarlierWrite) {
  Pair line;
  constexpr uint64_t kMasterTime = 700'000'000'000'000'000;
  line.clock += 1'000'000'000;
  // A broadcast write of 0 to the system time first: the loop slews, the clocks do not jump.
  EXPECT_EQ(single(line.segment, {kBwr, 0, reg::kDcSystemTime, std::vector<uint8_t>(8)}).wkc, 2);
  line.clock += 5'000'000;
  // The standard's offset: the master's time as the latch frame passes the slave (it entered the
  // segment 100 ns before slave a's port 0 and `delay` before this slave's) less the processing
  // unit's receive time.
  line.latch();
  const uint64_t master = kMasterTime;
  for (size_t i = 0; i < 2; ++i) {
    const uint64_t delay = line.segment.trueDelay(i).value();
    std::vector<uint8_t> offset(8);
    const uint64_t value = master + 100 + delay - line.read64(i, reg::kDcReceiveTimeEpu);
    put32(&offset[0], static_cast<uint32_t>(value));
    put32(&offset[4], static_cast<uint32_t>(value >> 32));
    const auto adp = static_cast<uint16_t>(-static_cast<int>(i));
    ASSERT_EQ(single(line.segment, {kApwr, adp, reg::kDcSystemTimeOffset, offset}).wkc, 1);
  }
  line.clock += 2'000'000;
  const uint64_t expected = master + 2'000'000;
  for (size_t i = 0; i < 2; ++i) {
    const int64_t off = static_cast<int64_t>(line.systemTime(i) - expected);
    EXPECT_LT(std::llabs(off), 2'000) << i << " is off by " << off << " ns";
  }
  // Speed counter start resets the loop: the slew left over from the write of 0 stops.
  single(line.segment, {kBwr, 0, reg::kDcSpeedCounterStart, {0x00, 0x10}});
  const uint64_t before = line.systemTime(0);
  line.clock += 10'000'000;
  EXPECT_EQ(line.systemTime(0) - before, 10'000'000u);
}

TEST(DistributedClocks, ProcessingDelayIsOnTheWayOutOnly) {
  // Equal forwarding, 100 ns more through the processing unit: out 400 ns, back 300 ns.
  Clocked line(
      "slave a dc=1 dc-start=0 cable=150 proc=100\n"
      "slave b dc=1 dc-start=0 cable=200 proc=100\n"
      "slave c dc=1 dc-start=0 cable=250 proc=100\n");
  line.latch();
  EXPECT_EQ(line.segment.trueDelay(1), 600u);
  EXPECT_EQ(line.segment.trueDelay(2), 1250u);
  // Halving the round trips: the hop into b, which forwards further, looks 50 ns shorter; the
  // hop to the end of the line (turning through c's unit) is exact.
  const int64_t delayB = (line.sincePort0(0, 1) - line.sincePort0(1, 1)) / 2;
  const int64_t delayC = delayB + line.sincePort0(1, 1) / 2;
  EXPECT_EQ(delayB, 600 - 50);
  EXPECT_EQ(delayC, 1250 - 50);
}

}  // namespace
}  // namespace orvx::sim::test
