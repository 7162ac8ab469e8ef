// CiA 402 axes under the cycle tick, on the in-process segment with the test's clock: enabling,
// profile position with its set-point handshake and move timeout, velocity moves, changes, stops
// and quick stops in every mode, homing, and faults that cancel a move.
#include <gtest/gtest.h>

#include <string>

#include "motion_segment.h"

namespace orvx::testing {
namespace {

constexpr uint32_t kRamp = 200000;
constexpr uint16_t kTargetReached = 1u << 10;
constexpr uint16_t kAcknowledge = 1u << 12;

struct Axis {
  uint32_t device;
  uint16_t axis;
  int slave;  // on the segment
};

constexpr Axis kDriveAxis1{kDrive, 1, 4};
constexpr Axis kStepperAxis2{kStepper, 2, 3};

DriveAxis& record(MotionSegment& m, const Axis& a) {
  return m.library.motion.axes[m.library.drives.firstAxis[a.device] + a.axis];
}

bool is(MotionSegment& m, const Axis& a, AxisState state) {
  return m.stateIs(a.device, a.axis, state);
}

bool settles(MotionSegment& m, const Axis& a, AxisState state = AxisState::Ready,
             int limit = 1000) {
  return m.ticksUntil([&] { return is(m, a, state); }, limit) > 0;
}

// The posted command worked off (homing changes the state only once the drive has its method).
bool commandDone(MotionSegment& m, const Axis& a, int limit) {
  return m.ticksUntil([&] { return record(m, a).command == AxisCommand::None; }, limit) > 0;
}

int32_t velocity(MotionSegment& m, const Axis& a) {
  int32_t value = 0;
  EXPECT_EQ(mcGetAxisActualVel(m.library, a.device, a.axis, &value), 0);
  return value;
}

std::string objectOf(MotionSegment& m, const Axis& a, int index, int subIndex) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", index + 0x800 * a.axis);
  return m.sim("od-read " + std::to_string(a.slave) + " " + text + " " + std::to_string(subIndex));
}

TEST(DriveAxis, PositionMovesEndAtTheTargetAndTheMoveTimeoutAfterIt) {
  for (const Axis& a : {kDriveAxis1, kStepperAxis2}) {
    SCOPED_TRACE(a.slave);
    MotionSegment m;
    ASSERT_NO_FATAL_FAILURE(m.start());
    ASSERT_NO_FATAL_FAILURE(m.enable(a.device, a.axis));
    EXPECT_EQ(record(m, a).out.controlword, 15);
    ASSERT_EQ(mcAxisMoveAbs(m.library, a.device, a.axis, 20000, kRamp, kRamp, 5000), 0);
    EXPECT_EQ(record(m, a).out.mode, 1);
    m.tick();
    EXPECT_TRUE(is(m, a, AxisState::MovingPosition));
    // Once the drive reports the target reached with the set-point taken back, the command
    // waits out the move timeout (its shortest, 10 cycles, here) before the axis is Ready.
    const auto done = [&] {
      const uint16_t word = record(m, a).in.statusword;
      return (word & kTargetReached) && !(word & kAcknowledge) && m.position(a.device, a.axis) != 0;
    };
    ASSERT_GT(m.ticksUntil(done, 500), 0);
    EXPECT_EQ(m.library.motion.moveTimeout, 10);
    for (int cycle = 1; cycle < 10; ++cycle) {
      EXPECT_TRUE(is(m, a, AxisState::MovingPosition)) << cycle;
      m.tick();
    }
    EXPECT_TRUE(is(m, a, AxisState::Ready));
    EXPECT_EQ(m.position(a.device, a.axis), 5000);
    ASSERT_EQ(mcAxisMoveRel(m.library, a.device, a.axis, 20000, kRamp, kRamp, -7000), 0);
    m.tick(2);
    ASSERT_TRUE(settles(m, a));
    EXPECT_EQ(m.position(a.device, a.axis), -2000);
  }
}

TEST(DriveAxis, VelocityMovesRunUntilStoppedAndChangesTakeEffect) {
  MotionSegment m;
  const Axis a = kDriveAxis1;
  ASSERT_NO_FATAL_FAILURE(m.start());
  ASSERT_NO_FATAL_FAILURE(m.enable(a.device, a.axis));
  ASSERT_EQ(mcAxisMoveVel(m.library, a.device, a.axis, -30000, kRamp, kRamp), 0);
  ASSERT_TRUE(settles(m, a, AxisState::MovingVelocity, 20));
  m.tick(100);
  EXPECT_EQ(velocity(m, a), -30000);
  EXPECT_TRUE(is(m, a, AxisState::MovingVelocity));
  ASSERT_EQ(mcAxisStop(m.library, a.device, a.axis), 0);
  ASSERT_TRUE(settles(m, a));
  EXPECT_EQ(velocity(m, a), 0);

  // A position move whose target and speed change on the way.
  const int32_t from = m.position(a.device, a.axis);
  ASSERT_EQ(mcAxisMoveAbs(m.library, a.device, a.axis, 10000, kRamp, kRamp, from + 50000), 0);
  m.tick(20);
  ASSERT_EQ(mcAxisChangeVel(m.library, a.device, a.axis, 40000), 0);
  ASSERT_GT(m.ticksUntil([&] { return velocity(m, a) == 40000; }, 100), 0);
  ASSERT_EQ(mcAxisChangePos(m.library, a.device, a.axis, from + 20000), 0);
  ASSERT_TRUE(settles(m, a));
  EXPECT_EQ(m.position(a.device, a.axis), from + 20000);
}

TEST(DriveAxis, QuickStopsEndReadyInEachModeAndGiveTheDecelerationBack) {
  MotionSegment m;
  const Axis a = kDriveAxis1;
  ASSERT_NO_FATAL_FAILURE(m.start());
  ASSERT_NO_FATAL_FAILURE(m.enable(a.device, a.axis));
  ASSERT_EQ(mcAxisMoveAbs(m.library, a.device, a.axis, 20000, kRamp, 1000, 900000), 0);
  m.tick(30);
  ASSERT_EQ(mcAxisQuickStop(m.library, a.device, a.axis), 0);
  ASSERT_TRUE(settles(m, a, AxisState::Ready, 200));
  EXPECT_EQ(record(m, a).out.profileDeceleration, 1000u);
  EXPECT_LT(m.position(a.device, a.axis), 900000);

  ASSERT_EQ(mcAxisMoveCia402Pv(m.library, a.device, a.axis, 15000, kRamp, kRamp), 0);
  ASSERT_TRUE(settles(m, a, AxisState::MovingVelocity, 20));
  ASSERT_GT(m.ticksUntil([&] { return velocity(m, a) == 15000; }, 100), 0);
  EXPECT_EQ(mcAxisMoveCia402Pv(m.library, a.device, a.axis, -15000, kRamp, kRamp), 0)
      << "a new target velocity while running";
  ASSERT_GT(m.ticksUntil([&] { return velocity(m, a) == -15000; }, 100), 0);
  ASSERT_EQ(mcAxisQuickStop(m.library, a.device, a.axis), 0);
  ASSERT_TRUE(settles(m, a, AxisState::Ready, 100));
  EXPECT_EQ(velocity(m, a), 0);

  ASSERT_EQ(mcAxisMoveCia402Pt(m.library, a.device, a.axis, 200, 1000), 0);
  ASSERT_TRUE(settles(m, a, AxisState::MovingVelocity, 20));
  int16_t torque = 0;
  const auto torqueReached = [&] {
    return mcGetAxisActualTor(m.library, a.device, a.axis, &torque) == 0 && torque == 200;
  };
  ASSERT_GT(m.ticksUntil(torqueReached, 100), 0) << torque;
  EXPECT_GT(velocity(m, a), 0);
  ASSERT_EQ(mcAxisStop(m.library, a.device, a.axis), 0);
  ASSERT_TRUE(settles(m, a, AxisState::Ready, 500));
}

// Homing on the spot (35, 37) hands the drive only the method: it homes to its own offset.
TEST(DriveAxis, HomingOnTheSpotWritesOnlyTheMethodAndSearchingWritesItsParameters) {
  MotionSegment m;
  const Axis a = kDriveAxis1;
  ASSERT_NO_FATAL_FAILURE(m.start());
  ASSERT_NO_FATAL_FAILURE(m.enable(a.device, a.axis));
  ASSERT_EQ(m.sim("od-write 4 0x687C 0 d2 04 00 00").rfind("ok", 0), 0u);  // its offset: 1234
  ASSERT_EQ(mcAxisHomeStart(m.library, a.device, a.axis, 35, 5555, 555, 55555, 1, 999, 0, 1), 0);
  ASSERT_TRUE(commandDone(m, a, 50));
  EXPECT_TRUE(is(m, a, AxisState::Ready));
  EXPECT_EQ(m.position(a.device, a.axis), 1234);
  EXPECT_EQ(objectOf(m, a, 0x6098, 0), "ok 23");
  EXPECT_EQ(objectOf(m, a, 0x6099, 1), "ok 10 27 00 00") << "search speed left as it was";

  ASSERT_EQ(m.sim("axis-set 4 1 neg-limit=-4000").rfind("ok", 0), 0u);
  ASSERT_EQ(mcAxisHomeStart(m.library, a.device, a.axis, 17, 20000, 2000, 100000, 1, -50, 0, 1), 0);
  ASSERT_TRUE(settles(m, a, AxisState::Homing, 20));
  EXPECT_EQ(objectOf(m, a, 0x6099, 1), "ok 20 4e 00 00");
  EXPECT_EQ(objectOf(m, a, 0x607C, 0), "ok ce ff ff ff");
  ASSERT_TRUE(commandDone(m, a, 2000));
  EXPECT_TRUE(is(m, a, AxisState::Ready));
  const std::string reply = m.sim("axis 4 1");
  const double travel = std::stod(reply.substr(reply.find("travel=") + 7));
  EXPECT_NEAR(m.position(a.device, a.axis), -50 + (travel + 4000), 1.0) << reply;
}

// Each axis homes with its own method and parameters, though both requests come before either
// has written anything to its drive.
TEST(DriveAxis, TwoAxesHomingAtOnceKeepTheirOwnRequests) {
  MotionSegment m;
  ASSERT_NO_FATAL_FAILURE(m.start());
  const Axis first{kDrive, 0, 4};
  ASSERT_NO_FATAL_FAILURE(m.enable(first.device, first.axis));
  ASSERT_NO_FATAL_FAILURE(m.enable(kDriveAxis1.device, kDriveAxis1.axis));
  ASSERT_EQ(m.sim("axis-set 4 1 pos-limit=3000").rfind("ok", 0), 0u);
  ASSERT_EQ(mcAxisHomeStart(m.library, kDrive, 0, 35, 10, 10, 10, 10, 111, 0, 1), 0);
  ASSERT_EQ(mcAxisHomeStart(m.library, kDrive, 1, 18, 30000, 3000, 300000, 1, -77, 0, 1), 0);
  ASSERT_TRUE(commandDone(m, first, 50));
  ASSERT_TRUE(commandDone(m, kDriveAxis1, 2000));
  EXPECT_EQ(objectOf(m, first, 0x6098, 0), "ok 23");
  EXPECT_EQ(objectOf(m, first, 0x6099, 1), "ok 10 27 00 00");
  EXPECT_EQ(objectOf(m, first, 0x607C, 0), "ok 00 00 00 00");
  EXPECT_EQ(objectOf(m, kDriveAxis1, 0x6098, 0), "ok 12");
  EXPECT_EQ(objectOf(m, kDriveAxis1, 0x6099, 1), "ok 30 75 00 00");
  EXPECT_EQ(m.position(kDrive, 0), 0);
  EXPECT_TRUE(is(m, kDriveAxis1, AxisState::Ready));
  EXPECT_LT(m.position(kDrive, 1), -77) << "backed off the positive limit";
  ASSERT_EQ(mcResetAxisCounter(m.library, kDrive, 1, 0, 0), 0);
  ASSERT_TRUE(commandDone(m, kDriveAxis1, 50));
  EXPECT_EQ(objectOf(m, kDriveAxis1, 0x6098, 0), "ok 23");
}

// A fault, or a drive that leaves operation enabled (its slave thrown out of OP), cancels the
// move; an error reset enables a faulted drive again.
TEST(DriveAxis, ADriveThatDropsOutOfOperationCancelsItsMove) {
  for (const std::string fault : {"axis-fault 4 1 following", "al-error 4 0x001B safeop"}) {
    SCOPED_TRACE(fault);
    MotionSegment m;
    const Axis a = kDriveAxis1;
    ASSERT_NO_FATAL_FAILURE(m.start());
    ASSERT_NO_FATAL_FAILURE(m.enable(a.device, a.axis));
    ASSERT_EQ(mcAxisMoveAbs(m.library, a.device, a.axis, 20000, kRamp, kRamp, 500000), 0);
    m.tick(20);
    ASSERT_EQ(m.sim(fault).rfind("ok", 0), 0u);
    const AxisState expected = fault.starts_with("axis") ? AxisState::Error : AxisState::NotReady;
    ASSERT_TRUE(settles(m, a, expected, 100));
    EXPECT_EQ(record(m, a).command, AxisCommand::None);
    m.tick(20);
    const int32_t stopped = m.position(a.device, a.axis);
    m.tick(20);
    EXPECT_EQ(m.position(a.device, a.axis), stopped) << "the move does not resume";
    if (expected != AxisState::Error) continue;
    ASSERT_EQ(mcResetAxisError(m.library, a.device, a.axis), 0);
    ASSERT_TRUE(settles(m, a, AxisState::Ready, 300));
  }
}

// An error reset that comes while the drive still brakes in its fault reaction (all state bits
// up with the fault bit) waits for the fault and resets it then, instead of taking the drive
// for enabled.
TEST(DriveAxis, AResetDuringTheFaultReactionWaitsForTheFault) {
  MotionSegment m;
  const Axis a = kDriveAxis1;
  ASSERT_NO_FATAL_FAILURE(m.start());
  ASSERT_NO_FATAL_FAILURE(m.enable(a.device, a.axis));
  ASSERT_EQ(mcAxisMoveAbs(m.library, a.device, a.axis, 20000, kRamp, kRamp, 500000), 0);
  m.tick(20);
  ASSERT_EQ(m.sim("od-write 4 0x6885 0 10 27 00 00").rfind("ok", 0), 0u);  // a long reaction
  ASSERT_EQ(m.sim("axis-fault 4 1 following").rfind("ok", 0), 0u);
  m.tick();
  ASSERT_TRUE(is(m, a, AxisState::Error));
  ASSERT_EQ(mcResetAxisError(m.library, a.device, a.axis), 0);
  for (int n = 0; n < 5; ++n) {
    m.tick();
    EXPECT_FALSE(is(m, a, AxisState::Ready)) << "still braking, cycle " << n;
  }
  ASSERT_TRUE(settles(m, a, AxisState::Ready, 500));
  const int32_t stopped = m.position(a.device, a.axis);
  m.tick(30);
  EXPECT_TRUE(is(m, a, AxisState::Ready));
  EXPECT_EQ(m.position(a.device, a.axis), stopped);
}

}  // namespace
}  // namespace orvx::testing
