// The motion modules' load-default sequence under the cycle tick, on the in-process segment with
// the test's clock: a load at once and a triggered one end well with the module back in OP and
// its settings restored; each fault of the module ends it with its own status, in its own time.
#include <gtest/gtest.h>

#include <string>

#include "motion_segment.h"

namespace orvx::testing {
namespace {

constexpr int16_t kRunning = -255;  // 0xFF01

int16_t loadDefaultState(MotionSegment& m, uint32_t device) {
  return mcGetLoadDefaultState(m.library, device);
}

// Runs the sequence to its end (a failure shows in the status before the module is back in OP;
// the motion functions tell when it is over); the status, and the virtual seconds it took.
std::pair<int16_t, double> runToEnd(MotionSegment& m, uint32_t device) {
  const uint64_t before = m.clock.peek();
  m.ticksUntil([&] { return m.state(device, 0) != 0xE1; }, 5000);  // 0xFF01 as m.state shows it
  return {loadDefaultState(m, device), (m.clock.peek() - before) / 1e6};
}

TEST(LoadDefault, RestoresTheSettingsAndHoldsOffEveryMotionFunctionMeanwhile) {
  for (const uint8_t value : {1, 2}) {
    SCOPED_TRACE("value " + std::to_string(value));
    MotionSegment m;
    ASSERT_NO_FATAL_FAILURE(m.start());
    ASSERT_EQ(mcSetAxisCurrent(m.library, kFourAxes, 1, 100, 200, 300, 400), 0);
    ASSERT_EQ(mcSetLoadDefault(m.library, kFourAxes, value), 0);
    EXPECT_EQ(loadDefaultState(m, kFourAxes), kRunning);
    m.tick(2);
    uint8_t state = 0;
    uint16_t current[4] = {};
    EXPECT_EQ(mcSetAxisServoOn(m.library, kFourAxes, 0, 1), kRunning);
    EXPECT_EQ(mcGetAxisState(m.library, kFourAxes, 0, &state), kRunning);
    EXPECT_EQ(mcGetAxisCurrent(m.library, kFourAxes, 1, &current[0], &current[1], &current[2],
                               &current[3]),
              kRunning);
    EXPECT_EQ(mcSetLoadDefault(m.library, kFourAxes, value), kRunning);
    EXPECT_EQ(mcGetAxisState(m.library, kSingleAxis, 0, &state), 0) << "another module";
    const auto [result, seconds] = runToEnd(m, kFourAxes);
    EXPECT_EQ(result, 0);
    // The triggered load waits its 10 s; the one at once only the round trip through PRE-OP.
    if (value == 1) {
      EXPECT_LT(seconds, 2.0);
    } else {
      EXPECT_GE(seconds, 10.0);
    }
    EXPECT_EQ(m.sim("od-read 2 0xF008 2"), value == 1 ? "ok 00 00" : "ok 01 00") << "load counter";
    ASSERT_EQ(mcGetAxisCurrent(m.library, kFourAxes, 1, &current[0], &current[1], &current[2],
                               &current[3]),
              0);
    EXPECT_EQ(current[0], 1000) << "factory current";
    EXPECT_EQ(m.library.motion.loadDefaultActive.load(), 0);
    ASSERT_NO_FATAL_FAILURE(m.enable(kFourAxes, 0)) << "the module is back in OP";
  }
}

TEST(LoadDefault, EachFaultOfTheModuleEndsItWithItsOwnStatus) {
  struct Case {
    const char* fault;
    int16_t status;
    double atLeastSeconds;
  };
  const Case cases[] = {
      {"preop", -108, 5.0},   // 0xFF94: not in PRE-OP within 5 s
      {"unlock", -112, 0.0},  // 0xFF90: the unlock does not read back
      {"value", -112, 0.0},   // 0xFF90: the value does not read back
      {"fail", -110, 10.0},   // 0xFF92: the module reports a failure
      {"count", -111, 10.0},  // 0xFF91: the load counter does not advance
      {"op", -109, 10.0},     // 0xFF93: not back in OP within 10 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    MotionSegment m;
    ASSERT_NO_FATAL_FAILURE(m.start());
    ASSERT_EQ(m.sim(std::string("load-default-fault 1 ") + c.fault).rfind("ok", 0), 0u);
    ASSERT_EQ(mcSetLoadDefault(m.library, kSingleAxis, 2), 0);
    const auto [result, seconds] = runToEnd(m, kSingleAxis);
    EXPECT_EQ(result, c.status);
    EXPECT_GE(seconds, c.atLeastSeconds);
    EXPECT_LT(seconds, c.atLeastSeconds + 12.0);
    EXPECT_EQ(m.library.motion.loadDefaultActive.load(), 0);
  }
}

}  // namespace
}  // namespace orvx::testing
