// The I/O modules' process data on the wire: what the master writes reaches the channel the
// control channel reports, and what the control channel sets comes back at the offsets the
// library reads; outputs count only in OP; outputs wired back to inputs; command errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/sim/module_bench.h"

namespace orvx::sim::test {
namespace {

using Bytes = std::vector<uint8_t>;

// An output image the master writes, and the reply of the command that reports it.
struct OutputCase {
  const char* model;
  Bytes outputs;
  const char* verb;
  const char* arguments;
  const char* reply;
};

TEST(ModuleIo, OutputsWrittenByTheMasterReachTheirChannels) {
  // Outputs are little-endian. QM-7108 takes bit 0 of bytes 0, 4, 8 and 12: 0x01, 0xFE, 0x01 and
  // 0x81 give channels 1, 0, 1, 1, that is 0xD. QM-7115 has six channels, so 0xC5 reads as 0x05.
  // QM-7105 channel 3 sits at 3 × 4 = 12, so bytes 0xCD, 0xAB give 0xABCD. QN-01 channel 3 sits at
  // 3 × 2 = 6.
  const OutputCase cases[] = {
      {"QM-7107", {0x34, 0x12}, "get-do", "", "ok do=0x1234 count=16"},
      {"QM-7107-32", {0x78, 0x56, 0x34, 0x12}, "get-do", "", "ok do=0x12345678 count=32"},
      // Bit 0 of bytes 0, 4, 8, 12; the other bits of those bytes are not channels.
      {"QM-7108",
       {0x01, 0, 0, 0, 0xFE, 0, 0, 0, 0x01, 0, 0, 0, 0x81},
       "get-do",
       "",
       "ok do=0xD count=4"},
      {"QM-7112-32", {0x0F, 0xA0}, "get-do", "", "ok do=0xA00F count=16"},
      {"QM-7115", {0xC5}, "get-do", "", "ok do=0x05 count=6"},
      {"QN-08", {1, 2, 3, 0x84}, "get-do", "", "ok do=0x84030201 count=32"},
      {"QN-03", {0, 0, 0, 0, 0, 0, 0, 0, 0x0A}, "get-do", "", "ok do=0xA count=4"},
      // Codes every 4 bytes (the last one ends the data) or every 2 bytes.
      {"QM-7105",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCD, 0xAB},
       "get-ao",
       "3",
       "ok code=0xABCD range=0x00000000"},
      {"QM-7106C",
       {0x11, 0x22, 0, 0, 0x33, 0x44},
       "get-ao",
       "1",
       "ok code=0x4433 range=0x00000000"},
      {"QN-01", {0, 0, 0, 0, 0, 0, 0xFF, 0x7F}, "get-ao", "3", "ok code=0x7FFF range=0x00000000"},
      {"QN4-01", {0, 0, 0x00, 0x80}, "get-ao", "1", "ok code=0x8000 range=0x00000000"},
      {"QN-03",
       {0, 0, 0x34, 0x12, 0, 0, 0, 0, 0x0F},
       "get-ao",
       "1",
       "ok code=0x1234 range=0x00000000"},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.model);
    ModuleBench bench(c.model);
    ASSERT_EQ(bench.startDefault(), ecat::al::kOp);
    // writeOutputs pads the image with zeros to the SM2 length; one slave writes, so the working
    // counter is 1.
    EXPECT_EQ(bench.writeOutputs(c.outputs), 1);
    EXPECT_EQ(bench.command(c.verb, c.arguments), c.reply);
  }
}

// A control-channel setting, and where the library finds it in the inputs.
struct InputCase {
  const char* model;
  const char* verb;
  const char* arguments;
  size_t offset;
  Bytes expected;  // the input bytes from `offset` on
};

TEST(ModuleIo, FieldValuesComeBackAtTheLibrarysOffsets) {
  // Each case turns on a single bit or code. QM-7109 input 9 is byte 1 bit 1, 0x02. QM-7108
  // channel 12 is byte 48, found as offset 44 plus index 4. QM-7101 channel 15 starts at 15 × 4 =
  // 60 with its code in bytes 62-63. QN4-05 readings 24 V, 12 V and 1.5 A scale to 7864, 3932 and
  // 4915, that is 0x1EB8, 0x0F5C and 0x1333.
  const InputCase cases[] = {
      {"QM-7109", "set-di", "9 1", 0, {0x00, 0x02}},
      {"QM-7109-32", "set-di", "31 1", 0, {0, 0, 0, 0x80}},
      {"QM-7111", "set-di", "0 1", 0, {0x01, 0x00}},
      {"QM-7112-32", "set-di", "15 1", 0, {0x00, 0x80}},
      {"QM-7115", "set-di", "5 1", 0, {0x20}},
      // Port 0 in bytes 4i, port p in bytes 32p + 4i: channel c in bit 0 of byte 4c.
      {"QM-7108", "set-di", "2 1", 8, {0x01}},
      {"QM-7108", "set-di", "12 1", 44, {0x00, 0x00, 0x00, 0x00, 0x01}},
      {"QN4-07", "set-di", "8 1", 0, {0x00, 0x01}},
      {"QN-03", "set-di", "2 1", 32, {0x04}},
      {"QM-7101", "set-ai", "15 0xABCD", 60, {0x00, 0x00, 0xCD, 0xAB}},
      {"QM-7104N", "set-ai", "0 -2", 0, {0x00, 0x00, 0xFE, 0xFF}},
      {"QN4-04", "set-ai", "1 0x8000", 4, {0x00, 0x00, 0x00, 0x80}},
      {"QN-03", "set-ai", "7 0x0102", 28, {0x00, 0x00, 0x02, 0x01, 0x00}},
      {"QN4-05", "set-power", "24 12 1.5", 0, {0xB8, 0x1E, 0x5C, 0x0F, 0x33, 0x13}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.verb + " " + c.arguments);
    ModuleBench bench(c.model);
    ASSERT_EQ(bench.startDefault(), ecat::al::kOp);
    // Only the "ok" prefix is checked; the rest of the reply varies by command.
    EXPECT_EQ(bench.command(c.verb, c.arguments).substr(0, 2), "ok");
    const Bytes inputs = bench.readInputs();
    // The slice compared below has to lie inside the inputs the slave returned.
    ASSERT_GE(inputs.size(), c.offset + c.expected.size());
    EXPECT_EQ(Bytes(inputs.begin() + static_cast<std::ptrdiff_t>(c.offset),
                    inputs.begin() + static_cast<std::ptrdiff_t>(c.offset + c.expected.size())),
              c.expected);
    // Any stray nonzero byte outside the expected slice raises this count above the expected one.
    const size_t set = static_cast<size_t>(
        std::count_if(inputs.begin(), inputs.end(), [](uint8_t b) { return b != 0; }));
    const size_t expectedSet = static_cast<size_t>(
        std::count_if(c.expected.begin(), c.expected.end(), [](uint8_t b) { return b != 0; }));
    EXPECT_EQ(set, expectedSet) << "no other input byte changes";
  }
}

TEST(ModuleIo, PowerWordsScaleAsTheLibraryReadsThem) {
  ModuleBench bench("QN4-05");
  ASSERT_EQ(bench.startDefault(), ecat::al::kOp);
  // Volts scale by 32767 / 100, amperes by 32767 / 10, rounded: -48.5 gives -15892 (0xC1EC), 99.99
  // gives 32764 (0x7FFC), and -10 gives -32767 (0x8001).
  EXPECT_EQ(bench.command("set-power", "-48.5 99.99 -10"), "ok words=0xC1EC 0x7FFC 0x8001");
  const Bytes in = bench.readInputs();
  ASSERT_EQ(in.size(), 6u);
  // Reverses that scaling; -15892 / 32767 × 100 comes back as about -48.50002.
  const double readings[] = {static_cast<int16_t>(get16(&in[0])) / 32767.0 * 100,
                             static_cast<int16_t>(get16(&in[2])) / 32767.0 * 100,
                             static_cast<int16_t>(get16(&in[4])) / 32767.0 * 10};
  EXPECT_NEAR(readings[0], -48.5, 0.01);
  EXPECT_NEAR(readings[1], 99.99, 0.01);
  EXPECT_NEAR(readings[2], -10.0, 0.001);
}

TEST(ModuleIo, OutputsCountOnlyInOpAndDropWhenLeavingIt) {
  ModuleBench bench("QM-7110");
  ASSERT_EQ(bench.startDefault(ecat::al::kSafeOp), ecat::al::kSafeOp);
  // In SAFE-OP the LWR still counts as served, yet the channel stays off.
  EXPECT_EQ(bench.writeOutputs({0xFF}), 1);
  EXPECT_EQ(bench.command("get-do"), "ok do=0x00 count=8") << "SAFE-OP keeps outputs off";
  ASSERT_EQ(bench.requestState(ecat::al::kOp), ecat::al::kOp);
  EXPECT_EQ(bench.writeOutputs({0x5A}), 1);
  EXPECT_EQ(bench.command("get-do"), "ok do=0x5A count=8");
  // Leaving OP drops the outputs back to zero even though 0x5A was the last image written.
  ASSERT_EQ(bench.requestState(ecat::al::kSafeOp), ecat::al::kSafeOp);
  EXPECT_EQ(bench.command("get-do"), "ok do=0x00 count=8");
}

TEST(ModuleIo, WiredOutputsDriveTheInputsAndUnwiringRestoresTheFieldValues) {
  ModuleBench bench("QM-7108");
  ASSERT_EQ(bench.startDefault(), ecat::al::kOp);
  EXPECT_EQ(bench.command("set-di", "1 1"), "ok di 1 = 1");
  EXPECT_EQ(bench.command("set-di", "7 1"), "ok di 7 = 1");
  EXPECT_EQ(bench.command("wire", "on"),
            "ok slave 2 (QM-7108) wired: outputs 0..3 drive inputs 0..3");
  // Bytes 0 and 12 turn on outputs 0 and 3; outputs 1 and 2 stay off.
  EXPECT_EQ(bench.writeOutputs({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}), 1);
  Bytes in = bench.readInputs();
  // The default QM-7108 input image is 49 bytes, with input c at byte 4c.
  ASSERT_EQ(in.size(), 49u);
  EXPECT_EQ(in[0], 1) << "output 0 on";
  EXPECT_EQ(in[4], 0) << "output 1 off overrides the field value";
  EXPECT_EQ(in[12], 1) << "output 3 on";
  EXPECT_EQ(in[28], 1) << "input 7 has no output: its field value";
  // The field value is still stored, but while wired the input reads the output driving it.
  EXPECT_EQ(bench.command("set-di", "1 1"), "ok di 1 = 1 (wired: reads 0)");
  EXPECT_EQ(bench.command("wire", "off"), "ok slave 2 (QM-7108) unwired");
  in = bench.readInputs();
  // After unwiring, the stored field values show again: inputs 1 and 7 were set, and 0 and 3 were
  // not.
  EXPECT_EQ(in[0], 0);
  EXPECT_EQ(in[4], 1);
  EXPECT_EQ(in[12], 0);
  EXPECT_EQ(in[28], 1);
}

TEST(ModuleIo, InProcessAccessorsMatchTheWire) {
  ModuleBench bench("QN-10");
  ASSERT_EQ(bench.startDefault(), ecat::al::kOp);
  ModuleDevice& module = bench.module();
  EXPECT_TRUE(module.setDigitalInput(bench.esc(), 10, true));
  // Channel 16 is past the model's last digital input, so it is refused and nothing changes.
  EXPECT_FALSE(module.setDigitalInput(bench.esc(), 16, true));
  // Input 10 is byte 1 bit 2, 0x04.
  EXPECT_EQ(bench.readInputs(), (Bytes{0x00, 0x04}));
  // 0x80 in byte 1 is output 15.
  EXPECT_EQ(bench.writeOutputs({0x00, 0x80}), 1);
  EXPECT_EQ(module.digitalOutput(bench.esc(), 15), true);
  EXPECT_EQ(module.digitalOutput(bench.esc(), 14), false);
  // A channel the model lacks gives nullopt rather than false.
  EXPECT_EQ(module.digitalOutput(bench.esc(), 16), std::nullopt);
  EXPECT_EQ(module.analogOutput(bench.esc(), 0), std::nullopt);
}

TEST(ModuleIo, RangeSetOverSdoIsWhatGetAoReports) {
  struct Case {
    const char* model;
    uint16_t index;
    const char* channel;
  };
  for (const Case& c :
       {Case{"QM-7105C", 0x8020, "2"}, Case{"QN-03", 0x8110, "1"}, Case{"QN4-01", 0x8030, "3"}}) {
    SCOPED_TRACE(c.model);
    ModuleBench bench(c.model);
    // Subindex 9 of each model's range object takes a 32-bit value; abort code 0 means the
    // download was accepted.
    EXPECT_EQ(bench.download(c.index, 9, {0x03, 0x00, 0x00, 0x00}).abort, 0u);
    EXPECT_EQ(bench.upload(c.index, 9).data, (Bytes{0x03, 0x00, 0x00, 0x00}));
    // The code stays 0 because nothing was written to the outputs; only the range changes.
    EXPECT_EQ(bench.command("get-ao", c.channel), "ok code=0x0000 range=0x00000003");
  }
}

TEST(ModuleIo, CommandsNameWhatIsWrong) {
  ModuleBench bench("QM-7109");
  struct Case {
    const char* line;
    const char* reply;
  };
  for (const Case& c : {
           Case{"set-di 2 16 1", "error bad channel '16' (digital inputs 0..15)"},
           Case{"set-di 2 3 2", "error bad value '2' (0 or 1)"},
           Case{"set-di 2 3", "error usage: set-di SLAVE CHANNEL 0|1"},
           Case{"set-di 3 0 1", "error no slave '3' (the segment has 2)"},
           Case{"set-di 1 0 1", "error slave 1 (plain) is not a module model"},
           Case{"get-do 2", "error slave 2 (QM-7109) has no digital outputs"},
           Case{"wire 2 on", "error slave 2 (QM-7109) has no digital outputs and inputs to wire"},
           Case{"set-ai 2 0 5", "error slave 2 (QM-7109) has no analog inputs"},
           Case{"get-ao 2 0", "error slave 2 (QM-7109) has no analog outputs"},
           Case{"set-power 2 1 1 1", "error slave 2 (QM-7109) has no power monitor"},
       }) {
    // Each line names the slave itself, so this calls control.execute directly instead of command,
    // which appends slave 2.
    EXPECT_EQ(bench.control.execute(c.line), c.reply) << c.line;
  }
  ModuleBench power("QN4-05");
  EXPECT_EQ(power.control.execute("set-power 2 100.5 0 0"),
            "error bad reading (volts -100..100, amperes -10..10)");
  ModuleBench analog("QM-7102");
  // Codes cover both the signed and unsigned 16-bit ranges, so one past either end is refused.
  EXPECT_EQ(analog.control.execute("set-ai 2 0 65536"), "error bad code '65536' (-32768..65535)");
  EXPECT_EQ(analog.control.execute("set-ai 2 0 -32769"), "error bad code '-32769' (-32768..65535)");
}

}  // namespace
}  // namespace orvx::sim::test
