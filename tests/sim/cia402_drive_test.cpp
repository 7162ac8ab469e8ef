// The CiA 402 drives on the wire, driven through the process data of their drive kind: the
// device control state machine (statusword from controlword, quick stop, fault and fault
// reset), profile position with its set-point handshake, profile velocity, profile torque,
// homing, injected faults, the blocks of every kind and axis count, and the stepper drives'
// micro-step object.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/sim/motion_bench.h"

namespace orvx::sim::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Fields of a drive axis's output block and input block (default PDOs of its kind).
namespace out {
// Byte offsets inside one axis's output block. The later fields only fit the longer blocks:
// kTargetVelocity (4 bytes at 19) ends at 23, the block size of kinds 2 and 3. kTorqueSlope (4
// bytes at 25) ends at 29, the block size of kind 4.
constexpr size_t kControlword = 0, kMode = 2, kTarget = 3, kProfileVelocity = 7, kAcceleration = 11,
                 kDeceleration = 15, kTargetVelocity = 19, kTargetTorque = 23, kTorqueSlope = 25;
}  // namespace out
namespace in {
// Byte offsets inside one axis's input block. kTorque (2 bytes at 17) ends at 19, so only the
// 19-byte blocks of kind 1 and kinds 3 and up carry it.
constexpr size_t kStatusword = 0, kError = 2, kModeDisplay = 4, kPosition = 5, kVelocity = 9,
                 kDigitalInputs = 13, kTorque = 17;
}  // namespace in

// Statusword bit 10 means target reached. Bits 12 and 13 change meaning with the mode: set-point
// acknowledge and speed zero in the profile modes, homing attained and homing error in homing, and
// bit 13 also marks a following error.
constexpr uint16_t kTargetReached = 0x0400, kBit12 = 0x1000, kBit13 = 0x2000;
// Keeps bits 0-3, 5 and 6, the bits that tell the device control state, so the voltage bit and the
// upper status bits don't disturb state comparisons.
constexpr uint16_t kStateMask = 0x006F;
// State values as seen through kStateMask. For example, kEnabled 0x27 has bits 0, 1, 2 and the
// quick-stop bit 5 set, and kQuickStopActive 0x07 is the same pattern with bit 5 clear.
constexpr uint16_t kSwitchOnDisabled = 0x40, kReady = 0x21, kSwitchedOn = 0x23, kEnabled = 0x27,
                   kQuickStopActive = 0x07, kFault = 0x08;

// One axis of a bench, located by multiplying its index by the block size of its kind. b is a
// reference, so the bench must outlive the DriveAxis. kind and axis default to the first axis of a
// kind-0 model.
struct DriveAxis {
  MotionBench& b;
  int kind = 0;
  size_t axis = 0;

  // Output block size per kind: 29 bytes for kind 4, 23 for kinds 2 and 3, and 19 for kinds 0 and
  // 1. For example, axis 2 of kind 3 has its controlword at byte 46.
  size_t outBlock() const { return kind == 4 ? 29 : kind >= 2 ? 23 : 19; }
  // Input block size per kind: 19 bytes for kinds 1, 3 and 4, and 17 for kinds 0 and 2.
  size_t inBlock() const { return kind == 1 || kind >= 3 ? 19 : 17; }
  void put(size_t field, int64_t value, size_t bytes) {
    b.put(outBlock() * axis + field, value, bytes);
  }
  int64_t get(size_t field, size_t bytes) const { return b.in(inBlock() * axis + field, bytes); }
  uint16_t status() const { return static_cast<uint16_t>(get(in::kStatusword, 2)); }
  uint16_t state() const { return status() & kStateMask; }
  int64_t position() const { return get(in::kPosition, 4); }
  int64_t velocity() const { return get(in::kVelocity, 4); }

  // Writes the controlword and then runs the cycles, so a statusword read right after shows the
  // drive's answer to it.
  void control(uint16_t controlword, int cycles = 1) {
    put(out::kControlword, controlword, 2);
    b.cycle(cycles);
  }
  // The mode is written first. Shutdown (0x06), switch on (0x07) and enable operation (0x0F) each
  // get one cycle, which walks the axis from switch on disabled to operation enabled.
  void enable(int8_t mode) {
    put(out::kMode, mode, 1);
    for (const uint16_t cw : {0x06, 0x07, 0x0F}) control(cw);
  }
  // Acceleration and deceleration get the same ramp. Nothing moves until a controlword with a
  // rising bit 4 arrives.
  void profile(int32_t target, uint32_t velocity, uint32_t ramp = 200000) {
    put(out::kTarget, target, 4);
    put(out::kProfileVelocity, velocity, 4);
    put(out::kAcceleration, ramp, 4);
    put(out::kDeceleration, ramp, 4);
  }
  // Cycles until the statusword has all of `bits`; the cycles taken, or -1.
  int untilStatus(uint16_t bits, int limit = 20000) {
    return b.until([&] { return (status() & bits) == bits; }, limit);
  }
};

// One row of a state-machine walk: the controlword to send and the masked state expected after one
// cycle.
struct Step {
  const char* what;
  uint16_t controlword;  // 0xFFFF: inject a fault instead
  uint16_t state;
};

TEST(Cia402Drive, StatuswordFollowsTheControlword) {
  struct Sequence {
    int16_t quickStopOption;
    std::vector<Step> steps;
  };
  // Two walks, one for each quick-stop option code written to 0x605A. With option 2 a quick stop
  // ends in switch on disabled. With option 6 it stays in quick stop active, and 0x0F enables the
  // axis again from there. The second walk also injects a fault, which only a fault reset (bit 7)
  // leaves.
  const Sequence sequences[] = {
      {2,
       {{"power-up", 0x00, kSwitchOnDisabled},
        {"shutdown", 0x06, kReady},
        {"switch on", 0x07, kSwitchedOn},
        {"enable", 0x0F, kEnabled},
        {"disable operation", 0x07, kSwitchedOn},
        {"enable", 0x0F, kEnabled},
        {"shutdown", 0x06, kReady},
        {"switch on + enable", 0x0F, kEnabled},
        {"quick stop: option 2 ends disabled", 0x02, kSwitchOnDisabled},
        {"enable from disabled does nothing", 0x0F, kSwitchOnDisabled},
        {"shutdown", 0x06, kReady},
        {"enable", 0x0F, kEnabled},
        {"disable voltage", 0x00, kSwitchOnDisabled}}},
      {6,
       {{"shutdown", 0x06, kReady},
        {"enable", 0x0F, kEnabled},
        {"quick stop: option 6 stays", 0x02, kQuickStopActive},
        {"enable again", 0x0F, kEnabled},
        {"fault", 0xFFFF, kFault},
        {"controlword without reset", 0x0F, kFault},
        {"fault reset", 0x80, kSwitchOnDisabled},
        {"shutdown", 0x06, kReady}}},
  };
  for (const Sequence& s : sequences) {
    MotionBench b("cia402-k0-a1");
    // The option code goes as two little-endian bytes with a zero high byte. It is written before
    // entering OP and must be accepted with no abort.
    ASSERT_EQ(b.download(0x605A, 0, {static_cast<uint8_t>(s.quickStopOption), 0}).abort, 0u);
    b.startOp();
    DriveAxis axis{b};
    for (const Step& step : s.steps) {
      SCOPED_TRACE(std::string("option ") + std::to_string(s.quickStopOption) + ": " + step.what);
      // The 0xFFFF marker injects a fault through the control command. One cycle then carries the
      // error code into the inputs.
      if (step.controlword == 0xFFFF) {
        ASSERT_EQ(b.command("axis-fault", "0 fault 0x1234").substr(0, 2), "ok");
        b.cycle();
        EXPECT_EQ(axis.get(in::kError, 2), 0x1234);
      } else {
        axis.control(step.controlword);
      }
      EXPECT_EQ(axis.state(), step.state);
      // The remote bit (bit 9) is expected in every state, fault and disabled included.
      EXPECT_NE(axis.status() & 0x0200, 0) << "remote";
    }
    // For option 2 no fault ever happened. For option 6 the fault reset must have cleared 0x1234.
    EXPECT_EQ(axis.get(in::kError, 2), 0) << "the fault reset clears the error code";
  }
}

TEST(Cia402Drive, SetPointHandshakeOfProfilePosition) {
  MotionBench b("cia402-k0-a1");
  b.startOp();
  DriveAxis axis{b};
  // Mode 1 is profile position, and the mode display must echo it.
  axis.enable(1);
  EXPECT_EQ(axis.get(in::kModeDisplay, 1), 1);
  EXPECT_NE(axis.status() & kTargetReached, 0) << "standing: target reached";
  axis.profile(10000, 20000);
  // 0x1F is 0x0F plus bit 4 (new set point). After one cycle the acknowledge is on and target
  // reached is off because the move has begun.
  axis.control(0x1F);
  EXPECT_EQ(axis.status() & (kBit12 | kTargetReached), kBit12) << "acknowledged, on its way";
  // The target object now holds -50000, but bit 4 stays high for 5 cycles with no new rising edge.
  // The final position of 10000 shows the value was never latched.
  axis.profile(-50000, 20000);
  axis.control(0x1F, 5);
  EXPECT_NE(axis.status() & kBit12, 0) << "a held bit 4 takes nothing new";
  // Dropping bit 4 clears the acknowledge because no set point is waiting in the buffer.
  axis.control(0x0F);
  EXPECT_EQ(axis.status() & kBit12, 0) << "bit 4 away, buffer free: acknowledge away";
  ASSERT_GT(axis.untilStatus(kTargetReached), 0);
  EXPECT_EQ(axis.position(), 10000);
  EXPECT_EQ(axis.velocity(), 0);
  axis.profile(2500, 20000);
  // Bit 6 makes the target relative: 2500 is added to the reached 10000, giving 12500. The
  // previous controlword was 0x0F, so bit 4 rises here.
  axis.control(0x5F);  // relative
  axis.control(0x0F);
  ASSERT_GT(axis.untilStatus(kTargetReached), 0);
  EXPECT_EQ(axis.position(), 12500);
}

// A second set point given while the first is still running, with the end position and the path
// expected.
struct SetPointCase {
  const char* name;
  int32_t second;
  uint16_t secondControlword;  // with bit 4; bit 5 immediately, bit 9 change of set point
  int32_t end;
  bool stopsBetween;  // the axis comes to rest at the first target on its way
  bool reachesFirst;
};

TEST(Cia402Drive, SecondSetPointReplacesWaitsOrBlends) {
  // With 0x3F (bit 5) the first target, 40000, is dropped at once and the axis brakes to 20000
  // without passing it. With 0x1F the axis rests at 10000 before going on. With bit 9 it runs
  // through 10000 without stopping.
  const SetPointCase cases[] = {
      {"change set immediately", 20000, 0x3F, 20000, false, false},
      {"buffered: one after the other", 20000, 0x1F, 20000, true, true},
      {"change of set point: passes the first", 20000, 0x21F, 20000, false, true},
  };
  for (const SetPointCase& c : cases) {
    SCOPED_TRACE(c.name);
    MotionBench b("cia402-k0-a1");
    b.startOp();
    DriveAxis axis{b};
    axis.enable(1);
    // A first target of 10000 lies before the second. A first target of 40000 lies beyond it, so
    // only an immediate change keeps the axis from passing 20000.
    axis.profile(c.reachesFirst ? 10000 : 40000, 40000);
    axis.control(0x1F);
    // Bit 4 has to fall before it can rise again for the second set point. The 100 cycles let the
    // first move get under way.
    axis.control(0x0F, 100);
    axis.profile(c.second, 40000);
    axis.control(c.secondControlword);
    EXPECT_NE(axis.status() & kBit12, 0);
    // Bit 4 is dropped without a cycle. The cycles of until() then carry it to the drive.
    axis.put(out::kControlword, 0x0F, 2);
    bool stopped = false;
    int64_t furthest = 0;
    const int cycles = b.until([&] {
      furthest = std::max(furthest, axis.position());
      // Latches any standstill away from the end position, which is the pause at the first target
      // that only the buffered case has.
      stopped = stopped || (axis.velocity() == 0 && axis.position() != c.end);
      // Done when the target is reached and the acknowledge is clear, meaning no set point is left
      // pending.
      return (axis.status() & (kTargetReached | kBit12)) == kTargetReached;
    });
    ASSERT_GT(cycles, 0);
    EXPECT_EQ(axis.position(), c.end);
    EXPECT_EQ(stopped, c.stopsBetween);
    // All moves run forward from 0, so the largest position seen is the overshoot check.
    EXPECT_LE(furthest, c.end) << "never beyond the last target";
  }
}

TEST(Cia402Drive, HaltEndsThePositioningAndTheAxisStaysWhereItStopped) {
  MotionBench b("cia402-k0-a1");
  b.startOp();
  DriveAxis axis{b};
  axis.enable(1);
  axis.profile(100000, 40000, 400000);
  axis.control(0x1F);
  axis.control(0x0F, 200);
  // 0x10F sets halt (bit 8) with bit 4 low. Bit 10 stays clear while the axis brakes and comes on
  // at standstill.
  axis.control(0x10F);
  EXPECT_EQ(axis.status() & kTargetReached, 0) << "braking";
  ASSERT_GT(axis.untilStatus(kTargetReached), 0);
  const int64_t stopped = axis.position();
  EXPECT_LT(stopped, 100000);
  // Clearing halt does not resume the interrupted move: the axis holds its stopped position for 50
  // cycles.
  axis.control(0x0F, 50);
  EXPECT_EQ(axis.position(), stopped);
  EXPECT_NE(axis.status() & kTargetReached, 0);
}

TEST(Cia402Drive, ProfileVelocityRunsAndHalts) {
  MotionBench b("cia402-k2-a1");
  b.startOp();
  DriveAxis axis{b, 2};
  // Zeroes target and profile velocity and sets the acceleration and deceleration ramps to 100000.
  // The target velocity is written before enabling, so the ramp starts as soon as the axis is
  // enabled.
  axis.profile(0, 0, 100000);
  axis.put(out::kTargetVelocity, -30000, 4);
  axis.enable(3);
  EXPECT_EQ(axis.get(in::kModeDisplay, 1), 3);
  // In profile velocity mode, target reached means the actual velocity has reached the target
  // velocity.
  ASSERT_GT(axis.untilStatus(kTargetReached), 0);
  EXPECT_EQ(axis.velocity(), -30000);
  axis.control(0x10F);
  // Under halt, bits 10 and 12 together mean the speed has reached 0.
  ASSERT_GT(axis.untilStatus(kTargetReached | kBit12), 0) << "halted: speed 0";
  EXPECT_EQ(axis.velocity(), 0);

  MotionBench positionOnly("cia402-k1-a1");
  positionOnly.startOp();
  DriveAxis k1{positionOnly, 1};
  // Kind 1 does not take mode 3, so the mode display stays 0.
  k1.enable(3);
  EXPECT_EQ(k1.get(in::kModeDisplay, 1), 0) << "kind 1 has no profile velocity";
}

TEST(Cia402Drive, ProfileTorqueDrivesTheLoad) {
  MotionBench b("cia402-k4-a1");
  b.startOp();
  DriveAxis axis{b, 4};
  axis.put(out::kTargetTorque, 200, 2);
  axis.put(out::kTorqueSlope, 1000, 4);
  // Mode 4 is profile torque. The slope is written before enabling.
  axis.enable(4);
  // Rising to 200 per mille at 1000 per mille per second takes 0.2 s, which the bounds expect to
  // be about 200 cycles.
  const int cycles = axis.untilStatus(kTargetReached);
  EXPECT_GE(cycles, 195);
  EXPECT_LE(cycles, 210) << "200 per mille at 1000 per mille per second";
  EXPECT_EQ(axis.get(in::kTorque, 2), 200);
  b.cycle(1000);
  // After 1000 more cycles the velocity settles within 10 of 10000, where the torque balances the
  // load's friction.
  EXPECT_NEAR(static_cast<double>(axis.velocity()), 10000, 10) << "torque against the friction";
  // Halt ramps the torque back to 0, and the load stops within the 1000 cycles.
  axis.control(0x10F, 1000);
  EXPECT_EQ(axis.get(in::kTorque, 2), 0);
  EXPECT_EQ(axis.velocity(), 0);
}

// One homing run: the method, the optional switches, the home offset, and the statusword bits and
// position range expected at the end.
struct HomingCase {
  const char* name;
  int8_t method;
  const char* switches;  // axis-set keys, or ""
  int32_t offset;
  uint16_t bits;  // statusword bits 10, 12, 13 at the end
  int64_t low;    // position actual value at the end
  int64_t high;
};

TEST(Cia402Drive, HomingMethods) {
  // Attained is bits 10 and 12, error is bits 10 and 13. The ranges allow for the few counts the
  // axis runs past a switch edge.
  const uint16_t kAttained = kTargetReached | kBit12, kError = kTargetReached | kBit13;
  const HomingCase cases[] = {
      {"35: here", 35, "", 1234, kAttained, 1234, 1234},
      {"37: here", 37, "", -7, kAttained, -7, -7},
      // Creeping off at 1000 counts/s, braking at 100000 counts/s²: 5 counts past the edge.
      {"17: negative limit switch", 17, "neg-limit=-5000", 500, kAttained, 500, 506},
      {"18: positive limit switch", 18, "pos-limit=3000", 0, kAttained, -6, 0},
      {"17: starting on the switch", 17, "neg-limit=100", 0, kAttained, 0, 6},
      {"17: the opposite switch", 17, "neg-limit=-5000 pos-limit=-100", 0, kError, -100000, 100000},
      {"method 1 is not supported", 1, "", 0, kError, 0, 0},
  };
  for (const HomingCase& c : cases) {
    SCOPED_TRACE(c.name);
    MotionBench b("cia402-k0-a1");
    // The homing method is one byte. The home offset goes as four little-endian bytes, so -7 is
    // sent as F9 FF FF FF.
    ASSERT_EQ(b.download(0x6098, 0, {static_cast<uint8_t>(c.method)}).abort, 0u);
    ASSERT_EQ(
        b.download(0x607C, 0,
                   {static_cast<uint8_t>(c.offset), static_cast<uint8_t>(c.offset >> 8),
                    static_cast<uint8_t>(c.offset >> 16), static_cast<uint8_t>(c.offset >> 24)})
            .abort,
        0u);
    b.startOp();
    DriveAxis axis{b};
    // An empty string skips the axis-set command, because only its first character is tested.
    if (*c.switches) {
      ASSERT_EQ(b.command("axis-set", std::string("0 ") + c.switches).substr(0, 2), "ok");
    }
    axis.enable(6);
    // Before bit 4 rises, only target reached is set.
    EXPECT_EQ(axis.status() & (kTargetReached | kBit12 | kBit13), kTargetReached) << "not started";
    axis.control(0x1F);
    // Waits for attained or error together with standstill, so the position checks see where the
    // axis finally rests and not a point while braking.
    ASSERT_GT(
        b.until([&] { return (axis.status() & (kBit12 | kBit13)) != 0 && axis.velocity() == 0; }),
        0);
    EXPECT_EQ(axis.status() & (kTargetReached | kBit12 | kBit13), c.bits);
    EXPECT_GE(axis.position(), c.low);
    EXPECT_LE(axis.position(), c.high);
  }
}

TEST(Cia402Drive, FaultsDuringAMoveBrakeThenHoldTheErrorUntilReset) {
  struct Case {
    const char* command;
    uint16_t code;
    bool bit13;
  };
  // A plain fault with code 0x7500, and a following error with code 0x8611 that also raises bit
  // 13.
  for (const Case& c : {Case{"0 fault 0x7500", 0x7500, false}, Case{"0 following", 0x8611, true}}) {
    SCOPED_TRACE(c.command);
    MotionBench b("cia402-k0-a1");
    b.startOp();
    DriveAxis axis{b};
    axis.enable(1);
    axis.profile(1000000, 50000);
    axis.control(0x1F);
    // 400 cycles must be enough to reach the full 50000 with the default ramp, so the fault hits a
    // moving axis.
    axis.control(0x0F, 400);
    ASSERT_EQ(axis.velocity(), 50000);
    ASSERT_EQ(b.command("axis-fault", c.command).substr(0, 2), "ok");
    b.cycle();
    // Fault bit 3 comes on at once while the fault reaction still brakes the axis. The masked
    // state becomes kFault only after standstill, within 200 cycles.
    EXPECT_NE(axis.status() & 0x0008, 0) << "fault bit from the reaction on";
    EXPECT_GT(axis.velocity(), 0) << "braking on the quick stop ramp, not dead";
    ASSERT_GT(b.until([&] { return axis.state() == kFault; }, 200), 0);
    EXPECT_EQ(axis.velocity(), 0);
    EXPECT_EQ(axis.get(in::kError, 2) & 0xFFFF, c.code);
    EXPECT_EQ((axis.status() & kBit13) != 0, c.bit13);
    // 0x8F is a fault reset with the enable bits still set. It leads only to switch on disabled,
    // not to operation enabled, and it clears bit 13.
    axis.control(0x8F);
    EXPECT_EQ(axis.state(), kSwitchOnDisabled);
    EXPECT_EQ(axis.status() & kBit13, 0);
  }
}

TEST(Cia402Drive, WarningLimitSwitchesAndLeavingOp) {
  MotionBench b("cia402-k0-a1");
  b.startOp();
  DriveAxis axis{b};
  axis.enable(1);
  // warning=on raises bit 7. The home cam spans 100 counts around 0, so an axis at 0 reads digital
  // input 0x4. The command's reply is not checked here.
  b.command("axis-set", "0 warning=on pos-limit=3000 home=0 home-width=100");
  b.cycle();
  EXPECT_NE(axis.status() & 0x0080, 0);
  EXPECT_EQ(axis.get(in::kDigitalInputs, 4), 0x4) << "on the home cam";
  axis.profile(10000, 20000);
  axis.control(0x1F);
  axis.control(0x0F);
  ASSERT_GT(axis.untilStatus(kTargetReached), 0);
  // The move toward 10000 ends between 3000 and 3020 at the positive limit switch. There the input
  // reads 0x2 and bit 11 reports the internal limit.
  EXPECT_GE(axis.position(), 3000) << "stopped at the positive limit switch";
  EXPECT_LE(axis.position(), 3020);
  EXPECT_EQ(axis.get(in::kDigitalInputs, 4), 0x2);
  EXPECT_NE(axis.status() & 0x0800, 0) << "internal limit active";
  ASSERT_EQ(b.requestState(ecat::al::kSafeOp), ecat::al::kSafeOp);
  // No cycle runs after the state change, so the inputs are read explicitly.
  b.inputs = b.readInputs();
  EXPECT_EQ(axis.state(), kSwitchOnDisabled) << "no valid outputs, no power";
}

// The control channel may set an input object; it holds until the drive's own value changes.
TEST(Cia402Drive, InputSetOverTheControlChannelHoldsUntilTheDriveChangesIt) {
  MotionBench b("cia402-k0-a1");
  b.startOp();
  DriveAxis axis{b};
  // The four bytes go in little-endian order, as the comparison with the cast 32-bit value shows.
  ASSERT_EQ(b.control.execute("od-write 2 0x6064 0 efbeadde").substr(0, 2), "ok");
  b.cycle(3);
  EXPECT_EQ(axis.position(), static_cast<int32_t>(0xDEADBEEF));
  axis.enable(1);
  axis.profile(100, 10000);
  axis.control(0x1F);
  // The drive's own position overwrites the forced value, and the move ends on the target 100.
  ASSERT_GT(axis.untilStatus(kTargetReached), 0);
  EXPECT_EQ(axis.position(), 100);
}

TEST(Cia402Drive, PowerCycleStartsDisabledAtPositionZero) {
  MotionBench b("cia402-k0-a1");
  b.startOp();
  DriveAxis axis{b};
  axis.enable(1);
  axis.profile(700, 10000);
  axis.control(0x1F);
  ASSERT_GT(axis.untilStatus(kTargetReached), 0);
  ASSERT_EQ(b.command("axis-fault", "0 fault").substr(0, 2), "ok");
  // The power cycle resets position, state and error, but the travel counter keeps the 700 counts
  // of the earlier move.
  ASSERT_EQ(b.command("power-cycle").substr(0, 2), "ok");
  // 99 is exactly the length of the expected text. The statusword 0x0640 is switch on disabled
  // plus bits 9 and 10.
  EXPECT_EQ(
      b.command("axis", "0").substr(0, 99),
      "ok pos=0 vel=0 torque=0 travel=700.0 state=switch-on-disabled mode=0 statusword=0x0640 "
      "error=0x0000");
}

// The last axis of every kind and axis count moves on its own block.
TEST(Cia402Drive, EveryKindAndAxisCountMovesTheRightBlock) {
  struct Model {
    std::string name;
    int kind;
    size_t axes;
  };
  // Two named kind-2 models with 2 and 4 axes, plus a generated name for each of kinds 0-4 with
  // 1-4 axes: 22 models in all.
  std::vector<Model> models = {{"RI-7207", 2, 2}, {"QM-7208", 2, 4}};
  for (int kind = 0; kind <= 4; ++kind) {
    for (size_t axes = 1; axes <= 4; ++axes) {
      models.push_back(
          {"cia402-k" + std::to_string(kind) + "-a" + std::to_string(axes), kind, axes});
    }
  }
  for (const Model& m : models) {
    SCOPED_TRACE(m.name);
    MotionBench b(m.name);
    b.startOp();
    DriveAxis last{b, m.kind, m.axes - 1};
    // The input image must be exactly one block per axis, which checks inBlock() against each
    // model.
    ASSERT_EQ(b.inputs.size(), last.inBlock() * m.axes);
    last.enable(1);
    last.profile(-4321, 100000, 1000000);
    last.control(0x1F);
    last.control(0x0F);
    // The profile is fast enough that 500 cycles reach -4321.
    ASSERT_GT(last.untilStatus(kTargetReached, 500), 0);
    for (size_t a = 0; a < m.axes; ++a) {
      DriveAxis axis{b, m.kind, a};
      // Only the last axis moves. Every other axis stays at 0 and disabled, so no block overlaps
      // its neighbour.
      EXPECT_EQ(axis.position(), a + 1 == m.axes ? -4321 : 0) << a;
      EXPECT_EQ(axis.state(), a + 1 == m.axes ? kEnabled : kSwitchOnDisabled) << a;
    }
  }
}

TEST(StepperDrive, MicroStepTakesWholeStepMultiplesOfTwo) {
  struct Case {
    const char* model;
    uint8_t subIndex;
    uint32_t steps;
    uint32_t abort;
  };
  // Values go as two little-endian bytes, so 102400 & 0xFFFF arrives as 36864. RI-7207 has no
  // sub-index 3.
  for (const Case& c :
       {Case{"QM-7205", 4, 51200, 0}, Case{"QM-7208", 1, 200, 0}, Case{"RI-7207", 2, 6400, 0},
        Case{"RI-7207", 2, 6000, 0x06090030}, Case{"QM-7205", 1, 102400 & 0xFFFF, 0x06090030},
        Case{"RI-7207", 3, 3200, 0x06090011}}) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.subIndex) + " " +
                 std::to_string(c.steps));
    MotionBench b(c.model);
    const Bytes value = {static_cast<uint8_t>(c.steps), static_cast<uint8_t>(c.steps >> 8)};
    EXPECT_EQ(b.download(0x3006, c.subIndex, value).abort, c.abort);
    if (c.abort == 0) {
      // Accepted values must read back unchanged.
      EXPECT_EQ(b.upload(0x3006, c.subIndex).data, value);
    }
  }
  MotionBench b("RI-7207");
  EXPECT_EQ(b.upload(0x3006, 0).data, (Bytes{2}));
  // Sub-index 1 reads 0x0C80, which is 3200 in little-endian order.
  EXPECT_EQ(b.upload(0x3006, 1).data, (Bytes{0x80, 0x0C})) << "3200 steps: micro-step 4";
}

}  // namespace
}  // namespace orvx::sim::test
