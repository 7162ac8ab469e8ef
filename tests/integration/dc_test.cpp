// Distributed clocks against the virtual segment: the propagation delays the master computes
// equal those the segment was built with, the offsets make every clock read the master's time,
// SYNC0 start times, and the DC time read along with the process data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "master/byte_order.h"
#include "master/config_map.h"
#include "master/datagram_services.h"
#include "master/dc.h"
#include "master/master_timing.h"
#include "master/process_data.h"
#include "master/scan.h"
#include "master/state.h"
#include "master_fixture.h"
#include "platform/clock.h"

namespace orvx::testing {
namespace {

// What the segment reports of a slave's clock: "ok delay=N offset=N systime=N".
std::map<std::string, int64_t> dcFacts(const std::string& reply) {
  std::map<std::string, int64_t> facts;
  size_t at = reply.find(' ');
  while (at != std::string::npos) {
    const size_t equals = reply.find('=', at);
    if (equals == std::string::npos) break;
    facts[reply.substr(at + 1, equals - at - 1)] =
        std::strtoll(reply.c_str() + equals + 1, nullptr, 10);
    at = reply.find(' ', equals);
  }
  return facts;
}

uint64_t masterTimeNow() {
  const WallTime now = currentTime();
  return (uint64_t{now.seconds} - kSecondsTo2000) * 1000000000u +
         uint64_t{now.microseconds} * 1000u;
}

class DcTest : public MasterFixture {
 protected:
  void scanAndConfigure(const std::string& segment, int slaves) {
    start(segment);
    ASSERT_EQ(configInit(*context, false), slaves);
    ASSERT_TRUE(configDc(*context));
  }
  // The master's delay for each DC slave matches the segment's own within the latch resolution.
  void expectDelaysMatch(int slaves) {
    for (int slave = 1; slave <= slaves; ++slave) {
      if (!context->slaves[slave].hasDc) continue;
      const auto facts = dcFacts(bus->command("dc " + std::to_string(slave)));
      ASSERT_TRUE(facts.count("delay")) << slave;
      EXPECT_NEAR(context->slaves[slave].propagationDelay, facts.at("delay"), 10) << slave;
    }
  }
};

TEST_F(DcTest, LineOfDcSlavesGetsTheDelaysTheSegmentHas) {
  // Cables of different lengths. Halving a round trip is exact when a frame takes as long out
  // through a slave as back: equal forwarding times and no extra processing time on the way out.
  scanAndConfigure(
      "slave plain product=1 dc=1 cable=300 fwd=250 proc=0\n"
      "slave plain product=2 dc=1 cable=500 fwd=250 proc=0\n"
      "slave plain product=3 dc=1 cable=700 fwd=250 proc=0\n"
      "slave plain product=4 dc=1 cable=100 fwd=250 proc=0\n",
      4);
  EXPECT_EQ(context->slaves[0].dcNext, 1);
  EXPECT_EQ(context->slaves[1].dcNext, 2);
  EXPECT_EQ(context->slaves[3].dcPrevious, 2);
  EXPECT_EQ(context->slaves[1].propagationDelay, 0);
  expectDelaysMatch(4);
  // Each slave's delay is its parent's plus half of what the frame spent beyond it.
  for (int slave = 2; slave <= 4; ++slave) {
    EXPECT_GT(context->slaves[slave].propagationDelay, context->slaves[slave - 1].propagationDelay);
  }
}

TEST_F(DcTest, BranchOfNonDcSlavesUsesUpTheJunctionPort) {
  // A junction with a branch of two non-DC slaves on its port 2 and a DC slave on its port 3
  // that frames visit first; then the DC main line.
  scanAndConfigure(
      "slave plain product=1 dc=1 ports=4\n"
      "slave plain product=2 dc=1 parent=1 port=3\n"
      "slave plain product=3 dc=1 parent=1 port=1\n"
      "slave plain product=4 dc=0\n"
      "slave plain product=5 dc=1 parent=1 port=2\n"
      "slave plain product=6 dc=0\n"
      "slave plain product=7 dc=1\n",
      7);
  expectDelaysMatch(7);
}

TEST_F(DcTest, OffsetsMakeEveryClockReadTheMastersTime) {
  scanAndConfigure(
      "slave plain product=1 dc=1 dc-start=5000000000 drift=20\n"
      "slave plain product=2 dc=1 dc-start=123456789\n"
      "slave plain product=3 dc=0\n"
      "slave plain product=4 dc=1 dc-start=999999999999\n",
      4);
  const uint64_t now = masterTimeNow();
  for (int slave : {1, 2, 4}) {
    uint8_t bytes[8] = {};
    ASSERT_GT(fprd(port, context->slaves[slave].configuredAddress, ecat::reg::kDcSystemTime, 8,
                   bytes, timeoutReturn),
              0);
    const int64_t difference = static_cast<int64_t>(readLe64(bytes) - now);
    EXPECT_LT(std::llabs(difference), 50000000) << slave << " is off by " << difference << " ns";
  }
  EXPECT_FALSE(context->slaves[3].hasDc);
}

TEST_F(DcTest, Sync0StartsOnAWholeCycleAtLeastOneHundredMillisecondsAhead) {
  EXPECT_EQ(firstSync0Time(1000, 4000000, 0), 104000000u);
  EXPECT_EQ(firstSync0Time(4000000, 4000000, 0), 108000000u);
  EXPECT_EQ(firstSync0Time(1000, 0, 250), 100001250u);
  EXPECT_EQ(firstSync0Time(1000, 4000000, -5000), 103995000u);

  scanAndConfigure("slave plain product=1 dc=1\n", 1);
  const uint64_t before = masterTimeNow();
  dcSync0(*context, 1, true, 4000000, 1000);
  uint8_t bytes[8] = {};
  ASSERT_GT(fprd(port, 0x1001, ecat::reg::kDcSync0StartTime, 8, bytes, timeoutReturn), 0);
  const uint64_t start = readLe64(bytes);
  EXPECT_EQ((start - 1000) % 4000000, 0u);
  EXPECT_GT(start, before + 100000000 - 50000000);
  EXPECT_EQ(fprdw(port, 0x1001, ecat::reg::kDcSync0CycleTime, timeoutReturn), 4000000 & 0xFFFF);
  uint8_t activation = 0;
  fprd(port, 0x1001, ecat::reg::kDcSyncActivation, 1, &activation, timeoutReturn);
  EXPECT_EQ(activation, 3);
  EXPECT_EQ(context->slaves[1].dcCycle, 4000000);
  dcSync0(*context, 1, false, 0, 0);
  fprd(port, 0x1001, ecat::reg::kDcSyncActivation, 1, &activation, timeoutReturn);
  EXPECT_EQ(activation, 0);
}

TEST_F(DcTest, DcTimeIsReadWithEveryCycleOnlyWhenThereIsDc) {
  for (bool dc : {true, false}) {
    start(std::string("slave plain product=1 in=8 out=8 dc=") + (dc ? "1" : "0") + "\n");
    ASSERT_EQ(configInit(*context, false), 1);
    static uint8_t image[64];
    ASSERT_GT(configMapGroup(*context, image, sizeof image, 0), 0);
    EXPECT_EQ(configDc(*context), dc);
    int64_t dcTime = -1;
    context->dcTime = &dcTime;
    int64_t previous = -1;
    for (int i = 0; i < 3; ++i) {
      sendProcessData(*context, 0, false);
      ASSERT_GE(receiveProcessData(*context, 0, timeoutReturn), 0);
      if (dc) {
        EXPECT_NE(dcTime, previous) << "cycle " << i;
        previous = dcTime;
      } else {
        EXPECT_EQ(dcTime, -1) << "never written without DC";
      }
    }
    TearDown();
  }
}

}  // namespace
}  // namespace orvx::testing
