// Motion module axes under the cycle tick, on the in-process segment with the test's clock: the
// start handshake cycle by cycle, counter loads, stops, software homing, a bus fault and the
// load-default sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion_segment.h"

namespace orvx::testing {
namespace {

constexpr uint32_t kSpeed = 20000;
constexpr uint32_t kRamp = 200000;

bool startBit(MotionSegment& m, uint32_t device, size_t axis) {
  return m.moduleBlock(device, axis).outBits(module_out::kMotionControl, kStartBit);
}

bool stopBit(MotionSegment& m, uint32_t device, size_t axis) {
  return m.moduleBlock(device, axis).outBits(module_out::kMotionControl, kStopBit);
}

bool busy(MotionSegment& m, uint32_t device, size_t axis) {
  return m.moduleBlock(device, axis).busy();
}

// The start bit is held until the module has reported busy, 7 cycles have passed and busy has
// been clear for 4 cycles in a row; the axis is Ready in the cycle after.
TEST(MotionModule, StartHandshakeReleasesTheStartBitAfterFourIdleCycles) {
  MotionSegment m;
  ASSERT_NO_FATAL_FAILURE(m.start());
  ASSERT_NO_FATAL_FAILURE(m.enable(kSingleAxis, 0));
  ASSERT_EQ(mcAxisMoveAbs(m.library, kSingleAxis, 0, kSpeed, kRamp, kRamp, 3000), 0);
  EXPECT_TRUE(m.stateIs(kSingleAxis, 0, AxisState::MovingPosition));
  const int busyAfter = m.ticksUntil([&] { return busy(m, kSingleAxis, 0); }, 20);
  ASSERT_GT(busyAfter, 0) << "the module never started";
  ASSERT_GT(m.ticksUntil([&] { return !busy(m, kSingleAxis, 0); }, 500), 0);
  // The tick that first sees busy clear counts the first idle cycle.
  for (int idle = 1; idle <= 4; ++idle) {
    EXPECT_TRUE(startBit(m, kSingleAxis, 0)) << "idle cycle " << idle;
    EXPECT_TRUE(m.stateIs(kSingleAxis, 0, AxisState::MovingPosition)) << "idle cycle " << idle;
    m.tick();
  }
  EXPECT_FALSE(startBit(m, kSingleAxis, 0)) << "released in the fifth idle cycle";
  EXPECT_TRUE(m.stateIs(kSingleAxis, 0, AxisState::MovingPosition));
  m.tick();
  EXPECT_TRUE(m.stateIs(kSingleAxis, 0, AxisState::Ready));
  EXPECT_EQ(m.position(kSingleAxis, 0), 3000);
}

// A module that never reports busy (its limit stop refuses a move into the active limit) keeps
// the start bit and the moving state until a stop.
TEST(MotionModule, AMoveTheModuleNeverStartsWaitsForAStop) {
  MotionSegment m;
  ASSERT_NO_FATAL_FAILURE(m.start());
  ASSERT_NO_FATAL_FAILURE(m.enable(kSingleAxis, 0));
  ASSERT_EQ(m.sim("axis-set 1 0 neg-limit=100").rfind("ok", 0), 0u);
  ASSERT_EQ(mcAxisMoveAbs(m.library, kSingleAxis, 0, kSpeed, kRamp, kRamp, -5000), 0);
  m.tick(100);
  EXPECT_TRUE(m.stateIs(kSingleAxis, 0, AxisState::MovingPosition));
  EXPECT_TRUE(startBit(m, kSingleAxis, 0));
  ASSERT_EQ(mcAxisStop(m.library, kSingleAxis, 0), 0);
  EXPECT_TRUE(m.stateIs(kSingleAxis, 0, AxisState::Stopping));
  EXPECT_FALSE(startBit(m, kSingleAxis, 0));
  EXPECT_GT(m.ticksUntil([&] { return m.stateIs(kSingleAxis, 0, AxisState::Ready); }, 10), 0);
}

// A quick stop holds the stop bit while the axis comes to rest and lets go of it then, so that
// the next move starts.
TEST(MotionModule, TheMoveAfterAQuickStopReachesItsTarget) {
  MotionSegment m;
  ASSERT_NO_FATAL_FAILURE(m.start());
  ASSERT_NO_FATAL_FAILURE(m.enable(kFourAxes, 2));
  ASSERT_EQ(mcAxisMoveAbs(m.library, kFourAxes, 2, kSpeed, kRamp, kRamp, 100000), 0);
  ASSERT_GT(m.ticksUntil([&] { return m.position(kFourAxes, 2) > 2000; }, 100), 0);
  ASSERT_EQ(mcAxisQuickStop(m.library, kFourAxes, 2), 0);
  EXPECT_TRUE(stopBit(m, kFourAxes, 2));
  ASSERT_GT(m.ticksUntil([&] { return m.stateIs(kFourAxes, 2, AxisState::Ready); }, 50), 0);
  const int32_t stopped = m.position(kFourAxes, 2);
  EXPECT_LT(stopped, 100000);
  ASSERT_EQ(mcAxisMoveAbs(m.library, kFourAxes, 2, kSpeed, kRamp, kRamp, stopped - 1500), 0);
  ASSERT_GT(m.ticksUntil([&] { return m.stateIs(kFourAxes, 2, AxisState::Ready); }, 500), 0);
  EXPECT_EQ(m.position(kFourAxes, 2), stopped - 1500);
}

// The position counter's load bit stays for seven cycles; the encoder's until the module
// acknowledges. Homing on the spot loads offset and offset × ratio, rounded half away from 0.
TEST(MotionModule, CounterLoadsAndHomingOnTheSpot) {
  MotionSegment m;
  ASSERT_NO_FATAL_FAILURE(m.start());
  ASSERT_NO_FATAL_FAILURE(m.enable(kSingleAxis, 0));
  ASSERT_EQ(mcAxisHomeStart(m.library, kSingleAxis, 0, 35, 1, 1, 1, 1, 1000, 1, 2.5), 0);
  ModuleAxisBlock block = m.moduleBlock(kSingleAxis, 0);
  for (int cycle = 1; cycle <= 6; ++cycle) {
    m.tick();
    EXPECT_TRUE(block.outBits(module_out::kCounterControl, kLoadPosition)) << cycle;
  }
  m.tick();
  EXPECT_FALSE(block.outBits(module_out::kCounterControl, kLoadPosition));
  EXPECT_FALSE(block.outBits(module_out::kCounterControl, kLoadEncoder)) << "acknowledged";
  EXPECT_EQ(m.position(kSingleAxis, 0), 1000);
  EXPECT_EQ(m.encoder(kSingleAxis, 0), 2500);
  ASSERT_EQ(mcAxisHomeStart(m.library, kSingleAxis, 0, 37, 1, 1, 1, 1, 1000, 1, -0.0005), 0);
  m.tick(8);
  EXPECT_EQ(m.encoder(kSingleAxis, 0), -1);
  ASSERT_EQ(mcResetAxisCounter(m.library, kSingleAxis, 0, 1, 0), 0);
  m.tick(8);
  EXPECT_EQ(m.position(kSingleAxis, 0), 0);
  EXPECT_EQ(m.encoder(kSingleAxis, 0), -1) << "only the position counter was reset";
}

std::string setting(MotionSegment& m, int slave, int axis, int subIndex) {
  char index[8];
  std::snprintf(index, sizeof index, "0x%04X", 0x8012 + 0x100 * axis);
  return m.sim("od-read " + std::to_string(slave) + " " + index + " " + std::to_string(subIndex));
}

// Mode 17 searches the negative limit, backs off it and loads the counters so that the edge the
// module latched lies at the offset; the limit stop it switched off comes back on.
TEST(MotionModule, SoftwareHomingLoadsTheCountersFromTheLatchedEdge) {
  MotionSegment m;
  ASSERT_NO_FATAL_FAILURE(m.start());
  ASSERT_NO_FATAL_FAILURE(m.enable(kFourAxes, 1));
  ASSERT_EQ(m.sim("axis-set 2 1 neg-limit=-3000 pos-limit=9000").rfind("ok", 0), 0u);
  ASSERT_EQ(mcAxisHomeStart(m.library, kFourAxes, 1, 17, kSpeed, 2000, kRamp, kRamp, 500, 1, 2.0),
            0);
  EXPECT_TRUE(m.stateIs(kFourAxes, 1, AxisState::Homing));
  ASSERT_GT(m.ticksUntil([&] { return !m.stateIs(kFourAxes, 1, AxisState::Homing); }, 2000), 0);
  ASSERT_TRUE(m.stateIs(kFourAxes, 1, AxisState::Ready));
  // Where the axis stands, in counts of travel from the edge at -3000.
  const std::string reply = m.sim("axis 2 1");
  const double travel = std::stod(reply.substr(reply.find("travel=") + 7));
  EXPECT_GT(travel, -3000) << "backed off the switch: " << reply;
  EXPECT_NEAR(m.position(kFourAxes, 1), 500 + (travel + 3000), 1.0);
  EXPECT_EQ(m.encoder(kFourAxes, 1), 2 * m.position(kFourAxes, 1));
  EXPECT_EQ(setting(m, 2, 1, 0x32), "ok 01") << "limit stop back on";
  EXPECT_FALSE(startBit(m, kFourAxes, 1));
  EXPECT_FALSE(stopBit(m, kFourAxes, 1));
}

// Meeting the opposite limit aborts the homing: stop bit, both settings written back, Error.
// A stop cuts a homing short and puts the settings back as well.
TEST(MotionModule, SoftwareHomingAbortsOnTheOppositeLimitAndAStopEndsIt) {
  for (const bool opposite : {true, false}) {
    SCOPED_TRACE(opposite ? "opposite limit" : "stop");
    MotionSegment m;
    ASSERT_NO_FATAL_FAILURE(m.start());
    ASSERT_NO_FATAL_FAILURE(m.enable(kFourAxes, 3));
    ASSERT_EQ(m.sim("od-write 2 0x8312 0x36 01").rfind("ok", 0), 0u);  // home stop on
    ASSERT_EQ(m.sim("axis-set 2 3 pos-limit=8000").rfind("ok", 0), 0u);
    ASSERT_EQ(mcAxisHomeStart(m.library, kFourAxes, 3, 18, kSpeed, 2000, kRamp, kRamp, 0, 0, 1), 0);
    ASSERT_GT(m.ticksUntil([&] { return m.position(kFourAxes, 3) > 1000; }, 500), 0);
    EXPECT_EQ(setting(m, 2, 3, 0x32), "ok 00") << "limit stop off while searching";
    EXPECT_EQ(setting(m, 2, 3, 0x36), "ok 00");
    if (opposite) {
      ASSERT_EQ(m.sim("axis-set 2 3 neg-limit=" + std::to_string(m.position(kFourAxes, 3) + 1000))
                    .rfind("ok", 0),
                0u);
      m.tick();
      EXPECT_TRUE(stopBit(m, kFourAxes, 3));
      ASSERT_GT(m.ticksUntil([&] { return !m.stateIs(kFourAxes, 3, AxisState::Homing); }, 50), 0);
      EXPECT_TRUE(m.stateIs(kFourAxes, 3, AxisState::Error));
    } else {
      ASSERT_EQ(mcAxisStop(m.library, kFourAxes, 3), 0);
      ASSERT_GT(m.ticksUntil([&] { return m.stateIs(kFourAxes, 3, AxisState::Ready); }, 100), 0);
    }
    EXPECT_EQ(setting(m, 2, 3, 0x32), "ok 01");
    EXPECT_EQ(setting(m, 2, 3, 0x36), "ok 01");
  }
}

// The cycle in which the bus fault begins stops every motion module axis and puts it in Error;
// the axes stay there until an error reset.
TEST(MotionModule, ABusFaultPutsEveryModuleAxisIntoError) {
  MotionSegment m;
  ASSERT_NO_FATAL_FAILURE(m.start());
  ASSERT_NO_FATAL_FAILURE(m.enable(kSingleAxis, 0));
  for (uint16_t axis = 0; axis < 4; ++axis) ASSERT_NO_FATAL_FAILURE(m.enable(kFourAxes, axis));
  ASSERT_EQ(mcAxisMoveVel(m.library, kFourAxes, 0, -kSpeed, kRamp, kRamp), 0);
  m.tick(5);
  ASSERT_EQ(m.sim("drop every 1").rfind("ok", 0), 0u);
  m.tick(MotionSegment::kTolerance);
  EXPECT_FALSE(m.library.cycle.busFault.load());
  m.tick();
  ASSERT_TRUE(m.library.cycle.busFault.load());
  const std::vector<std::pair<uint32_t, uint16_t>> axes = {
      {kSingleAxis, 0}, {kFourAxes, 0}, {kFourAxes, 1}, {kFourAxes, 2}, {kFourAxes, 3}};
  int32_t value = 0;
  EXPECT_EQ(mcGetAxisActualPos(m.library, kFourAxes, 0, &value), 61);
  ASSERT_EQ(m.sim("drop off").rfind("ok", 0), 0u);
  m.tick();
  EXPECT_FALSE(m.library.cycle.busFault.load());
  for (const auto& [device, axis] : axes) {
    EXPECT_TRUE(m.stateIs(device, axis, AxisState::Error)) << device << "/" << axis;
    EXPECT_TRUE(stopBit(m, device, axis)) << device << "/" << axis;
  }
  EXPECT_EQ(mcAxisMoveAbs(m.library, kSingleAxis, 0, kSpeed, kRamp, kRamp, 0), -104);
  ASSERT_EQ(mcResetAxisError(m.library, kFourAxes, 4), 0);
  m.tick(3);
  EXPECT_TRUE(m.stateIs(kFourAxes, 0, AxisState::Ready));
  EXPECT_TRUE(m.stateIs(kSingleAxis, 0, AxisState::Error)) << "not reset";
}

}  // namespace
}  // namespace orvx::testing
