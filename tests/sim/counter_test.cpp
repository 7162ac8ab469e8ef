// The counter and encoder modules driven as a master drives them: outputs written and inputs
// read at the library's offsets through FMMU-mapped process data, the encoder and the model
// clock moved in between. Each case is a script of steps:
//
//   "out OFFSET WIDTH VALUE"   set an output field (width 1 or 4 bytes) and write the outputs
//   "in OFFSET WIDTH VALUE"    read the inputs; the field must hold VALUE (4 bytes: signed)
//   "wait MS"                  the model clock moves on
//   "sdo INDEX SUB WIDTH VALUE" an SDO download, as the master prepares a compare array
//   anything else              a control-channel line for the module ("enc-rate 0 1000")
// Numbers may be 0x-hex.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/modules/counter_device.h"
#include "tests/sim/module_bench.h"

namespace orvx::sim::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Wraps a ModuleBench whose segment reads this object's own clock, in nanoseconds, so only 'wait'
// moves model time. The constructor brings the bench to OP and sizes the output image. The clock
// lambda captures this, so the object must stay where it was built.
class CounterBench {
 public:
  explicit CounterBench(const std::string& model) : bench(model) {
    bench.segment.setClock([this] { return clock; });
    EXPECT_EQ(bench.startDefault(), ecat::al::kOp);
    outputs.resize(bench.segment.model(1).processDataBytes(2));
  }

  void run(const std::string& step) {
    SCOPED_TRACE(step);
    std::istringstream in(step);
    std::string verb;
    in >> verb;
    // Any other word is taken as a control-channel command. The verb and the rest of the line
    // after one space go to bench.command, and the reply must start with 'ok'.
    if (verb != "out" && verb != "in" && verb != "wait" && verb != "sdo") {
      EXPECT_EQ(bench.command(verb, step.substr(verb.size() + 1)).substr(0, 2), "ok");
      return;
    }
    std::vector<int64_t> n;  // the numbers after the verb (0x-hex allowed)
    // stoll with base 0 accepts decimal, 0x-hex and a leading minus.
    for (std::string word; in >> word;) n.push_back(std::stoll(word, nullptr, 0));
    if (verb == "out") return writeField(n.at(0), n.at(1), n.at(2));
    if (verb == "in") {
      EXPECT_EQ(readField(n.at(0), n.at(1)), n.at(2));
    } else if (verb == "wait") {
      // Converts milliseconds to the clock's nanoseconds: wait 250 adds 250000000.
      clock += static_cast<uint64_t>(n.at(0)) * 1'000'000;
    } else {
      Bytes value(static_cast<size_t>(n.at(2)));
      // The value fills WIDTH bytes, low byte first, and the SDO download must end with abort code
      // 0.
      for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(n[3] >> (8 * i));
      const auto index = static_cast<uint16_t>(n.at(0));
      EXPECT_EQ(bench.download(index, static_cast<uint8_t>(n.at(1)), value).abort, 0u);
    }
  }

  void writeField(int64_t offset, int64_t width, int64_t value) {
    for (int64_t i = 0; i < width; ++i) {
      // Little-endian, so 'out 22 4 1234' stores D2 04 00 00 at offsets 22 to 25. The whole output
      // image is then written.
      outputs.at(static_cast<size_t>(offset + i)) = static_cast<uint8_t>(value >> (8 * i));
    }
    EXPECT_EQ(bench.writeOutputs(outputs), 1);
  }

  int64_t readField(int64_t offset, int64_t width) {
    const Bytes in = bench.readInputs();
    const auto at = static_cast<size_t>(offset);
    // A short input image yields INT64_MIN, which no script expects, so the step fails instead of
    // reading past the end.
    if (in.size() < at + static_cast<size_t>(width)) return INT64_MIN;
    // One byte is read unsigned. Four bytes are read as signed 32-bit, so -150 compares as -150.
    return width == 1 ? in[at] : static_cast<int32_t>(get32(&in[at]));
  }

  // One second, in nanoseconds.
  uint64_t clock = 1'000'000'000;
  ModuleBench bench;
  Bytes outputs;
};

struct Script {
  const char* what;
  const char* model;
  std::vector<const char*> steps;
};

// First script: 1000 counts per second for 250 ms gives 250, and reading twice leaves it at 250.
// Then -400 per second for 1000 ms gives 250 - 400 = -150. Channels sit 10 bytes apart, with
// counts at 2, 12 and 22. In the load script, -1000 per second for 10 ms gives -10 before the load
// to 1234, and 34 ms later the count is 1234 - 34 = 1200.
const Script kScripts[] = {
    {"counts follow the encoder both ways, by time and not by reads",
     "QM-7119",
     {"enc-rate 0 1000", "wait 250", "in 2 4 250", "in 2 4 250", "enc-rate 0 -400", "wait 1000",
      "in 2 4 -150", "enc-move 2 -7", "in 22 4 -7", "in 2 4 -150", "enc-rate 1 20000", "wait 2000",
      "in 12 4 40000"}},
    {"QM-7119 counter reset: acknowledge follows control bit 2, counting goes on from 0",
     "QM-7119",
     {"enc-rate 1 1000", "wait 500", "out 2 1 0x04", "in 10 1 1", "in 12 4 0", "wait 100",
      "in 12 4 100", "in 10 1 1", "out 2 1 0x00", "in 10 1 0", "in 12 4 100"}},
    {"QM-7119 latch: edges count only while enabled; disabling empties both",
     "QM-7119",
     {"enc-move 0 50", "enc-edge 0 latch", "in 1 1 0", "in 6 4 0", "out 0 1 0x01",
      "enc-edge 0 latch", "in 1 1 1", "in 6 4 50", "enc-move 0 -20", "enc-edge 0 latch", "in 1 1 2",
      "in 6 4 30", "in 2 4 30", "out 0 1 0x00", "in 1 1 0", "in 6 4 0"}},
    {"QM-7204 count load and reset through the preset: acknowledge follows control bit 3",
     "QM-7204",
     {"enc-rate 1 -1000", "wait 10", "out 22 4 1234", "out 20 1 0x08", "in 22 1 1", "in 24 4 1234",
      "in 0 1 0", "in 2 4 0", "wait 34", "in 24 4 1200", "out 20 1 0x00", "in 22 1 0", "out 22 4 0",
      "out 20 1 0x08", "in 22 1 1", "in 24 4 0"}},
    {"QM-7204 latches: latch reset with its acknowledge; external latch takes two edges",
     "QM-7204",
     {"enc-move 0 1000", "enc-edge 0 latch", "in 18 4 1000",   "out 0 1 0x02",   "in 0 1 2",
      "in 18 4 0",       "out 0 1 0x00",     "in 0 1 0",       "enc-edge 0 ext", "in 6 4 0",
      "out 6 1 1",       "enc-move 0 10",    "enc-edge 0 ext", "enc-move 0 10",  "enc-edge 0 ext",
      "enc-move 0 10",   "enc-edge 0 ext",   "in 6 4 1010",    "in 10 4 1020",   "out 6 1 0",
      "in 6 4 0",        "in 10 4 0"}},
    {"QM-7204 equidistant compare upwards: the next position advances as the count passes it",
     "QM-7204",
     {"out 10 4 100", "out 14 4 50", "out 8 1 0x01", "in 1 1 0x09", "in 14 4 100", "enc-move 0 99",
      "in 14 4 100", "enc-move 0 1", "in 14 4 150", "enc-rate 0 1000", "wait 120", "in 2 4 220",
      "in 14 4 250", "enc-move 0 -200", "in 14 4 250", "out 8 1 0x00", "in 1 1 0", "in 14 4 0"}},
    {"QM-7204 equidistant compare downwards (mode flag)",
     "QM-7204",
     {"out 10 4 -10", "out 14 4 5", "out 8 1 0x03", "in 1 1 0x09", "in 14 4 -10", "enc-move 0 -12",
      "in 14 4 -15", "enc-move 0 12", "in 14 4 -15"}},
    {"QM-7204 array compare runs through the entries up to the end index, either way",
     "QM-7204",
     {"sdo 0x2000 1 4 30", "sdo 0x2000 2 1 1", "sdo 0x2001 1 4 10", "sdo 0x2001 2 1 2",
      "sdo 0x2002 1 4 99", "sdo 0x8001 11 2 1", "out 18 1 1", "in 1 1 0x0A", "in 14 4 30",
      "enc-move 0 40", "in 14 4 10", "in 1 1 0x0A", "enc-move 0 -35", "in 1 1 0x02", "in 14 4 0",
      "out 18 1 0", "in 1 1 0"}},
    {"QM-7204 a compare starts only while none runs",
     "QM-7204",
     {"out 10 4 5", "out 14 4 5", "out 8 1 1", "out 18 1 1", "in 1 1 0x09", "out 8 1 0", "in 1 1 0",
      "out 18 1 0", "out 18 1 1", "in 1 1 0x0A"}},
    {"a module that stops acknowledging takes no handshake until it resumes",
     "QM-7204",
     {"enc-move 0 10", "enc-ack off", "out 2 4 500", "out 0 1 0x08", "in 0 1 0", "in 2 4 10",
      "enc-ack on", "in 0 1 0", "out 2 4 500", "in 0 1 1", "in 2 4 500"}},
    {"QM-7201 absolute encoder: state byte, position split by the bit counts",
     "QM-7201",
     {"in 0 1 4", "enc-move 0 24581", "in 2 4 5", "in 6 4 3", "enc-state 0 0x08", "in 0 1 8",
      "in 10 1 4", "sdo 0x8000 6 1 8", "in 2 4 5", "in 6 4 96", "enc-move 1 -1", "in 12 4 8191",
      "in 16 4 4095"}},
    {"QM-7202 has four channels",
     "QM-7202",
     {"enc-rate 3 -100", "wait 1000", "enc-state 3 0", "in 30 1 0", "in 32 4 8092",
      "in 36 4 4095"}},
};

// Each script gets a fresh bench. In the upward compare with start 100 and interval 50, next stays
// 100 at count 99 and becomes 150 at 100. After 120 ms at 1000 per second (count 220), next is
// 250. For QM-7201, 24581 = 3 × 8192 + 5 splits into 5 and 3. After 8 is downloaded to 0x8000:6,
// it splits as 96 × 256 + 5. On channel 1, -1 reads 8191 and 4095.
TEST(CounterModules, ScriptsOnTheWire) {
  for (const Script& s : kScripts) {
    SCOPED_TRACE(s.what);
    CounterBench bench(s.model);
    for (const char* step : s.steps) bench.run(step);
  }
}

// SAFEOP clears the compare status. Back in OP it stays 0 until the outputs are written again, and
// the restarted compare then looks for 100 although the count is already past 300.
TEST(CounterModules, LeavingOpStopsTheCompareAndEnteringItStartsItAgain) {
  CounterBench b("QM-7204");
  for (const char* step : {"out 10 4 100", "out 14 4 50", "out 8 1 1", "in 1 1 0x09"}) b.run(step);
  ASSERT_EQ(b.bench.requestState(ecat::al::kSafeOp), ecat::al::kSafeOp);
  b.run("in 1 1 0");
  b.run("enc-move 0 300");
  ASSERT_EQ(b.bench.requestState(ecat::al::kOp), ecat::al::kOp);
  b.run("in 1 1 0");
  b.run("out 8 1 1");  // the same outputs again: the compare restarts from its start
  b.run("in 1 1 0x09");
  b.run("in 14 4 100");
}

TEST(CounterModules, PowerOnClearsTheModuleButNotTheEncoder) {
  CounterBench b("QM-7204");
  for (const char* step : {"enc-rate 0 1000", "wait 100", "enc-edge 0 latch", "out 10 4 100",
                           "out 14 4 50", "out 8 1 1", "enc-ack off"}) {
    b.run(step);
  }
  // After the power cycle the count restarts: 50 ms at the unchanged rate of 1000 per second reads
  // 50. Latch and compare are empty, and acknowledging is on again.
  b.bench.segment.powerCycle(1);
  b.clock += 50'000'000;
  EXPECT_EQ(b.bench.command("enc-status", "0"),
            "ok slave 2 (QM-7204) channel 0 signal=rate=1000 count=50 latched=0 external=0,0 "
            "compare-status=0 next=none fired=0 trigger=0");
  EXPECT_TRUE(dynamic_cast<CounterModule&>(*b.bench.module().behaviour()).acknowledging());
  CounterBench absolute("QM-7201");
  absolute.run("enc-move 0 9000");
  absolute.run("enc-state 0 0x0C");
  // The absolute encoder keeps position 9000 and state 12 across the power cycle.
  absolute.bench.segment.powerCycle(1);
  EXPECT_EQ(absolute.bench.command("enc-status", "0"),
            "ok slave 2 (QM-7201) channel 0 signal=rate=0 position=9000 state=12");
}

// The comparator on its own: however far the count jumps between two looks, each position it
// passed fires once, and only in the series' direction.
TEST(CompareUnit, JumpsFireEveryPassedPositionOnce) {
  struct Case {
    int32_t start, interval;
    bool descending;
    std::vector<int64_t> path;  // the counts one after the other, from 0
    uint64_t fired;
    std::optional<int64_t> next;
  };
  // A jump to 1000 passes 100 to 1000 in steps of 50: 19 positions, next 1050. Reaching 100 twice
  // fires it once. A drop to -1000 fires nothing, and the way back to 200 fires 100, 150 and 200.
  // Descending from -5, reaching -100 fires -5 through -95, ten positions, next -105. Interval 0
  // fires 7 once and leaves no next. Interval -3 acts as 3, giving next 10.
  const Case cases[] = {
      {100, 50, false, {1000}, 19, 1050},
      {100, 50, false, {99, 100, 100, 149, 150}, 2, 200},
      {100, 50, false, {-1000, 200}, 3, 250},
      {100, 50, false, {300, -1000}, 5, 350},
      {-5, 10, true, {-4, -5, -100}, 10, -105},
      {7, 0, false, {10, -10, 10}, 1, std::nullopt},
      {7, -3, false, {9}, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.interval));
    CompareUnit unit;
    unit.startEquidistant(c.start, c.interval, c.descending);
    int64_t at = 0;
    // std::exchange passes the previous count as the start and stores the new one, so each call
    // covers one step of the path from 0.
    for (int64_t to : c.path) unit.passed(std::exchange(at, to), to);
    EXPECT_EQ(unit.fired(), c.fired);
    EXPECT_EQ(unit.next(), c.next);
  }
}

// The count carries across signal changes. Switching to the axis at 2 s keeps 2000 instead of
// jumping to 5000. The axis moving from 5000 to 4990 takes 10 off, and returning to the rate
// signal with a step of 10 adds it back.
TEST(CounterChannel, ChangingTheSignalDoesNotMoveTheCount) {
  int64_t axis = 5000;
  CounterChannel channel;
  channel.rateSignal(0).setRate(1000, 0);
  channel.advance(1'000'000'000);
  EXPECT_EQ(channel.count(), 1000);
  channel.setSignal(
      std::make_unique<FollowSignal>([&](uint64_t) { return std::optional(axis); }, "axis"),
      2'000'000'000);
  EXPECT_EQ(channel.count(), 2000);
  axis = 4990;
  channel.advance(3'000'000'000);
  EXPECT_EQ(channel.count(), 1990);
  channel.rateSignal(3'000'000'000).step(10);
  channel.advance(3'000'000'000);
  EXPECT_EQ(channel.count(), 2000);
}

TEST(CounterCommands, NameWhatIsWrong) {
  struct Case {
    const char* model;
    const char* line;
    const char* reply;
  };
  const Case cases[] = {
      {"QM-7204", "enc-rate 2 2 10", "error bad channel '2' (channels 0..1)"},
      {"QM-7119", "enc-edge 2 0 ext", "error slave 2 (QM-7119) has no external latch input"},
      {"QM-7201", "enc-edge 2 0 latch", "error slave 2 (QM-7201) has no latch input"},
      {"QM-7204", "enc-state 2 0 4", "error slave 2 (QM-7204) is not an absolute encoder"},
      {"QM-7204", "enc-rate 2 0 1000000001",
       "error bad rate '1000000001' (counts per second, -1000000000..1000000000)"},
      {"QM-7109", "enc-status 2 0", "error slave 2 (QM-7109) is not a counter module"},
      {"QM-7204", "enc-ack 2 maybe", "error usage: enc-ack SLAVE on|off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case builds its own bench, and the module answers as slave 2.
    ModuleBench bench(c.model);
    EXPECT_EQ(bench.control.execute(c.line), c.reply);
  }
}

}  // namespace
}  // namespace orvx::sim::test
