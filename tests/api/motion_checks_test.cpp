// The motion functions on a hand-built segment: the checks in their order, what a refused call
// leaves alone, the fields a motion module receives, the DI words and the scaling rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "api/drive_axis_actions.h"
#include "api/motion_module_block.h"
#include "api/product_codes.h"
#include "api_fixture.h"
#include "master/byte_order.h"

namespace orvx::testing {
namespace {

using namespace product;

// The motion functions answer with int16_t; each negative constant is the signed reading of the
// 16-bit code beside it, e.g. 0xFF01 = 65281 - 65536 = -255.
constexpr int16_t kLoadDefaultRuns = -255;  // 0xFF01
constexpr int16_t kStateRejected = -201;    // 0xFF37
constexpr int16_t kBadHomingMode = -114;    // 0xFF8E
constexpr int16_t kZero = -113;             // 0xFF8F
constexpr int16_t kAxisRange = -107;        // 0xFF95
constexpr int16_t kInError = -104;          // 0xFF98
constexpr int16_t kNotReady = -102;         // 0xFF9A

// 0 QM-7203, 1 QM-7206, 2 a one-axis drive of kind 3, 3 RI-7207 (not listed), 4 QM-7101.
const std::vector<FakeDevice> kDevices = {{kQm7203, 0, 240, 288},
                                          {kQm7206, 0, 960, 1152},
                                          {0x04020301, 0, 184, 152, 0x0A55},
                                          {kRi7207},
                                          {kQm7101, 0, 0, 512}};

// One drive entry whose 0x04020301 and 0x0A55 match device 2 of kDevices, so that device gets the
// drive axis read later through library.motion.axes[0]; count 1 leaves the other entries unused.
DriveList kindThreeDrive() {
  DriveList list;
  list.entries[0] = {0x0A55, 0x04020301, 1, 0, 1, 1, 0};
  list.count = 1;
  return list;
}

// A fresh segment per check: buildSegment lays out the five devices, then two zeroed module
// records are attached for devices 0 and 1 (the QM-7203 and QM-7206), and cyclic operation is
// marked as running so calls get past that check unless a case clears it.
struct Segment {
  VirtualClock clock;
  Library library{clock};
  Segment() {
    buildSegment(library, kDevices, kindThreeDrive());
    library.motion.moduleCount = 2;
    // The trailing () value-initialises the array, so every record starts with loadDefaultBusy
    // false and zeroed axis states and requests.
    library.motion.modules.reset(new MotionModuleState[2]());
    library.cycle.inOperation = true;
  }
  // moduleOf is dereferenced unchecked, so only devices 0 and 1, the ones with module records
  // here, may be passed.
  MotionModuleState& module(uint32_t device) { return *library.motion.moduleOf(device); }
  ModuleAxisBlock block(uint32_t device, size_t axis) {
    return moduleAxisBlock(library, static_cast<uint16_t>(device), axis);
  }
};

// Each case sets up one or two conditions and expects the code of the first check that fails, so
// which code wins shows the order of the checks for that call.
TEST(MotionChecks, ComeInTheirOrder) {
  using Call = std::function<int16_t(Library&)>;
  using Setup = std::function<void(Segment&)>;
  // 61 is what a bus fault produces, 51 a closed adapter (not initialised) and 57 stopped cyclic
  // operation, as the cases below show.
  const Setup busFault = [](Segment& s) { s.library.cycle.busFault = true; };
  const Setup loadDefault = [](Segment& s) { s.module(0).loadDefaultBusy = true; };
  const Setup closed = [](Segment& s) { s.library.adapters.records[0].open = 0; };
  const Setup stopped = [](Segment& s) { s.library.cycle.inOperation = false; };
  const Setup none = [](Segment&) {};
  // Out-parameters shared by reference with the case lambdas; only the returned codes are
  // compared.
  uint8_t state = 0;
  int32_t value = 0;
  int16_t torque = 0;
  struct Case {
    const char* name;
    Setup setup;
    Call call;
    int16_t expected;
  };
  // The order differs by call: absolute and relative moves test the bus fault before a zero value,
  // velocity moves and homing test zero first, and position and velocity changes skip the bus
  // fault altogether.
  const std::vector<Case> cases = {
      {"moves test the bus fault before a zero velocity", busFault,
       [](Library& l) { return mcAxisMoveAbs(l, 0, 0, 0, 1, 1, 5); }, 61},
      {"relative moves too", busFault,
       [](Library& l) { return mcAxisMoveRel(l, 0, 0, 1, 0, 1, 5); }, 61},
      {"a zero deceleration", none, [](Library& l) { return mcAxisMoveAbs(l, 2, 0, 1, 1, 0, 5); },
       kZero},
      {"velocity moves test zero first", busFault,
       [](Library& l) { return mcAxisMoveVel(l, 1, 0, 0, 1, 1); }, kZero},
      {"homing tests zero speeds first", busFault,
       [](Library& l) { return mcAxisHomeStart(l, 0, 0, 17, 1, 0, 1, 1, 0, 0, 1); }, kZero},
      {"homing, nothing zero", busFault,
       [](Library& l) { return mcAxisHomeStart(l, 0, 0, 17, 1, 1, 1, 1, 0, 0, 1); }, 61},
      {"changes do not test the bus fault", busFault,
       [](Library& l) { return mcAxisChangePos(l, 0, 0, 5); }, kInError},
      {"a velocity change of 0", busFault, [](Library& l) { return mcAxisChangeVel(l, 2, 0, 0); },
       kZero},
      {"the state is read in a bus fault", busFault,
       [&](Library& l) { return mcGetAxisState(l, 0, 0, &state); }, 0},
      {"a load default holds the module", loadDefault,
       [](Library& l) { return mcAxisMoveAbs(l, 0, 0, 1, 1, 1, 5); }, kLoadDefaultRuns},
      {"zero before the load default", loadDefault,
       [](Library& l) { return mcAxisMoveAbs(l, 0, 0, 0, 1, 1, 5); }, kZero},
      {"the load default's own state", loadDefault,
       [](Library& l) { return mcGetLoadDefaultState(l, 0); }, 0},
      {"the other module goes on", loadDefault,
       [&](Library& l) { return mcGetAxisState(l, 1, 3, &state); }, 0},
      {"the state: device checks before the load default",
       [](Segment& s) {
         // A state query answers 57 here while a stop answers the load default, so queries run the
         // device checks first and moves run them after the load default check.
         s.module(0).loadDefaultBusy = true;
         s.library.cycle.inOperation = false;
       },
       [&](Library& l) { return mcGetAxisState(l, 0, 0, &state); }, 57},
      {"moves: the load default before the device checks",
       [](Segment& s) {
         s.module(0).loadDefaultBusy = true;
         s.library.cycle.inOperation = false;
       },
       [](Library& l) { return mcAxisStop(l, 0, 0); }, kLoadDefaultRuns},
      {"axis 1 of a QM-7203", none, [&](Library& l) { return mcGetAxisState(l, 0, 1, &state); },
       kAxisRange},
      {"axis 4 of a QM-7206", none, [&](Library& l) { return mcGetAxisState(l, 1, 4, &state); },
       kAxisRange},
      {"a QM-7203 reads its axis whatever the number", none,
       [&](Library& l) { return mcGetAxisActualPos(l, 0, 3, &value); }, 0},
      {"axis 4 of a reading", none, [&](Library& l) { return mcGetAxisActualVel(l, 1, 4, &value); },
       kAxisRange},
      {"micro-step 9 on a module", none, [](Library& l) { return mcSetAxisMicroStep(l, 1, 0, 9); },
       56},
      {"micro-step 9 on a stepper drive", none,
       [](Library& l) { return mcSetAxisMicroStep(l, 3, 0, 9); }, 56},
      {"micro-step on a CiA 402 drive", none,
       [](Library& l) { return mcSetAxisMicroStep(l, 2, 0, 2); }, 58},
      {"profile torque on kind 3", none,
       [](Library& l) { return mcAxisMoveCia402Pt(l, 2, 0, 100, 10); }, 58},
      {"profile velocity on kind 3, drive not enabled", none,
       [](Library& l) { return mcAxisMoveCia402Pv(l, 2, 0, 100, 10, 10); }, kStateRejected},
      {"profile velocity on a module", none,
       [](Library& l) { return mcAxisMoveCia402Pv(l, 0, 0, 100, 10, 10); }, 58},
      {"torque actual value of kind 3", none,
       [&](Library& l) { return mcGetAxisActualTor(l, 2, 0, &torque); }, 0},
      {"an axis beyond the drive's", none, [](Library& l) { return mcAxisStop(l, 2, 1); }, 56},
      {"a device without axes", none, [](Library& l) { return mcAxisStop(l, 4, 0); }, 58},
      {"a device beyond the segment", none, [](Library& l) { return mcAxisStop(l, 5, 0); }, 54},
      {"far beyond", none, [](Library& l) { return mcAxisStop(l, 4000, 0); }, 54},
      {"not initialised, after the bus fault",
       [](Segment& s) {
         // With both set, a stop still answers the bus fault (61) but a setting answers 51,
         // because settings test initialisation before anything else.
         s.library.cycle.busFault = true;
         s.library.adapters.records[0].open = 0;
       },
       [](Library& l) { return mcAxisStop(l, 0, 0); }, 61},
      {"settings test initialisation first",
       [](Segment& s) {
         s.library.cycle.busFault = true;
         s.library.adapters.records[0].open = 0;
       },
       [](Library& l) { return mcSetAxisCurrent(l, 0, 0, 1, 1, 1, 1); }, 51},
      {"not initialised", closed, [](Library& l) { return mcAxisStop(l, 2, 0); }, 51},
      {"cyclic operation not running", stopped, [](Library& l) { return mcAxisStop(l, 2, 0); }, 57},
      {"a current above 2000", none,
       [](Library& l) { return mcSetAxisCurrent(l, 1, 4, 1, 2001, 1, 1); }, 56},
      {"currents on a drive", none,
       [](Library& l) { return mcSetAxisCurrent(l, 2, 0, 1, 1, 1, 1); }, 58},
      {"a homing mode of no kind", none,
       [](Library& l) { return mcAxisHomeStart(l, 1, 0, 19, 1, 1, 1, 1, 0, 0, 1); },
       kBadHomingMode},
      {"a move with the servo off", none,
       [](Library& l) { return mcAxisMoveAbs(l, 1, 2, 1, 1, 1, 5); }, kNotReady},
      {"a null pointer", none, [](Library& l) { return mcGetAxisDi(l, 0, 0, nullptr); }, 56},
  };
  // A new Segment for each case keeps one case's setup from reaching the next.
  for (const Case& c : cases) {
    Segment segment;
    c.setup(segment);
    EXPECT_EQ(c.call(segment.library), c.expected) << c.name;
  }
}

// Outputs of the four axes of a QM-7206 as bytes.
std::vector<uint8_t> outputs(Segment& s) {
  // Device 1 is the four-axis QM-7206; its output image holds four consecutive blocks of
  // module_out::kSize bytes.
  const uint8_t* out = outputsOf(s.library, 1);
  return std::vector<uint8_t>(out, out + 4 * module_out::kSize);
}

// A move needs both views of readiness: the library's axis state and the servo-ready bit in the
// input image; the position is written little-endian as the module would report it.
void makeReady(Segment& s, size_t axis, int32_t position) {
  s.module(1).axisState[axis] = AxisState::Ready;
  uint8_t* in = inputsOf(s.library, 1) + axis * module_in::kSize;
  in[module_in::kStatusA] = kStatusAServoReady;
  writeLe32(in + module_in::kPosition, static_cast<uint32_t>(position));
}

int32_t outI32(Segment& s, size_t axis, size_t offset) {
  return static_cast<int32_t>(
      readLe32(outputsOf(s.library, 1) + axis * module_out::kSize + offset));
}

uint16_t outU16(Segment& s, size_t axis, size_t offset) {
  return readLe16(outputsOf(s.library, 1) + axis * module_out::kSize + offset);
}

// Axis number 4 addresses all four axes at once; the move either writes every block or none.
TEST(MotionModuleFields, MovesWriteTheBlockOrNothing) {
  Segment s;
  for (size_t axis = 0; axis < 4; ++axis) makeReady(s, axis, 100);
  s.module(1).axisState[3] = AxisState::Error;
  const std::vector<uint8_t> before = outputs(s);
  EXPECT_EQ(mcAxisMoveAbs(s.library, 1, 4, 1000, 2000, 3000, 5000), kInError) << "axis 3";
  EXPECT_EQ(mcAxisMoveAbs(s.library, 1, 0, 0, 2000, 3000, 5000), kZero);
  // Both refusals, the error in axis 3 and the zero velocity, leave the whole output image byte
  // for byte unchanged.
  EXPECT_EQ(outputs(s), before) << "a refused move writes nothing";

  s.module(1).axisState[3] = AxisState::Ready;
  // Ramps are scaled by 1/128: 8388480 / 128 = 65535 = 0xFFFF and 255 / 128 rounds down to 1, as
  // the loop then checks.
  ASSERT_EQ(mcAxisMoveAbs(s.library, 1, 4, 1000, 8388480, 255, 5000), 0);
  for (size_t axis = 0; axis < 4; ++axis) {
    SCOPED_TRACE(axis);
    EXPECT_EQ(outU16(s, axis, module_out::kMoveCommand), 1);
    EXPECT_EQ(outI32(s, axis, module_out::kVelocity), 1000);
    EXPECT_EQ(outU16(s, axis, module_out::kAcceleration), 0xFFFF);
    EXPECT_EQ(outU16(s, axis, module_out::kDeceleration), 1);
    EXPECT_EQ(outI32(s, axis, module_out::kTargetPosition), 5000);
    EXPECT_TRUE(s.block(1, axis).outBits(module_out::kMotionControl, kStartBit));
    EXPECT_EQ(s.module(1).axisState[axis], AxisState::MovingPosition);
  }
  // One bit per axis: axes 0 to 3 all have a start pending, giving 0x0F.
  EXPECT_EQ(s.module(1).requests.startPending, 0x0F);

  // A velocity move aims far away from the current position: -0x3FFFFFFF - 7 minus 0x3FFFFFFF
  // falls below -0x7FFFFFFF and is clamped there, while the velocity field keeps only the
  // magnitude 2500.
  makeReady(s, 1, -0x3FFFFFFF - 7);
  ASSERT_EQ(mcAxisMoveVel(s.library, 1, 1, -2500, 128, 128), 0);
  EXPECT_EQ(outI32(s, 1, module_out::kTargetPosition), -0x7FFFFFFF);
  EXPECT_EQ(outI32(s, 1, module_out::kVelocity), 2500);
  EXPECT_EQ(outU16(s, 1, module_out::kMoveCommand), 0x1001);
  // Moving positive from the same position gives -0x3FFFFFFF - 7 + 0x3FFFFFFF = -7.
  ASSERT_EQ(mcAxisMoveVel(s.library, 1, 1, 3000, 128, 128), 0) << "while moving at a velocity";
  EXPECT_EQ(outI32(s, 1, module_out::kTargetPosition), -7);
  // Axis 1 is now in a velocity move, so a velocity change is refused; axis 2 is still in its
  // position move from above and takes -700 as the magnitude 700.
  EXPECT_EQ(mcAxisChangeVel(s.library, 1, 1, 10), kInError) << "not a position move";
  ASSERT_EQ(mcAxisChangeVel(s.library, 1, 2, -700), 0);
  EXPECT_EQ(outI32(s, 2, module_out::kVelocity), 700);
  EXPECT_EQ(outU16(s, 2, module_out::kMoveCommand), 0x1001);
}

// A stop of all axes goes in axis order and ends at the first axis in error, so axes 0 and 1 stop
// and axes 2 and 3 keep their start; a normal stop clears the start bit, a quick stop keeps it and
// sets the stop bit instead.
TEST(MotionModuleFields, StopsGoAxisByAxisUntilOneIsInError) {
  for (const bool quick : {false, true}) {
    Segment s;
    for (size_t axis = 0; axis < 4; ++axis) makeReady(s, axis, 0);
    ASSERT_EQ(mcAxisMoveAbs(s.library, 1, 4, 1000, 2000, 3000, 5000), 0);
    s.module(1).axisState[2] = AxisState::Error;
    const auto stop = quick ? mcAxisQuickStop : mcAxisStop;
    EXPECT_EQ(stop(s.library, 1, 4), kInError);
    for (size_t axis = 0; axis < 4; ++axis) {
      SCOPED_TRACE(std::to_string(axis) + (quick ? " quick" : ""));
      const bool stopped = axis < 2;
      EXPECT_EQ(s.module(1).axisState[axis] == AxisState::Stopping, stopped);
      EXPECT_EQ(s.block(1, axis).outBits(module_out::kMotionControl, kStartBit), quick || !stopped);
      EXPECT_EQ(s.block(1, axis).outBits(module_out::kMotionControl, kStopBit), quick && stopped);
    }
    // The stopped axes 0 and 1 leave startPending, 0x0F becoming 0x0C; a quick stop records them
    // as 0x03.
    EXPECT_EQ(s.module(1).requests.startPending, 0x0C);
    EXPECT_EQ(s.module(1).requests.quickStop, quick ? 0x03 : 0);
  }
}

TEST(MotionModuleFields, DiWordsOfModulesAndDrives) {
  Segment s;
  uint8_t* in = inputsOf(s.library, 1) + module_in::kSize;  // axis 1
  in[module_in::kStatusA] = 0x03;                           // servo on and ready
  in[module_in::kStatusB] = 0x9B;       // bits 0, 1, 3 (negative limit), 4 (positive), 7
  in[module_in::kMotionStatus] = 0x0D;  // busy, home, alarm
  uint16_t di = 0;
  ASSERT_EQ(mcGetAxisDi(s.library, 1, 1, &di), 0);
  EXPECT_EQ(di, 0xBF00 | 0x7F);

  // For the drive on device 2 the DI word takes only the low bits of digitalInputs (0xFFFF0005
  // contributes 0x05) and adds bits derived from the statusword.
  DriveAxis& axis = s.library.motion.axes[0];
  axis.in.digitalInputs = 0xFFFF0005;
  axis.in.statusword = 0x1027 | 0x0080;  // operation enabled, warning, set-point acknowledged
  ASSERT_EQ(mcGetAxisDi(s.library, 2, 0, &di), 0);
  EXPECT_EQ(di, 0x05 | 0x10 | 0x20 | 0x40);
  axis.in.statusword = 0x0408;  // fault, target reached
  ASSERT_EQ(mcGetAxisDi(s.library, 2, 0, &di), 0);
  EXPECT_EQ(di, 0x05 | 0x08);
}

TEST(MotionScaling, RampsTargetsAndRounding) {
  // moduleRampField divides by 128 rounding down and saturates at 0xFFFF: 8388352 / 128 = 65534,
  // and anything from 8388480 up gives 65535.
  EXPECT_EQ(moduleRampField(127), 0);
  EXPECT_EQ(moduleRampField(128), 1);
  EXPECT_EQ(moduleRampField(8388352), 65534);
  EXPECT_EQ(moduleRampField(8388480), 0xFFFF);
  EXPECT_EQ(moduleRampField(UINT32_MAX), 0xFFFF);
  // farTarget moves 0x3FFFFFFF away from the position and clamps to plus or minus 0x7FFFFFFF, so
  // INT32_MIN is never produced.
  EXPECT_EQ(farTarget(0, true), 0x3FFFFFFF);
  EXPECT_EQ(farTarget(0, false), -0x3FFFFFFF);
  EXPECT_EQ(farTarget(0x7FFFFFF0, true), 0x7FFFFFFF);
  EXPECT_EQ(farTarget(INT32_MIN, false), -0x7FFFFFFF) << "never -2^31";
  // scaledOffset rounds half away from zero: 1 * 0.5 = 0.5 gives 1, 3 * -0.5 = -1.5 gives -2, 1000
  // * -0.0005 = -0.5 gives -1; an overflowing product saturates at INT32_MAX and NaN gives 0.
  EXPECT_EQ(scaledOffset(1000, 2.5), 2500);
  EXPECT_EQ(scaledOffset(1000, -0.0005), -1);
  EXPECT_EQ(scaledOffset(1, 0.5), 1);
  EXPECT_EQ(scaledOffset(3, -0.5), -2);
  EXPECT_EQ(scaledOffset(INT32_MAX, 4.0), INT32_MAX);
  EXPECT_EQ(scaledOffset(5, std::nan("")), 0);
}

}  // namespace
}  // namespace orvx::testing
