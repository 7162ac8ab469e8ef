// The motion modules on the wire: moves driven by the output block end where they should, with
// the busy bit and the start handshake a master relies on; counter loads are acknowledged;
// servo, alarm and emergency stop gate the motion; switch edges latch the position counter;
// settings are range-checked; the load default runs its PRE-OP/OP round trip and fails at each
// step on request.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/sim/motion_bench.h"

namespace orvx::sim::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The per-axis blocks as the library places them: outputs every 30 bytes, inputs every 36.
namespace out {
// Axis n's output fields start at 30 × n. kHoming at 28 is the last field and takes one byte, so
// on axis 2 the target sits at 60 + 14 = 74.
constexpr size_t kBlock = 30;
constexpr size_t kCounter = 0, kEncoderValue = 2, kPositionValue = 6, kServo = 10, kMotion = 12,
                 kTarget = 14, kVelocity = 18, kCommand = 22, kAcceleration = 24,
                 kDeceleration = 26, kHoming = 28;
}  // namespace out
namespace in {
// Axis n's input fields start at 36 × n. The 4-byte latched counter at 32 fills the block to its
// end.
constexpr size_t kBlock = 36;
constexpr size_t kCounterStatus = 0, kEncoder = 2, kStatusA = 6, kStatusB = 7, kMotionStatus = 16,
                 kPosition = 18, kVelocity = 22, kHomingStatus = 26, kLatched = 32;
}  // namespace in

// Bit numbers within the motion status byte at in::kMotionStatus.
constexpr int kBusy = 0, kInPosition = 1, kHomeInput = 2, kAlarm = 3, kLimitStop = 5;

// One axis of the module under test.
struct Axis {
  // A view on the bench: put and bit write the bench's shared output image, and get and status
  // read its input image, so any number of Axis values on one bench see the same data.
  MotionBench& b;
  size_t axis = 0;

  // The offset is block × axis + field, written low byte first.
  void put(size_t field, int64_t value, size_t bytes) {
    b.put(out::kBlock * axis + field, value, bytes);
  }
  void bit(size_t field, int n, bool on) { b.setBit(out::kBlock * axis + field, n, on); }
  // Reads signed, so a 4-byte position of -7777 comes back negative.
  int64_t get(size_t field, size_t bytes) const { return b.in(in::kBlock * axis + field, bytes); }
  bool status(size_t field, int n) const { return b.inBit(in::kBlock * axis + field, n); }
  bool busy() const { return status(in::kMotionStatus, kBusy); }
  int64_t position() const { return get(in::kPosition, 4); }

  // The extra exchange lets the module see the servo bit before any start is set.
  void servoOn() {
    bit(out::kServo, 0, true);
    b.cycle();
  }
  // The move fields; ramps in units of 128 counts/s².
  void move(uint16_t command, int32_t target, int32_t velocity, uint16_t ramp = 2000) {
    put(out::kCommand, command, 2);
    put(out::kTarget, target, 4);
    put(out::kVelocity, velocity, 4);
    put(out::kAcceleration, ramp, 2);
    put(out::kDeceleration, ramp, 2);
  }
  // The start handshake as a master runs it: start set, busy seen, start held until busy has
  // gone. The cycles the move took, or -1.
  int run(int limit = 20000) {
    // If busy does not show within 5 cycles, as with the servo off, the result is -1 with no wait
    // for an end. The returned count covers only the wait for busy to drop. Clearing start and
    // exchanging once leaves the bit low, so the next run makes a fresh rising edge.
    bit(out::kMotion, 0, true);
    const bool started = b.until([&] { return busy(); }, 5) > 0;
    const int cycles = started ? b.until([&] { return !busy(); }, limit) : -1;
    bit(out::kMotion, 0, false);
    b.cycle();
    return cycles;
  }
};

// A step applied to axis 0 just before the exchange whose index is atCycle. An unset target or
// velocity keeps the value already in the image.
struct Change {
  int atCycle;
  uint16_t command;
  std::optional<int32_t> target;
  std::optional<int32_t> velocity;
  uint8_t motion;  // the motion control byte from then on
};

// One move from a standing axis, with the bounds that must hold once busy has been seen and has
// gone.
struct MoveCase {
  const char* name;
  uint16_t command;
  int32_t target;
  int32_t velocity;
  std::vector<Change> changes;
  std::optional<double> positiveLimit;
  int32_t endLow;  // where the axis must end up
  int32_t endHigh;
  int withinCycles;  // the move must end this early
  bool inPosition;
};

TEST(MotionModule, MovesEndWhereTheBlockSends) {
  // Command codes as the output block takes them.
  const uint16_t kAbs = 1, kRel = 2, kChangeAbs = 0x1001;
  // A target so far off that only the case's change at cycle 200 ends the move.
  const int32_t kFar = 0x3FFFFFFF;
  // Relative: the counter is loaded with 5000, so -3000 ends at 2000. Those 3000 counts are fewer
  // than the 6250 two full ramps to 40000 need, so speed peaks near 27700 counts/s and the move
  // takes about 0.22 s. New speed: 50000 counts at 10000 counts/s would take 5 s; after the change
  // it takes about 1.2 s. Limit: at 40000 counts/s one 1 ms cycle covers 40 counts, the overshoot
  // the 15040 bound allows.
  const MoveCase cases[] = {
      // 40000 counts/s, 256000 counts/s²: 0.5 s at speed plus 0.16 s of ramps.
      {"absolute", kAbs, 20000, 40000, {}, {}, 20000, 20000, 700, true},
      {"relative", kRel, -3000, 40000, {}, {}, 2000, 2000, 300, true},
      {"new target during the move",
       kAbs,
       100000,
       40000,
       {{100, kChangeAbs, 30000, {}, 0x01}},
       {},
       30000,
       30000,
       1000,
       true},
      {"new speed during the move",
       kAbs,
       50000,
       10000,
       {{50, kChangeAbs, {}, 50000, 0x01}},
       {},
       50000,
       50000,
       1300,
       true},
      // At 0.2 s: 781 counts of ramp and 0.122 s at 20000 counts/s; braking takes 781 more.
      {"start taken away: braking",
       kChangeAbs,
       kFar,
       20000,
       {{200, kChangeAbs, {}, {}, 0x00}},
       {},
       3900,
       4100,
       300,
       false},
      {"stop bit: stops dead",
       kChangeAbs,
       kFar,
       20000,
       {{200, kChangeAbs, {}, {}, 0x03}},
       {},
       3150,
       3300,
       202,
       false},
      {"limit switch stop", kAbs, 40000, 40000, {}, 15000.0, 15000, 15040, 500, false},
  };
  // Each case gets its own bench, so settings and positions do not carry over between cases.
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    MotionBench b("QM-7203S");
    b.startOp();
    Axis axis{b};
    // Only the limit case sets a switch: axis 0's positive limit at 15000 counts.
    if (c.positiveLimit) {
      b.command("axis-set", "0 pos-limit=" + std::to_string(*c.positiveLimit));
    }
    axis.servoOn();
    // Counter bit 2 loads 5000 into the position counter for one exchange, then the request is
    // dropped.
    if (c.command == kRel) {  // relative to a loaded position counter
      axis.put(out::kPositionValue, 5000, 4);
      axis.bit(out::kCounter, 2, true);
      b.cycle();
      axis.bit(out::kCounter, 2, false);
    }
    axis.move(c.command, c.target, c.velocity);
    axis.bit(out::kMotion, 0, true);
    int cycle = 0;
    bool seenBusy = false;
    // The loop ends once busy has been seen and has gone. cycle then equals the number of
    // exchanges made, the last one included.
    for (; cycle < 20000 && !(seenBusy && !axis.busy()); ++cycle) {
      for (const Change& change : c.changes) {
        if (change.atCycle != cycle) continue;
        axis.put(out::kCommand, change.command, 2);
        if (change.target) axis.put(out::kTarget, *change.target, 4);
        if (change.velocity) axis.put(out::kVelocity, *change.velocity, 4);
        // Overwrites axis 0's whole motion control byte. 0x01 keeps start set, 0x00 takes it away,
        // and 0x03 adds bit 1, the bit the case names call the stop bit.
        b.outputs.at(out::kMotion) = change.motion;
      }
      b.cycle();
      // Busy must show on the very exchange that carries the rising start bit, not one cycle
      // later.
      if (cycle == 0) {
        EXPECT_TRUE(axis.busy()) << "busy from the first exchange after the start";
      }
      seenBusy = seenBusy || axis.busy();
    }
    EXPECT_LE(cycle, c.withinCycles);
    EXPECT_GE(axis.position(), c.endLow);
    EXPECT_LE(axis.position(), c.endHigh);
    // Every case ends standing, the braked and stopped ones too.
    EXPECT_EQ(axis.get(in::kVelocity, 4), 0);
    EXPECT_EQ(axis.status(in::kMotionStatus, kInPosition), c.inPosition);
    // The limit-stop status bit and bit 4 of status byte B are set in the limit case and in no
    // other.
    EXPECT_EQ(axis.status(in::kMotionStatus, kLimitStop), c.positiveLimit.has_value());
    EXPECT_EQ(axis.status(in::kStatusB, 4), c.positiveLimit.has_value());
    // Ten more exchanges, with the motion byte as last written, must not move the axis.
    b.cycle(10);
    EXPECT_GE(axis.position(), c.endLow) << "it stays";
    EXPECT_LE(axis.position(), c.endHigh);
  }
}

TEST(MotionModule, OnlyARisingStartBitStartsAMove) {
  MotionBench b("QM-7203S");
  b.startOp();
  Axis axis{b};
  axis.servoOn();
  axis.move(1, 1000, 20000);
  // Start stays set after this move ends; the next move's fields are then written under it.
  axis.bit(out::kMotion, 0, true);
  ASSERT_GT(b.until([&] { return axis.busy(); }, 5), 0);
  ASSERT_GT(b.until([&] { return !axis.busy(); }), 0);
  EXPECT_EQ(axis.position(), 1000);
  // Command 2 moves relative to the counter: 1000 + 500 ends at 1500 below.
  axis.move(2, 500, 20000);
  b.cycle(20);
  EXPECT_FALSE(axis.busy()) << "a start bit still set from the last move starts nothing";
  EXPECT_EQ(axis.position(), 1000);
  // Dropping start for one exchange re-arms the edge that run then makes.
  axis.bit(out::kMotion, 0, false);
  b.cycle();
  EXPECT_GT(axis.run(), 0);
  EXPECT_EQ(axis.position(), 1500);
}

TEST(MotionModule, CounterLoadsAreAcknowledgedAndWaitForAStandingAxis) {
  MotionBench b("QM-7203S");
  b.startOp();
  Axis axis{b};
  // The encoder counter is to advance 2.5 counts per position count.
  b.command("axis-set", "0 enc-ratio=2.5");
  axis.servoOn();
  axis.put(out::kEncoderValue, -1234, 4);
  // Counter bit 1 requests the encoder load. Status bit 2 acknowledges it while the request stays
  // set and clears once the request is dropped.
  axis.bit(out::kCounter, 1, true);
  b.cycle();
  EXPECT_TRUE(axis.status(in::kCounterStatus, 2));
  EXPECT_EQ(axis.get(in::kEncoder, 4), -1234);
  axis.bit(out::kCounter, 1, false);
  b.cycle();
  EXPECT_FALSE(axis.status(in::kCounterStatus, 2));

  axis.move(1, 4000, 20000);
  axis.bit(out::kMotion, 0, true);
  b.cycle(10);
  ASSERT_TRUE(axis.busy());
  // A position load requested mid-move. Status bit 1 acknowledges it only once the axis stands,
  // and the position then reads the loaded 100 rather than the 4000 reached.
  axis.put(out::kPositionValue, 100, 4);
  axis.bit(out::kCounter, 2, true);
  b.cycle();
  EXPECT_FALSE(axis.status(in::kCounterStatus, 1)) << "not while it moves";
  ASSERT_GT(b.until([&] { return !axis.busy(); }), 0);
  EXPECT_TRUE(axis.status(in::kCounterStatus, 1));
  EXPECT_EQ(axis.position(), 100);
  // From the loaded -1234 the encoder ran on through 4000 position counts at 2.5: -1234 + 10000 =
  // 8766.
  EXPECT_EQ(axis.get(in::kEncoder, 4), -1234 + 4000 * 5 / 2) << "the encoder counts on";
}

TEST(MotionModule, ServoAlarmAndEmergencyStopGateTheMotion) {
  MotionBench b("QM-7203S");
  b.startOp();
  Axis axis{b};
  axis.move(1, 10000, 20000);
  // With the servo off, busy never shows within run's five-cycle wait.
  EXPECT_EQ(axis.run(20), -1) << "no servo, no move";
  axis.servoOn();
  // Bits 0 and 1 of status byte A both rise once the servo is on; bit 1 is the ready bit checked
  // below.
  EXPECT_EQ(b.inputs.at(in::kStatusA) & 0x03, 0x03);
  // run left start cleared, so setting it here is a rising edge.
  axis.bit(out::kMotion, 0, true);
  b.cycle(50);
  ASSERT_TRUE(axis.busy());
  // The alarm is raised from the control side, not through process data, and takes effect on the
  // next exchange.
  EXPECT_EQ(b.command("axis-set", "0 alarm=on").substr(0, 2), "ok");
  b.cycle();
  EXPECT_FALSE(axis.busy()) << "an alarm stops the axis";
  EXPECT_TRUE(axis.status(in::kMotionStatus, kAlarm));
  EXPECT_FALSE(axis.status(in::kStatusA, 1)) << "not ready while the alarm is up";
  const int64_t stopped = axis.position();
  b.cycle(10);
  EXPECT_EQ(axis.position(), stopped);
  axis.bit(out::kMotion, 0, false);
  // Bit 1 of the servo byte is the master's alarm reset. Start is dropped first.
  axis.bit(out::kServo, 1, true);
  b.cycle();
  EXPECT_FALSE(axis.status(in::kMotionStatus, kAlarm)) << "the master's alarm reset";
  EXPECT_TRUE(axis.status(in::kStatusA, 1));
  axis.bit(out::kServo, 1, false);
  b.command("axis-set", "0 emergency=on");
  b.cycle();
  // Bit 5 of status byte A shows the emergency stop.
  EXPECT_TRUE(axis.status(in::kStatusA, 5));
  EXPECT_EQ(axis.run(20), -1) << "no start under an emergency stop";
}

// One switch edge, selected by a homing control bit, and where the counter must latch at that
// edge.
struct LatchCase {
  const char* name;
  const char* field;  // axis-set keys
  uint8_t homingControl;
  int32_t target;
  int32_t latched;  // the position counter at the edge: edge + 1000 loaded at travel 0
};

// Home centred at 5000 with width 1000 spans travel 4500 to 5500. The on edge therefore latches
// 4500 + 1000 = 5500, and the off edge latches 6500.
TEST(MotionModule, SelectedSwitchEdgesLatchThePositionCounter) {
  const LatchCase cases[] = {
      {"negative limit", "neg-limit=-8000", 0x04, -9000, -7000},
      {"positive limit", "pos-limit=6000", 0x08, 7000, 7000},
      {"home switch on", "home=5000 home-width=1000", 0x01, 7000, 5500},
      {"home switch off", "home=5000 home-width=1000", 0x02, 7000, 6500},
  };
  for (const LatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    MotionBench b("QM-7203S");
    b.startOp();
    Axis axis{b};
    ASSERT_EQ(b.command("axis-set", std::string("0 ") + c.field).substr(0, 2), "ok");
    // Per the message, 0 in 0x8012:0x32 turns the limit stop off, so the axis runs past the switch
    // instead of stopping on it.
    ASSERT_EQ(b.download(0x8012, 0x32, {0}).abort, 0u) << "limit stop off: run through the limit";
    axis.servoOn();
    axis.put(out::kPositionValue, 1000, 4);
    axis.bit(out::kCounter, 2, true);
    // The counter load and the edge selection go out in the same exchange, so the latch counts
    // from the loaded 1000.
    axis.put(out::kHoming, c.homingControl, 1);
    b.cycle();
    // The target adds the 1000 loaded into the counter, so travel ends at c.target, beyond the
    // switch: travel to 7000 passes the positive limit at 6000.
    axis.move(1, c.target + 1000, 30000);
    EXPECT_GT(axis.run(), 0);
    // Homing status bit 0 reports that a latch was taken.
    EXPECT_TRUE(axis.status(in::kHomingStatus, 0));
    EXPECT_EQ(axis.get(in::kLatched, 4), c.latched);
    axis.put(out::kHoming, 0, 1);
    b.cycle();
    EXPECT_FALSE(axis.status(in::kHomingStatus, 0)) << "a new selection re-arms the latch";
  }
}

TEST(MotionModule, HomeStopBrakesOnTheHomeSwitch) {
  MotionBench b("QM-7203S");
  b.startOp();
  Axis axis{b};
  b.command("axis-set", "0 home=3000 home-width=200");
  // 1 in 0x8012:0x36 makes the axis stop on the home switch.
  ASSERT_EQ(b.download(0x8012, 0x36, {1}).abort, 0u);
  axis.servoOn();
  // A ramp of 8000 gives 1024000 counts/s². Braking from 10000 counts/s then covers about 49
  // counts, inside the switch's 2900 to 3100 span.
  axis.move(1, 20000, 10000, 8000);
  EXPECT_GT(axis.run(), 0);
  EXPECT_GE(axis.position(), 2900);
  EXPECT_LE(axis.position(), 3100);
  EXPECT_TRUE(axis.status(in::kMotionStatus, kHomeInput));
}

// No startOp here: the settings are written before the bench reaches OP.
TEST(MotionModule, SettingsOutOfRangeAreRefused) {
  MotionBench b("QM-7206S");
  struct Case {
    uint16_t index;
    uint8_t subIndex;
    Bytes value;
    uint32_t abort;
  };
  // Each pair is the largest value accepted and the next one up. {0xD0, 0x07} is 2000
  // little-endian and {0xD1, 0x07} is 2001. The value 2 in 0x8012:0x32 is refused as well.
  for (const Case& c :
       {Case{0x8310, 7, {8, 0}, 0}, Case{0x8310, 7, {9, 0}, 0x06090031},
        Case{0x8110, 0x12, {0xD0, 0x07}, 0}, Case{0x8110, 0x12, {0xD1, 0x07}, 0x06090031},
        Case{0x8012, 0x32, {2}, 0x06090031}}) {
    SCOPED_TRACE(std::to_string(c.index) + ":" + std::to_string(c.subIndex));
    EXPECT_EQ(b.download(c.index, c.subIndex, c.value).abort, c.abort);
  }
  // The refused 9 left the accepted 8 in place.
  EXPECT_EQ(b.upload(0x8310, 7).data, (Bytes{8, 0}));
}

TEST(MotionModule, FourAxesMoveOnTheirOwnBlocks) {
  MotionBench b("QM-7206S");
  b.startOp();
  // On this module axis 2's fields start at output byte 60 and input byte 72.
  Axis axis2{b, 2};
  axis2.servoOn();
  axis2.move(1, -7777, 30000);
  EXPECT_GT(axis2.run(), 0);
  for (size_t a = 0; a < 4; ++a) {
    EXPECT_EQ((Axis{b, a}.position()), a == 2 ? -7777 : 0) << a;
  }
  EXPECT_EQ(b.command("axis", "2").substr(0, 30), "ok pos=-7777 enc=-7777 vel=0 t");
  // What a counter following the motor would read: travel, which a counter load does not move.
  axis2.put(out::kPositionValue, 0, 4);
  axis2.bit(out::kCounter, 2, true);
  b.cycle();
  EXPECT_EQ(axis2.position(), 0);
  EXPECT_EQ(axisTravel(b.esc(), 2, b.segment.now()), -7777.0);
  // Axis index 4, and a slave without axes, both give no travel.
  EXPECT_EQ(axisTravel(b.esc(), 4, b.segment.now()), std::nullopt);
  EXPECT_EQ(axisTravel(b.segment.esc(0), 0, b.segment.now()), std::nullopt) << "a plain slave";
}

TEST(MotionModule, PowerCycleRestartsTheCountersWhereTheAxisStands) {
  MotionBench b("QM-7203S");
  b.startOp();
  Axis axis{b};
  axis.servoOn();
  b.command("axis-set", "0 enc-ratio=2");
  axis.move(1, 2500, 20000);
  ASSERT_GT(axis.run(), 0);
  b.command("axis-set", "0 alarm=on");
  // The power cycle comes after the move, with the alarm up and the servo on. The reply shows both
  // counters at 0, travel 2500 kept, the servo off and the alarm cleared.
  ASSERT_EQ(b.command("power-cycle").substr(0, 2), "ok");
  EXPECT_EQ(b.command("axis", "0"),
            "ok pos=0 enc=0 vel=0 travel=2500.0 state=idle servo=off ready=0 alarm=0 emergency=0 "
            "neg=0 pos=0 home=0");
}

TEST(MotionCommands, NameWhatIsWrong) {
  MotionBench b("QM-7203S");
  struct Case {
    const char* line;
    const char* reply;
  };
  for (const Case& c : {
           Case{"axis 1 0", "error slave 1 (plain) has no axes"},
           Case{"axis 2 1", "error bad axis '1' (0..0)"},
           Case{"axis 2", "error usage: axis SLAVE AXIS"},
           Case{"axis-set 2 0 neg-limit=abc", "error bad value 'abc' for neg-limit"},
           Case{"axis-set 2 0 warning=on", "error unknown key 'warning' for a motion module axis"},
           Case{"axis-set 2 0 alarm", "error expected KEY=VALUE, not 'alarm'"},
           Case{"axis-fault 2 0 fault", "error slave 2 (QM-7203S) is not a CiA 402 drive"},
           Case{"load-default-fault 2 later",
                "error usage: load-default-fault SLAVE preop|unlock|value|fail|count|op|off"},
       }) {
    // Each line runs through the control interpreter. As the replies show, slave 1 is plain and
    // slave 2 is the motion module.
    EXPECT_EQ(b.control.execute(c.line), c.reply) << c.line;
  }
}

}  // namespace
}  // namespace orvx::sim::test
