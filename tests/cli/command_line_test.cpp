// The command line: what valid lines ask for, what invalid ones are told, and help.
#include "command_line.h"
#include "command_table.h"
#include "man_page.h"
#include "tool.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace orvx::cli {
namespace {

// The line is split at whitespace with no quoting, so no word can hold a space. An empty line
// gives no words.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> result;
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

// Each field is compared separately, expected first, so a failure names the field. The enc and
// axis members are not compared here; other tests check them.
void expectSame(const Invocation& e, const Invocation& a) {
  EXPECT_EQ(e.command, a.command);
  EXPECT_EQ(e.help, a.help);
  EXPECT_EQ(e.adapter, a.adapter);
  EXPECT_EQ(e.json, a.json);
  EXPECT_EQ(e.periodMs, a.periodMs);
  EXPECT_EQ(e.device, a.device);
  EXPECT_EQ(e.index, a.index);
  EXPECT_EQ(e.subIndex, a.subIndex);
  EXPECT_EQ(e.size, a.size);
  EXPECT_EQ(e.value, a.value);
  EXPECT_EQ(e.channel, a.channel);
  EXPECT_EQ(e.output, a.output);
  EXPECT_EQ(e.code, a.code);
  EXPECT_EQ(e.aoKind, a.aoKind);
  EXPECT_EQ(e.range, a.range);
  EXPECT_EQ(e.count, a.count);
  EXPECT_EQ(e.intervalMs, a.intervalMs);
  EXPECT_EQ(e.holdMs, a.holdMs);
  EXPECT_EQ(e.readBack, a.readBack);
  EXPECT_EQ(e.path, a.path);
  EXPECT_EQ(e.yes, a.yes);
  EXPECT_EQ(e.deviceId, a.deviceId);
  EXPECT_EQ(e.helpGroup, a.helpGroup);
  EXPECT_EQ(e.objectName, a.objectName);
  EXPECT_EQ(e.entryName, a.entryName);
  EXPECT_EQ(e.address, a.address);
  EXPECT_EQ(e.length, a.length);
  EXPECT_EQ(e.data, a.data);
  EXPECT_EQ(e.state, a.state);
  EXPECT_EQ(e.outputFile, a.outputFile);
  EXPECT_EQ(e.seconds, a.seconds);
}

// One valid line, and what it asks for as edits to a default Invocation.
struct GoodLine {
  std::string line;
  std::function<void(Invocation&)> expect;  // changes from a default Invocation
};

TEST(CommandLine, ValidLinesGiveTheirRequest) {
  // Each lambda chains its edits with the comma operator. Any field it leaves alone must still
  // hold its default after parsing; device 0, for one, is never set.
  const std::vector<GoodLine> cases = {
      {"adapters --json", [](Invocation& e) { e.command = Command::Adapters, e.json = true; }},
      {"--json scan --adapter=eth1",
       [](Invocation& e) { e.command = Command::Scan, e.json = true, e.adapter = "eth1"; }},
      {"info 0x0A --adapter 2 --period 20",
       [](Invocation& e) {
         // 0x0A is 10. The adapter given as a number stays the string "2".
         e.command = Command::Info, e.device = 10, e.adapter = "2", e.periodMs = 20;
       }},
      {"sdo read 3 0x6000:0x1A",
       [](Invocation& e) {
         // Subindex 0x1A is 26.
         e.command = Command::SdoRead, e.device = 3, e.index = 0x6000, e.subIndex = 26;
       }},
      {"sdo read 0 4120:2 --size 1",
       [](Invocation& e) {
         // The decimal index 4120 is 0x1018. Device 0 is the default, so it is not set.
         e.command = Command::SdoRead, e.index = 0x1018, e.subIndex = 2, e.size = 1;
       }},
      {"sdo write 1 0x8000:9 -2 --size 2",
       [](Invocation& e) {
         e.command = Command::SdoWrite, e.device = 1, e.index = 0x8000, e.subIndex = 9;
         // -2 in two bytes is stored as its two's complement, 0xFFFE.
         e.size = 2, e.value = 0xFFFE;
       }},
      {"sdo write 1 0x8000:9 0xFFFFFFFF",
       [](Invocation& e) {
         e.command = Command::SdoWrite, e.device = 1, e.index = 0x8000, e.subIndex = 9;
         // Without --size the value has four bytes, and 0xFFFFFFFF is kept as the same 32 bits,
         // which read -1.
         e.value = -1;
       }},
      {"sdo write 1 0x8000:9 -2147483648",
       [](Invocation& e) {
         e.command = Command::SdoWrite, e.device = 1, e.index = 0x8000, e.subIndex = 9;
         // The lowest four-byte value, -2147483648, is accepted as written.
         e.value = INT32_MIN;
       }},
      {"pdo 2 --json",
       [](Invocation& e) { e.command = Command::Pdo, e.device = 2, e.json = true; }},
      {"di 1 3", [](Invocation& e) { e.command = Command::Di, e.device = 1, e.channel = 3; }},
      {"do 1 0 0x81",
       [](Invocation& e) { e.command = Command::Do, e.device = 1, e.output = 0x81; }},
      {"do 1 2 7 --hold 1500 --read-back",
       [](Invocation& e) {
         e.command = Command::Do, e.device = 1, e.channel = 2, e.output = 7;
         // The channel, output value, hold time in ms and read-back flag all come from this one
         // line.
         e.holdMs = 1500, e.readBack = true;
       }},
      {"ai 3 2",
       [](Invocation& e) { e.command = Command::Ai, e.device = 3, e.channel = 2, e.count = 1; }},
      {"ai 3 0 --count 4",
       [](Invocation& e) { e.command = Command::Ai, e.device = 3, e.count = 4; }},
      {"ao 4 1 0x4000 --current --range 3",
       [](Invocation& e) {
         e.command = Command::Ao, e.device = 4, e.channel = 1, e.code = 0x4000;
         // The kind has to be set for --current. The --voltage case below sets none, so a default
         // Invocation already holds the voltage kind. That case's -1 becomes code 0xFFFF.
         e.aoKind = AoKind::Current, e.range = 3;
       }},
      {"ao 4 0 -1 --voltage",
       [](Invocation& e) { e.command = Command::Ao, e.device = 4, e.code = 0xFFFF; }},
      {"watch 1 --interval 50 --count 20 --json",
       [](Invocation& e) {
         e.command = Command::Watch, e.device = 1, e.intervalMs = 50, e.count = 20, e.json = true;
       }},
      {"sii read 1 --out m1.bin --json",
       [](Invocation& e) {
         // For sii read the file comes from --out. For sii write below, it is the positional
         // argument.
         e.command = Command::SiiRead, e.device = 1, e.path = "m1.bin", e.json = true;
       }},
      {"sii write 2 m1.bin --yes",
       [](Invocation& e) {
         e.command = Command::SiiWrite, e.device = 2, e.path = "m1.bin", e.yes = true;
       }},
      {"alias 2 0x10000",
       [](Invocation& e) { e.command = Command::Alias, e.device = 2, e.deviceId = 0x10000; }},
      {"fw 1 dir/new.efw --adapter orvx0",
       [](Invocation& e) {
         e.command = Command::Fw, e.device = 1, e.path = "dir/new.efw", e.adapter = "orvx0";
       }},
      {"help sii write", [](Invocation& e) { e.command = Command::SiiWrite, e.help = true; }},
      {"help sdo write", [](Invocation& e) { e.command = Command::SdoWrite, e.help = true; }},
      {"di --help", [](Invocation& e) { e.command = Command::Di, e.help = true; }},
      {"-h", [](Invocation& e) { e.help = true; }},
      {"sdo --help", [](Invocation& e) { e.help = true, e.helpGroup = "sdo"; }},
      {"sdo read 0 0x1000:0 --json",
       [](Invocation& e) { e.command = Command::SdoRead, e.index = 0x1000, e.json = true; }},
      {"sdo read 2 Identity:2",
       [](Invocation& e) {
         // The object is named instead of numbered. The subindex still comes from the number after
         // the colon.
         e.command = Command::SdoRead, e.device = 2, e.objectName = "Identity", e.subIndex = 2;
       }},
      {"sdo write 1 Gain:Factor 5 --size 2",
       [](Invocation& e) {
         // With both names given, index and subindex keep their defaults and only the names are
         // set.
         e.command = Command::SdoWrite, e.device = 1, e.objectName = "Gain";
         e.entryName = "Factor", e.value = 5, e.size = 2;
       }},
      {"sdo read 0 Name",
       [](Invocation& e) { e.command = Command::SdoRead, e.objectName = "Name"; }},
      {"reg read 1 0x130 6",
       [](Invocation& e) {
         // Reads 6 bytes starting at register 0x130.
         e.command = Command::RegRead, e.device = 1, e.address = 0x130, e.length = 6;
       }},
      {"reg write 0 0x300 0x0102A0",
       [](Invocation& e) {
         // Run-together hex is split into bytes in order: 0x0102A0 gives 1, 2, 0xA0.
         e.command = Command::RegWrite, e.address = 0x300, e.data = {1, 2, 0xA0};
       }},
      {"reg write 0 0xFFFE 0,0xF",
       [](Invocation& e) {
         // The comma form takes one hex byte per item. Two bytes at 0xFFFE end exactly at 0xFFFF,
         // which is allowed, while 0xFFFF with length 2 is refused.
         e.command = Command::RegWrite, e.address = 0xFFFE, e.data = {0, 15};
       }},
      {"states --state safe-op --json",
       [](Invocation& e) { e.command = Command::States, e.state = 4, e.json = true; }},
      {"sdos 3", [](Invocation& e) { e.command = Command::Sdos, e.device = 3; }},
      {"diag --period 5", [](Invocation& e) { e.command = Command::Diag, e.periodMs = 5; }},
      {"graph --output seg.png",
       [](Invocation& e) { e.command = Command::Graph, e.outputFile = "seg.png"; }},
      {"capture out.pcap --seconds 5",
       [](Invocation& e) {
         e.command = Command::Capture, e.outputFile = "out.pcap", e.seconds = 5;
       }},
  };
  // SCOPED_TRACE adds the line to every failure reported in this iteration.
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.line);
    ParseResult parsed = parseCommandLine(words(c.line));
    EXPECT_EQ(parsed.error, "");
    Invocation expected;
    c.expect(expected);
    expectSame(expected, parsed.invocation);
  }
}

// One rejected line, and the exact message parseCommandLine must give for it.
struct BadLine {
  std::string line;
  std::string error;
};

// Two tests share this table. One checks the parser's message. The other checks that the tool
// prints it with the usage line and exits with status 2. Ranges follow the size: -129 is below the
// one-byte -128, and ai 65535 with --count 2 would need channel 65536.
const std::vector<BadLine> kBadLines = {
    {"", "missing command"},
    {"frobnicate", "unknown command 'frobnicate'"},
    {"sdo", "sdo: missing action (read or write)"},
    {"sdo peek 0 0x1000:0", "sdo: unknown action 'peek'"},
    {"scan --verbose", "unknown option '--verbose'"},
    {"scan --adapter", "option --adapter needs a value (A)"},
    {"scan --json=yes", "option --json takes no value"},
    {"scan --count 3", "option --count does not apply to 'scan'"},
    {"sdo read 65536 0x1018:1", "N: invalid value '65536' (a device number, 0 to 65535)"},
    {"sdo write 70000 0x1018:1 1", "N: invalid value '70000' (a device number, 0 to 65535)"},
    {"sdo read 0 :1", "INDEX:SUB: invalid value ':1' (an object name is empty)"},
    {"sdo read 0 Name:",
     "INDEX:SUB: invalid value 'Name:' (subindex 0 to 0xFF or an entry's name)"},
    {"reg", "reg: missing action (read or write)"},
    {"reg read 0 0x10 0", "LEN: invalid value '0' (1 to 1024)"},
    {"reg read 0 0x10000 1", "ADDR: invalid value '0x10000' (0 to 0xFFFF)"},
    {"reg read 0 0xFFFF 2", "ADDR and LEN: beyond register 0xFFFF"},
    {"reg write 0 0x10 012", "DATA: invalid value '012' (hex bytes, e.g. 0102 or 01,02)"},
    {"reg write 0 0x10 01,,02", "DATA: invalid value '01,,02' (hex bytes, e.g. 0102 or 01,02)"},
    {"reg write 0 0x10 zz", "DATA: invalid value 'zz' (hex bytes, e.g. 0102 or 01,02)"},
    {"states --state RUN", "--state: invalid value 'RUN' (INIT, PRE-OP, SAFE-OP or OP)"},
    {"capture", "missing argument FILE"},
    {"capture x.pcap --seconds 0", "--seconds: invalid value '0' (1 to 3600 s)"},
    {"graph --output", "option --output needs a value (FILE)"},
    {"info", "missing argument N"},
    {"do 1 0", "missing argument VALUE"},
    {"pdo 1 2", "unexpected argument '2'"},
    {"info one", "N: invalid value 'one' (a device number)"},
    {"info 0x", "N: invalid value '0x' (a device number)"},
    {"info 4294967296", "N: invalid value '4294967296' (a device number)"},
    {"sdo read 0 0x6000", "INDEX:SUB: invalid value '0x6000' (expected e.g. 0x6000:1)"},
    {"sdo read 0 0x10000:1", "INDEX:SUB: invalid value '0x10000:1' (index 0 to 0xFFFF)"},
    {"sdo read 0 0x6000:256", "INDEX:SUB: invalid value '0x6000:256' (subindex 0 to 0xFF)"},
    {"sdo read 0 0x6000:1 --size 3", "--size: invalid value '3' (1, 2 or 4)"},
    {"sdo write 0 0x6000:1 256 --size 1", "VALUE: '256' does not fit in 1 byte"},
    {"sdo write 0 0x6000:1 -129 --size 1", "VALUE: '-129' does not fit in 1 byte"},
    {"sdo write 0 0x6000:1 0x10000 --size 2", "VALUE: '0x10000' does not fit in 2 bytes"},
    {"sdo write 0 0x6000:1 4294967296", "VALUE: '4294967296' does not fit in 4 bytes"},
    {"do 1 0 256", "VALUE: invalid value '256' (0 to 255)"},
    {"di 1 -1", "PORT: invalid value '-1' (0 to 65535)"},
    {"ai 1 65535 --count 2", "--count: channels beyond 65535"},
    {"ai 1 0 --count 0", "--count: invalid value '0' (a count from 1)"},
    {"ao 1 0 5", "missing option --voltage or --current"},
    {"ao 1 0 5 --voltage --current", "--voltage and --current exclude each other"},
    {"ao 1 0 65536 --voltage", "CODE: invalid value '65536' (0 to 65535 or -32768 to -1)"},
    {"do 1 0 1 --hold 0", "--hold: invalid value '0' (1 to 3600000 ms)"},
    {"ao 1 0 1 --voltage --read-back", "option --read-back does not apply to 'ao'"},
    {"watch 1 --period 0", "--period: invalid value '0' (1 to 65535 ms)"},
    {"watch 1 --interval 1.5", "--interval: invalid value '1.5' (1 to 3600000 ms)"},
    {"help frobnicate", "unknown command 'frobnicate'"},
    {"sii", "sii: missing action (read or write)"},
    {"sii erase 0", "sii: unknown action 'erase'"},
    {"sii write 0 m.bin", "sii write overwrites the device's EEPROM; add --yes to go ahead"},
    {"sii read 0 --yes", "option --yes does not apply to 'sii read'"},
    {"sii read 0 --out=", "--out: invalid value '' (a file name)"},
    {"alias 0 -1", "ID: invalid value '-1' (a device ID, 0 to 65535)"},
    {"fw 0", "missing argument FILE"},
    {"enc 1", "missing argument CHANNEL"},
    {"enc 1 0 spin", "unknown action 'spin' (see 'orvx enc --help')"},
    {"enc 1 0 latch on 3", "'latch on 3': wrong number of values (see 'orvx enc --help')"},
    {"enc 1 0 compare equid 5",
     "'compare equid 5': wrong number of values (see 'orvx enc --help')"},
    {"enc 1 0 set 2147483648", "COUNT: invalid value '2147483648' (-2147483648 to 2147483647)"},
    {"enc 1 0 compare entry 512", "K: invalid value '512' (0 to 511)"},
    {"enc 1 0 compare equid 0 10 2", "FLAG: invalid value '2' (0 to 1)"},
    {"enc 1 0 abs bits 256 1", "FIRST: invalid value '256' (0 to 255)"},
    {"axis 1", "missing argument AXIS"},
    {"axis 1 0 spin", "unknown step 'spin'"},
    {"axis 1 0 servo maybe", "step 'servo': unknown kind 'maybe'"},
    {"axis 1 0 move abs", "step 'move abs' needs a number"},
    {"axis 1 0 move rel 2147483648", "step 'move rel': invalid number '2147483648'"},
    {"axis 1 0 home 65536", "step 'home': invalid number '65536'"},
    {"axis 1 0 state --accel 0", "--accel: invalid value '0' (1 to 4294967295)"},
    {"axis 1 0 state --csv x.csv", "option --csv does not apply to 'axis'"},
    {"axis trace 1 0 move vel 5", "missing option --csv"},
    {"axis trace 1 0 state --json --csv x.csv", "option --json does not apply to 'axis trace'"},
};

// values holds the numbers each action takes, in the order given. latch off gives 0, compare equid
// takes two or three numbers, and compare entry sets with three numbers and reads with one.
TEST(CommandLine, EncoderActionsGiveTheirNumbers) {
  struct Case {
    std::string line;
    EncAction action;
    std::vector<int64_t> values;
  };
  const std::vector<Case> cases = {
      {"enc 2 1", EncAction::Read, {}},
      {"enc 2 1 set -5", EncAction::SetCount, {-5}},
      {"enc 2 1 mode", EncAction::GetMode, {}},
      {"enc 2 1 mode 0x3", EncAction::SetMode, {3}},
      {"enc 2 1 latch off", EncAction::LatchEnable, {0}},
      {"enc 2 1 exlatch reset", EncAction::ExLatchReset, {}},
      {"enc 2 1 compare equid -100 50", EncAction::CompareEquid, {-100, 50}},
      {"enc 2 1 compare equid 100 50 1", EncAction::CompareEquid, {100, 50, 1}},
      {"enc 2 1 compare entry 511 -7 2", EncAction::SetEntry, {511, -7, 2}},
      {"enc 2 1 compare entry 3", EncAction::GetEntry, {3}},
      {"enc 2 1 abs check reset", EncAction::AbsCheckReset, {}},
      {"enc 2 1 abs bits 13 12", EncAction::SetAbsBits, {13, 12}},
  };
  for (const Case& c : cases) {
    // --json is appended after the action's numbers, so every case also checks that an option can
    // follow them.
    const ParseResult parsed = parseCommandLine(words(c.line + " --json"));
    ASSERT_EQ(parsed.error, "") << c.line;
    EXPECT_EQ(parsed.invocation.command, Command::Enc);
    EXPECT_EQ(parsed.invocation.device, 2u);
    EXPECT_EQ(parsed.invocation.enc.channel, 1);
    EXPECT_EQ(parsed.invocation.enc.action, c.action) << c.line;
    EXPECT_EQ(parsed.invocation.enc.values, c.values) << c.line;
    EXPECT_TRUE(parsed.invocation.json);
  }
}

// The steps of one axis session in their order, with the figures they take from the options.
TEST(CommandLine, AxisLinesGiveTheirSteps) {
  // One trace line with eight steps and five options. No --accel is given, so acceleration must
  // keep its default of 100000.
  ParseResult parsed = parseCommandLine(
      words("axis trace 2 4 servo on move rel -300 change vel 7 sleep 50 home 17 quick-stop "
            "reset-counter wait --csv t.csv --velocity -5 --decel 9 --offset -3 --timeout 10"));
  ASSERT_EQ(parsed.error, "");
  const Invocation& inv = parsed.invocation;
  EXPECT_EQ(inv.command, Command::AxisTrace);
  EXPECT_EQ(inv.device, 2u);
  const AxisPlan& plan = inv.axis;
  EXPECT_EQ(plan.axis, 4);
  std::string steps;
  // axisStepText gives each step back in command-line form; the steps are joined with ';' for one
  // comparison.
  for (const AxisStep& step : plan.steps) steps += axisStepText(step) + ";";
  EXPECT_EQ(steps,
            "servo on;move rel -300;change vel 7;sleep 50;home 17;quick-stop;reset-counter;wait;");
  EXPECT_EQ(plan.csv, "t.csv");
  EXPECT_EQ(plan.velocity, -5);
  EXPECT_EQ(plan.acceleration, 100000u);
  EXPECT_EQ(plan.deceleration, 9u);
  EXPECT_EQ(plan.offset, -3);
  EXPECT_EQ(plan.timeoutMs, 10u);
}

// The whole message is compared, not a prefix.
TEST(CommandLine, InvalidLinesNameTheWrongArgument) {
  for (const BadLine& c : kBadLines) {
    EXPECT_EQ(parseCommandLine(words(c.line)).error, c.error) << c.line;
  }
}

// The tool turns each of them into exit status 2 with the message and the command's usage
// line on the error stream, without touching the library.
TEST(CommandLine, InvalidLinesEndWithStatusTwoAndUsage) {
  // This is the loader the Tool receives. If it is ever called, it fails the test, sets an error
  // and returns null.
  auto noLibrary = [](std::string& error) -> const LibraryTable* {
    ADD_FAILURE() << "the library was loaded for a bad command line";
    error = "not loaded";
    return nullptr;
  };
  for (const BadLine& c : kBadLines) {
    SCOPED_TRACE(c.line);
    std::ostringstream out, err;
    ParseResult parsed = parseCommandLine(words(c.line));
    Tool tool(noLibrary, out, err, systemEnvironment(nullptr));
    EXPECT_EQ(tool.run(parsed), kExitUsage);
    EXPECT_EQ(out.str(), "");
    // The message comes first, and the command's usage line follows on the next line.
    EXPECT_TRUE(err.str().starts_with("orvx: " + c.error + "\nusage: orvx ")) << err.str();
  }
}

// For every command in the table, --help must exit OK and print only to out. The text must start
// with the usage line and have an Example section whose first line runs that command.
TEST(CommandLine, EveryCommandHasHelpWithAnExample) {
  for (const CommandEntry& entry : allCommands()) {
    const std::string name(entry.name);
    SCOPED_TRACE(name);
    std::ostringstream out, err;
    // No loader is given, so help has to be answered without one.
    Tool tool(nullptr, out, err, systemEnvironment(nullptr));
    EXPECT_EQ(tool.run(parseCommandLine(words(name + " --help"))), kExitOk);
    EXPECT_TRUE(out.str().starts_with("usage: orvx " + name)) << out.str();
    EXPECT_NE(out.str().find("\nExample:\n  orvx " + name), std::string::npos) << out.str();
    // axis trace writes its samples to a CSV file; every other command can answer in JSON.
    if (name != "axis trace") {
      EXPECT_NE(out.str().find("--json"), std::string::npos) << "every command offers --json";
    }
    EXPECT_EQ(err.str(), "");
  }
}

TEST(CommandLine, HelpOfACommandGroupShowsEachOfItsCommands) {
  // Each group name is copied into a std::string so that + can build the expected text.
  for (const std::string group : {"sdo", "reg"}) {
    std::ostringstream out, err;
    Tool tool(nullptr, out, err, systemEnvironment(nullptr));
    EXPECT_EQ(tool.run(parseCommandLine({group, "--help"})), kExitOk);
    EXPECT_TRUE(out.str().starts_with("usage: orvx " + group + " read ")) << out.str();
    EXPECT_NE(out.str().find("\nusage: orvx " + group + " write "), std::string::npos);
    // A group's help lists its read and write usage lines instead of the general overview with its
    // Commands: list.
    EXPECT_EQ(out.str().find("Commands:"), std::string::npos) << "not the overview";
  }
}

TEST(CommandLine, ManPageDescribesEveryCommandAndOptionInRoff) {
  // The version and date appear in the .TH header in the form checked on the next line.
  const std::string page = manPage("1.2.3", "2026-12-13");
  EXPECT_TRUE(page.starts_with(".TH ORVX 1 \"2026-12-13\" \"Orvx 1.2.3\"")) << page;
  for (const CommandEntry& entry : allCommands()) {
    EXPECT_NE(page.find("\n.B orvx " + std::string(entry.name)), std::string::npos) << entry.name;
  }
  for (const OptionEntry& option : allOptions()) {
    std::string escaped;
    // roff writes a hyphen as \-, so "--json" is searched for as "\-\-json".
    for (char c : option.name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find("\n.B " + escaped), std::string::npos) << option.name;
  }
  std::istringstream lines(page);
  // In roff, '.' and '\'' start a request line. Each such line must be one of the listed requests,
  // so plain text never starts with them by mistake.
  for (std::string line; std::getline(lines, line);) {
    // Every request line is one the page means; text never starts with a control character.
    if (line.starts_with(".") || line.starts_with("'")) {
      EXPECT_TRUE(line.starts_with(".TH ") || line.starts_with(".SH ") || line == ".TP" ||
                  line.starts_with(".B ") || line.starts_with(".BR ") || line.starts_with(".I ") ||
                  line == ".br" || line == ".nf" || line == ".fi")
          << line;
    }
  }
}

// Required arguments come first, then only the options that apply to the command. For ao, one of
// --voltage or --current is required and shown without brackets.
TEST(CommandLine, UsageLinesListOnlyTheCommandsOptions) {
  EXPECT_EQ(usageLine(Command::SdoRead),
            "usage: orvx sdo read N INDEX:SUB [--adapter A] [--json] [--size 1|2|4]");
  EXPECT_EQ(usageLine(Command::Ao),
            "usage: orvx ao N CHANNEL CODE --voltage|--current [--adapter A] [--json] "
            "[--period MS] [--range R] [--hold MS]");
}

}  // namespace
}  // namespace orvx::cli
