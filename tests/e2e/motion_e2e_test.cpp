// Motion end to end: the library's exported motion functions through libpcap on a veth pair to
// orvx-sim, moving the daemon's models of each family (motion modules, stepper drives and
// CiA 402 drives), in real time with generous bounds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Orvxlib.h"
#include "device_e2e.h"
#include "veth_segment.h"

namespace orvx::testing {
namespace {

using namespace std::chrono_literals;

// The segment of sim/segments/motion.seg, and the drive list that names its drives.
constexpr const char* kMotionSegment =
    "slave QM-7203S alias=1\n"
    "slave QM-7206S alias=2\n"
    "slave QM-7205 alias=3\n"
    "slave cia402-k4-a2 alias=4\n";
// operate writes this as DriveInfo.csv into a fresh working folder before Init; each row gives a
// drive's vendor and product codes, its axis count and flags for the columns the header names.
constexpr const char* kDriveList =
    "VendorID,ProductCode,Axes,Spare,TorqueActual,Velocity,Torque\n"
    "0x00715A3C,0x00E10005,4,0,0,1,0\n"
    "0x00000A55,0x04020402,2,0,1,1,1\n"
    "0x00000A55,0x04020301,1,0,1,1,0\n";
// Library device numbers in the scan order of kMotionSegment; a segment with a fifth slave gives
// it device 4.
enum Device : uint32_t { kSingleAxis, kFourAxes, kStepper, kDrive };

constexpr int32_t kSpeed = 20000;
constexpr uint32_t kRamp = 200000;
// What ORVX_MC_GetLoadDefaultState returns while a load default runs, and, as the argument-order
// test shows, what other calls on that module return meanwhile.
constexpr int16_t kLoadDefaultRuns = -255;

// device and axis address the library; slave is the simulator's number for the same module, used
// in its commands.
struct Axis {
  const char* family;
  uint32_t device;
  uint16_t axis;
  int slave;  // the daemon's number
};

// One axis from each family, taken in turn by EveryFamilyMovesChangesAndStops; the drive entry's
// axis 1 is also the one the fault test uses.
const Axis kFamilies[] = {{"motion module", kFourAxes, 2, 2},
                          {"stepper drive", kStepper, 1, 3},
                          {"CiA 402 drive", kDrive, 1, 4}};

// SetUp only checks for root; each test calls operate, with its own segment text where it needs
// one, and TearDown restores the working folder and removes the temporary one if it was made.
class MotionEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ORVX_REQUIRE_ROOT(); }
  void TearDown() override {
    ORVX_Close();
    std::filesystem::current_path(previous_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The library reads the drive list from the folder it starts in.
  void operate(const std::string& segmentText = kMotionSegment) {
    // mkdtemp fills in the XXXXXX in place; the folder is kept in dir_ so TearDown removes it, and
    // the working folder moves there so the drive list written next lies in it.
    char dir[] = "/tmp/orvx-motion-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::filesystem::current_path(dir_);
    std::ofstream("DriveInfo.csv") << kDriveList;
    // The segment starts only after the drive list exists, and the adapter is looked up inside the
    // segment's namespace.
    ASSERT_TRUE(segment.start(segmentText, {.ownNamespace = true})) << segment.error();
    ASSERT_TRUE(segment.enterNamespace()) << segment.netns();
    const int adapter = adapterNumber(segment.primary());
    ASSERT_GE(adapter, 0);
    int32_t devices = -1;
    ASSERT_EQ(ORVX_Init(static_cast<uint16_t>(adapter), &devices), 0);
    // The device count is not checked, since segments differ between tests; the operation task
    // starts before any test step.
    ASSERT_EQ(ORVX_StartDeviceOpTask(0, 2, 5), 0);
  }

  std::string sim(const std::string& line) { return segment.command(line); }

  uint8_t state(const Axis& a) {
    // 0xEE marks a failed read, so a polling wait on a real state keeps waiting through errors.
    uint8_t value = 0xEE;
    const int16_t code = ORVX_MC_GetAxisState(a.device, a.axis, &value);
    return code == 0 ? value : 0xEE;
  }
  bool reaches(const Axis& a, uint8_t wanted, Clock::duration limit = kDataDeadline) {
    return eventually([&] { return state(a) == wanted; }, limit);
  }
  int32_t position(const Axis& a) {
    int32_t value = 0;
    EXPECT_EQ(ORVX_MC_GetAxisActualPos(a.device, a.axis, &value), 0);
    return value;
  }
  int32_t encoder(const Axis& a) {
    int32_t value = 0;
    EXPECT_EQ(ORVX_MC_GetAxisActualEnc(a.device, a.axis, &value), 0);
    return value;
  }
  int32_t velocity(const Axis& a) {
    int32_t value = 0;
    EXPECT_EQ(ORVX_MC_GetAxisActualVel(a.device, a.axis, &value), 0);
    return value;
  }
  // Where the model's axis stands, in counts of travel (its switches are placed in them).
  double travel(const Axis& a) {
    // Reads the number after travel= in the simulator's axis reply; a reply without it reads as
    // 0.0.
    const std::string reply = sim("axis " + std::to_string(a.slave) + " " + std::to_string(a.axis));
    const size_t at = reply.find("travel=");
    return at == std::string::npos ? 0.0 : std::stod(reply.substr(at + 7));
  }
  void servoOn(const Axis& a) {
    ASSERT_EQ(ORVX_MC_SetAxisServoON(a.device, a.axis, 1), 0);
    ASSERT_TRUE(reaches(a, ORVX_AXIS_READY)) << int{state(a)};
  }
  // A move that ends Ready at `target`.
  void endsAt(const Axis& a, int32_t target) {
    // The Ready state and the exact target must hold at one poll, so passing through the target
    // while still moving does not count.
    ASSERT_TRUE(eventually([&] { return state(a) == ORVX_AXIS_READY && position(a) == target; },
                           kRecoveryDeadline))
        << "state " << int{state(a)} << " position " << position(a) << ", target " << target;
  }
  // A move under way: the axis has moved `counts` from `from` in the move's state.
  void underWay(const Axis& a, uint8_t moving, int32_t from, int32_t counts) {
    // Waits until the axis is more than counts away from from, then requires it still to be in the
    // move's state, so a move that ended early fails.
    ASSERT_TRUE(eventually([&] { return std::abs(position(a) - from) > counts; }))
        << "state " << int{state(a)} << " position " << position(a);
    EXPECT_EQ(state(a), moving);
  }

  VethSegment segment;
  std::filesystem::path previous_ = std::filesystem::current_path();
  std::filesystem::path dir_;
};

TEST_F(MotionEndToEnd, EveryFamilyMovesChangesAndStops) {
  ASSERT_NO_FATAL_FAILURE(operate());
  for (const Axis& a : kFamilies) {
    SCOPED_TRACE(a.family);
    ASSERT_NO_FATAL_FAILURE(servoOn(a));
    const int32_t start = position(a);
    // From start, an absolute move to start+4000 and then a relative -1500 must end at start+2500.
    ASSERT_EQ(ORVX_MC_AxisMoveAbs(a.device, a.axis, kSpeed, kRamp, kRamp, start + 4000), 0);
    ASSERT_NO_FATAL_FAILURE(endsAt(a, start + 4000));
    ASSERT_EQ(ORVX_MC_AxisMoveRel(a.device, a.axis, kSpeed, kRamp, kRamp, -1500), 0);
    ASSERT_NO_FATAL_FAILURE(endsAt(a, start + 2500));

    // A velocity move runs until it is stopped.
    int32_t from = position(a);
    ASSERT_EQ(ORVX_MC_AxisMoveVel(a.device, a.axis, -kSpeed, kRamp, kRamp), 0);
    ASSERT_NO_FATAL_FAILURE(underWay(a, ORVX_AXIS_MOVING_VELOCITY, from, 3000));
    EXPECT_LT(velocity(a), 0);
    ASSERT_EQ(ORVX_MC_AxisStop(a.device, a.axis), 0);
    ASSERT_TRUE(reaches(a, ORVX_AXIS_READY));
    from = position(a);
    // Fifty milliseconds later the position must not have changed, so Ready after a stop means
    // standing still.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(position(a), from) << "stopped";

    // Faster, then a nearer target, during a position move.
    ASSERT_EQ(ORVX_MC_AxisMoveAbs(a.device, a.axis, 10000, kRamp, kRamp, from + 1000000), 0);
    ASSERT_NO_FATAL_FAILURE(underWay(a, ORVX_AXIS_MOVING_POSITION, from, 500));
    // Raising the speed from 10000 to 40000 must show as a velocity above 30000 while the target a
    // million counts away is still far off; moving the target to 20000 past the present position
    // then ends the move there.
    ASSERT_EQ(ORVX_MC_AxisChangeVel(a.device, a.axis, 40000), 0);
    ASSERT_TRUE(eventually([&] { return velocity(a) > 30000; })) << velocity(a);
    const int32_t nearer = position(a) + 20000;
    ASSERT_EQ(ORVX_MC_AxisChangePos(a.device, a.axis, nearer), 0);
    ASSERT_NO_FATAL_FAILURE(endsAt(a, nearer));

    // A quick stop ends Ready, and the next move starts and reaches its target.
    ASSERT_EQ(ORVX_MC_AxisMoveVel(a.device, a.axis, kSpeed, kRamp, kRamp), 0);
    ASSERT_NO_FATAL_FAILURE(underWay(a, ORVX_AXIS_MOVING_VELOCITY, nearer, 2000));
    // After the quick stop the axis must take a relative move of 1000 from where it stopped.
    ASSERT_EQ(ORVX_MC_AxisQuickStop(a.device, a.axis), 0);
    ASSERT_TRUE(reaches(a, ORVX_AXIS_READY)) << int{state(a)};
    const int32_t stopped = position(a);
    ASSERT_EQ(ORVX_MC_AxisMoveRel(a.device, a.axis, kSpeed, kRamp, kRamp, 1000), 0);
    ASSERT_NO_FATAL_FAILURE(endsAt(a, stopped + 1000));
  }
}

// Modes 17 and 18 load the counters so that the edge the module latched lies at the offset; the
// opposite limit met first ends the homing in Error.
TEST_F(MotionEndToEnd, SoftwareHomingOfAMotionModule) {
  // edge is in the model's travel counts; after homing the position must equal the offset 500 plus
  // the distance from that edge, so travel -2950 after an edge at -3000 gives 550.
  struct Case {
    uint16_t axis, mode;
    const char* switches;
    double edge;  // the searched limit's edge; NAN when the opposite limit is met first
  };
  // Axis 3 homes with mode 18 and no positive limit, so it keeps moving until the simulator puts a
  // negative limit 1000 counts past where it stands, which must end the homing in Error.
  const Case cases[] = {{0, 17, "neg-limit=-3000 pos-limit=9000", -3000},
                        {1, 18, "neg-limit=-9000 pos-limit=5000", 5000},
                        {3, 18, "pos-limit=off", NAN}};
  ASSERT_NO_FATAL_FAILURE(operate());
  for (const Case& c : cases) {
    const Axis a{"motion module", kFourAxes, c.axis, 2};
    SCOPED_TRACE(c.mode);
    ASSERT_NO_FATAL_FAILURE(servoOn(a));
    ASSERT_TRUE(ok(sim("axis-set 2 " + std::to_string(c.axis) + " " + c.switches)));
    // The offset 500 and the ratio 2.0 are what the checks below rely on: position is 500 plus the
    // distance from the edge, and the encoder reads twice the position.
    ASSERT_EQ(
        ORVX_MC_AxisHomeStart(a.device, a.axis, c.mode, kSpeed, 2000, kRamp, kRamp, 500, 1, 2.0),
        0);
    // The axis is in Homing as soon as the call returns.
    EXPECT_EQ(state(a), ORVX_AXIS_HOMING);
    if (std::isnan(c.edge)) {
      ASSERT_NO_FATAL_FAILURE(underWay(a, ORVX_AXIS_HOMING, position(a), 1000));
      const int ahead = static_cast<int>(travel(a)) + 1000;
      ASSERT_TRUE(ok(sim("axis-set 2 3 neg-limit=" + std::to_string(ahead))));
      EXPECT_TRUE(reaches(a, ORVX_AXIS_ERROR)) << int{state(a)};
      continue;
    }
    // Waits for homing to end, then requires Ready, since an Error would also end the wait.
    ASSERT_TRUE(eventually([&] { return state(a) != ORVX_AXIS_HOMING; }, kRecoveryDeadline));
    ASSERT_EQ(state(a), ORVX_AXIS_READY);
    EXPECT_NEAR(position(a), 500 + (travel(a) - c.edge), 1.0);
    EXPECT_EQ(encoder(a), 2 * position(a));
  }
}

TEST_F(MotionEndToEnd, DriveHomingOnTheSpotWithMethod35) {
  ASSERT_NO_FATAL_FAILURE(operate());
  const Axis a{"CiA 402 drive", kDrive, 0, 4};
  ASSERT_NO_FATAL_FAILURE(servoOn(a));
  // The axis stands at 3000 first, so a position of 1234 afterwards can only come from the homing.
  ASSERT_EQ(ORVX_MC_AxisMoveRel(a.device, a.axis, kSpeed, kRamp, kRamp, 3000), 0);
  ASSERT_NO_FATAL_FAILURE(endsAt(a, 3000));
  ASSERT_TRUE(ok(sim("od-write 4 0x607C 0 d2 04 00 00")));  // home offset 1234
  // Method 35 homes on the spot: the position must become the home offset written above, and the
  // drive's homing method object must read back 0x23, which is 35.
  ASSERT_EQ(ORVX_MC_AxisHomeStart(a.device, a.axis, 35, 1, 1, 1, 1, 0, 0, 1.0), 0);
  EXPECT_TRUE(eventually([&] { return state(a) == ORVX_AXIS_READY && position(a) == 1234; }))
      << int{state(a)} << " " << position(a);
  EXPECT_EQ(sim("od-read 4 0x6098 0"), "ok 23");
}

// A fault during the move cancels it: the axis stays where the drive stopped it, and an error
// reset, though it comes while the drive still brakes in its fault reaction, enables the drive
// again without resuming the move.
TEST_F(MotionEndToEnd, ADriveDroppingOutOfOperationCancelsItsMove) {
  ASSERT_NO_FATAL_FAILURE(operate());
  const Axis a = kFamilies[2];
  ASSERT_NO_FATAL_FAILURE(servoOn(a));
  // A far target keeps the move running while the simulator puts a following fault on slave 4's
  // axis 1.
  ASSERT_EQ(ORVX_MC_AxisMoveAbs(a.device, a.axis, kSpeed, kRamp, kRamp, 900000), 0);
  ASSERT_NO_FATAL_FAILURE(underWay(a, ORVX_AXIS_MOVING_POSITION, 0, 2000));
  ASSERT_TRUE(ok(sim("axis-fault 4 1 following")));
  ASSERT_TRUE(reaches(a, ORVX_AXIS_ERROR));
  ASSERT_EQ(ORVX_MC_ResetAxisError(a.device, a.axis), 0);
  ASSERT_TRUE(reaches(a, ORVX_AXIS_READY));
  // After the reset the axis stays Ready and its position holds for 100 ms.
  const int32_t stopped = position(a);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(position(a), stopped) << "the move does not resume";
  EXPECT_EQ(state(a), ORVX_AXIS_READY);
}

TEST_F(MotionEndToEnd, ABusFaultPutsEveryModuleAxisIntoError) {
  ASSERT_NO_FATAL_FAILURE(operate());
  // The single axis of the QM-7203 and all four axes of the QM-7206 are switched on, but only axis
  // 0 of the QM-7206 is moving.
  std::vector<Axis> axes = {{"QM-7203", kSingleAxis, 0, 1}};
  for (uint16_t n = 0; n < 4; ++n) axes.push_back({"QM-7206", kFourAxes, n, 2});
  for (const Axis& a : axes) ASSERT_NO_FATAL_FAILURE(servoOn(a));
  ASSERT_EQ(ORVX_MC_AxisMoveVel(kFourAxes, 0, kSpeed, kRamp, kRamp), 0);
  ASSERT_TRUE(ok(sim("drop every 1")));
  int32_t value = 0;
  // During the drop a position read returns 61, and 0 once the bus is back.
  EXPECT_TRUE(eventually([&] { return ORVX_MC_GetAxisActualPos(kFourAxes, 0, &value) == 61; }));
  ASSERT_TRUE(ok(sim("drop off")));
  ASSERT_TRUE(eventually([&] { return ORVX_MC_GetAxisActualPos(kFourAxes, 0, &value) == 0; },
                         kRecoveryDeadline));
  // Every module axis is in Error afterwards, the idle ones too.
  for (const Axis& a : axes) EXPECT_EQ(state(a), ORVX_AXIS_ERROR) << a.family << " " << a.axis;
  // Servo on of axis 0 on the four-axis module, which is axes[1], must bring it back to Ready.
  ASSERT_EQ(ORVX_MC_SetAxisServoON(kFourAxes, 0, 1), 0);
  EXPECT_TRUE(reaches(axes[1], ORVX_AXIS_READY)) << "servo on resets the error";
}

TEST_F(MotionEndToEnd, MicroStepOfAStepperDrive) {
  ASSERT_NO_FATAL_FAILURE(operate());
  // Each exponent reads back as set, including 0 and 8; the argument-order test shows 9 refused
  // with 56.
  for (const uint16_t exponent : {5, 0, 8}) {
    ASSERT_EQ(ORVX_MC_SetAxisMicroStep(kStepper, 1, exponent), 0);
    uint16_t read = 0xFFFF;
    ASSERT_EQ(ORVX_MC_GetAxisMicroStep(kStepper, 1, &read), 0);
    EXPECT_EQ(read, exponent);
  }
  // Axis 0 must not show the 8 last written to axis 1.
  uint16_t other = 0xFFFF;
  ASSERT_EQ(ORVX_MC_GetAxisMicroStep(kStepper, 0, &other), 0);
  EXPECT_NE(other, 8) << "axis 0 kept its own";
}

// Eight one-axis modules each run a load default at once: with value 1, with a trigger value,
// and with each fault of the module, every one ending in its own status.
TEST_F(MotionEndToEnd, LoadDefaultEndsWithTheModulesStatus) {
  struct Case {
    const char* fault;  // nullptr: none
    uint8_t value;
    int16_t status;
  };
  const Case cases[] = {
      {nullptr, 1, 0},    {nullptr, 2, 0},   {"preop", 2, -108}, {"unlock", 2, -112},
      {"value", 2, -112}, {"fail", 2, -110}, {"count", 2, -111}, {"op", 2, -109},
  };
  // Eight QM-7203S modules with aliases 1 to 8; device n is simulator slave n+1, which gets the
  // fault of cases[n].
  std::string text;
  for (size_t n = 0; n < std::size(cases); ++n) {
    text += "slave QM-7203S alias=" + std::to_string(n + 1) + "\n";
  }
  ASSERT_NO_FATAL_FAILURE(operate(text));
  for (uint32_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    if (c.fault) {
      ASSERT_TRUE(ok(sim("load-default-fault " + std::to_string(n + 1) + " " + c.fault)));
    }
    // The currents are set away from the factory values first, so reading the factory current 1000
    // after a good load default shows the defaults were loaded.
    ASSERT_EQ(ORVX_MC_SetAxisCurrent(n, 0, 100, 200, 300, 400), 0);
    ASSERT_EQ(ORVX_MC_SetLoadDefault(n, c.value), 0) << n;
    // Every load default is started before any is awaited, so they run at the same time and each
    // must report as running right away.
    EXPECT_EQ(ORVX_MC_GetLoadDefaultState(n), kLoadDefaultRuns);
  }
  for (uint32_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.fault ? c.fault : "value " + std::to_string(c.value));
    // Each gets up to 40 s to leave the running state; then its status must be the case's own, and
    // only the successful ones are checked for the factory current.
    ASSERT_TRUE(eventually([&] { return ORVX_MC_GetLoadDefaultState(n) != kLoadDefaultRuns; },
                           std::chrono::seconds(40)));
    EXPECT_EQ(ORVX_MC_GetLoadDefaultState(n), c.status);
    if (c.status != 0) continue;
    uint16_t current[4] = {};
    ASSERT_EQ(ORVX_MC_GetAxisCurrent(n, 0, &current[0], &current[1], &current[2], &current[3]), 0);
    EXPECT_EQ(current[0], 1000) << "factory current";
  }
}

// The checks of one function come in their order: what a call with two faults returns.
TEST_F(MotionEndToEnd, ArgumentChecksComeInTheirOrder) {
  // A fifth slave, a kind-3 drive, becomes device 4, kKindThree.
  ASSERT_NO_FATAL_FAILURE(operate(std::string(kMotionSegment) + "slave cia402-k3-a1 alias=5\n"));
  constexpr uint32_t kKindThree = 4;
  using Call = std::function<int16_t()>;
  struct Case {
    const char* what;
    std::function<void()> before;
    Call call;
    int16_t expected;
  };
  const auto nothing = [] {};
  // busFault and busBack wait until a position read returns 61 or 0, so the bus state is settled
  // before the next call.
  const auto busFault = [&] {
    ASSERT_TRUE(ok(sim("drop every 1")));
    int32_t value = 0;
    ASSERT_TRUE(eventually([&] { return ORVX_MC_GetAxisActualPos(0, 0, &value) == 61; }));
  };
  const auto busBack = [&] {
    ASSERT_TRUE(ok(sim("drop off")));
    int32_t value = 0;
    ASSERT_TRUE(
        eventually([&] { return ORVX_MC_GetAxisActualPos(0, 0, &value) == 0; }, kRecoveryDeadline));
  };
  // The cases run in order and share state: the bus fault started by the fifth case stays until
  // busBack in the tenth, and the load default started there holds the single-axis module for the
  // last three.
  const Case cases[] = {
      {"axis 1 of a QM-7203", nothing,
       [] {
         uint8_t state = 0;
         return ORVX_MC_GetAxisState(kSingleAxis, 1, &state);
       },
       -107},
      {"micro-step 9", nothing, [] { return ORVX_MC_SetAxisMicroStep(kFourAxes, 0, 9); }, 56},
      {"torque on a kind-3 drive", nothing,
       [] { return ORVX_MC_AxisMove_CiA402_PT(kKindThree, 0, 100, 1000); }, 58},
      {"a drive axis beyond its count", nothing, [] { return ORVX_MC_AxisStop(kDrive, 2); }, 56},
      {"a move: the bus fault before a zero velocity", busFault,
       [] { return ORVX_MC_AxisMoveAbs(kFourAxes, 0, 0, kRamp, kRamp, 5); }, 61},
      {"a relative move: the bus fault before a zero ramp", nothing,
       [] { return ORVX_MC_AxisMoveRel(kDrive, 0, kSpeed, 0, kRamp, 5); }, 61},
      {"a velocity move: zero first", nothing,
       [] { return ORVX_MC_AxisMoveVel(kFourAxes, 0, 0, kRamp, kRamp); }, -113},
      {"homing: zero first", nothing,
       [] { return ORVX_MC_AxisHomeStart(kFourAxes, 0, 17, 0, 1, 1, 1, 0, 0, 1.0); }, -113},
      {"homing, nothing zero", nothing,
       [] { return ORVX_MC_AxisHomeStart(kFourAxes, 0, 17, 1, 1, 1, 1, 0, 0, 1.0); }, 61},
      {"a load default holds the module", busBack,
       [] {
         // The load default's own result is not checked; what counts is that the move right after
         // it gets the running code.
         ORVX_MC_SetLoadDefault(kSingleAxis, 1);
         return ORVX_MC_AxisMoveAbs(kSingleAxis, 0, kSpeed, kRamp, kRamp, 5);
       },
       kLoadDefaultRuns},
      {"zero before the load default", nothing,
       [] { return ORVX_MC_AxisMoveAbs(kSingleAxis, 0, kSpeed, 0, kRamp, 5); }, -113},
      {"the load default before the axis number", nothing,
       [] { return ORVX_MC_AxisStop(kSingleAxis, 1); }, kLoadDefaultRuns},
  };
  // before runs first and its assertions count as the case's, so a fatal failure there ends the
  // test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(c.before());
    EXPECT_EQ(c.call(), c.expected);
  }
}

}  // namespace
}  // namespace orvx::testing
