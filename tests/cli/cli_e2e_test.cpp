// orvx end to end: the real program and library through libpcap on a veth pair to orvx-sim.
#include "orvx_process.h"
#include "veth_segment.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace orvx::cli::testing {
namespace {

using namespace std::chrono_literals;
using orvx::testing::VethSegment;

// Three simulated devices, one per line. The scan test expects them at positions 0 to 2 and no
// fourth. Only the third line carries dc=1.
constexpr const char* kSegment =
    "slave io-a vendor=0x00000A55 product=0x00001001 revision=0x00010000\n"
    "slave io-b vendor=0x00000A55 product=0x00001002 revision=0x00010000\n"
    "slave drive vendor=0x00000A55 product=0x00002001 revision=0x00010000 dc=1\n";

// getline splits at each newline and drops it. A final line with no newline is still kept, and a
// trailing newline adds no empty entry, so "a\nb\n" gives {"a", "b"} and empty text gives no
// lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The built library, whatever libOrvxlib.so the system may also carry.
const std::vector<std::string> kEnvironment = {"ORVX_LIBRARY=" ORVX_LIBRARY_PATH};

// Each test gets a fresh segment built from kSegment. If the segment fails to start, or its
// namespace cannot be entered, SetUp ends the test through ASSERT and prints the segment's error
// or namespace.
class CliEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVX_REQUIRE_ROOT();
    ASSERT_TRUE(segment.start(kSegment, {.ownNamespace = true})) << segment.error();
    ASSERT_TRUE(segment.enterNamespace()) << segment.netns();
  }

  // Every run gets the same environment, which points ORVX_LIBRARY at the built library, and a 60
  // s limit.
  ProcessResult orvx(std::vector<std::string> args) { return runOrvx(args, kEnvironment, 60s); }

  VethSegment segment;
};

// The interface's number is read from the adapters table first. That lets the test check that
// scanning by name (JSON) and by number (text) reach the same three devices.
TEST_F(CliEndToEnd, ScanFindsTheSegmentByInterfaceNameAndNumber) {
  ProcessResult adapters = orvx({"adapters"});
  ASSERT_EQ(adapters.status, 0) << adapters.err;
  std::smatch match;
  // A table row is optional leading spaces, the number as group 1, two spaces, the interface name,
  // an optional parenthesised note and a newline. For example "  3  NAME (note)\n" gives number
  // "3".
  const std::regex row("\\s*(\\d+)  " + segment.primary() + "( \\(.*\\))?\\n");
  ASSERT_TRUE(std::regex_search(adapters.out, match, row)) << adapters.out;
  const std::string number = match[1];

  ProcessResult json = orvx({"scan", "--json", "--adapter", segment.primary()});
  ASSERT_EQ(json.status, 0) << json.err;
  // These are substring finds, so key order and other fields in the JSON do not matter.
  EXPECT_NE(json.out.find(R"("segmentState":"SAFE-OP")"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find(R"("number":)" + number + ","), std::string::npos) << json.out;
  // The trailing comma in each pattern keeps "position":1 from matching inside a longer number
  // such as 10.
  for (const char* position : {R"("position":0,)", R"("position":1,)", R"("position":2,)"}) {
    EXPECT_NE(json.out.find(position), std::string::npos) << json.out;
  }
  EXPECT_EQ(json.out.find(R"("position":3,)"), std::string::npos) << json.out;

  ProcessResult text = orvx({"scan", "--adapter", number});
  ASSERT_EQ(text.status, 0) << text.err;
  std::vector<std::string> rows = lines(text.out);
  // The expected count is one heading, one column header and one row per device: 1 + 1 + 3 = 5.
  ASSERT_EQ(rows.size(), 5u) << text.out;
  EXPECT_EQ(rows[0],
            "adapter " + number + " (" + segment.primary() + "): 3 devices, segment state SAFE-OP");
  EXPECT_TRUE(rows[1].starts_with("pos  device ID  vendor")) << rows[1];
  // Device rows start with two spaces, the position, then two more spaces.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rows[2 + i].starts_with("  " + std::to_string(i) + "  "));
}

TEST_F(CliEndToEnd, WatchRunsTheCyclicTaskUntilCtrlC) {
  // With --count 3 and --json the program stops by itself after three samples. It prints one JSON
  // object per line, numbered from 0.
  ProcessResult counted = orvx(
      {"watch", "1", "--adapter", segment.primary(), "--count", "3", "--interval", "20", "--json"});
  ASSERT_EQ(counted.status, 0) << counted.err;
  std::vector<std::string> samples = lines(counted.out);
  ASSERT_EQ(samples.size(), 3u) << counted.out;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(samples[i].starts_with(R"({"sample":)" + std::to_string(i) + R"(,"timeMs":)"))
        << samples[i];
  }

  // Without --count the program keeps sampling. OrvxProcess keeps it running, so the test can
  // watch its output and stop it.
  OrvxProcess endless({"watch", "1", "--adapter", segment.primary(), "--interval", "20"},
                      kEnvironment);
  // The interrupt is sent only after two lines are out, so it arrives while sampling is under way.
  ASSERT_TRUE(endless.waitForLines(2, 60s));
  endless.interrupt();
  ProcessResult stopped = endless.finish(30s);
  // Stopping this way must still give status 0 and an empty error stream.
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  EXPECT_EQ(stopped.err, "");
  for (const std::string& line : lines(stopped.out)) {
    // A text sample is a padded millisecond time, optionally followed by two spaces and hex digits
    // or spaces. "  40 ms  0F 00" matches.
    EXPECT_TRUE(std::regex_match(line, std::regex(" *\\d+ ms(  [0-9A-F ]+)?"))) << line;
  }
}

TEST_F(CliEndToEnd, LibraryCodesReachTheUser) {
  // Device 3 lies past the three devices at positions 0 to 2. The library's code and name reach
  // stderr, and the status is 1.
  ProcessResult r = orvx({"info", "3", "--adapter", segment.primary()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orvx: ORVX_GetDeviceInfo failed: 2 (DeviceOutOfRange)\n");
  // An unknown adapter name is a command-line error, so the status is 2, not the library failure's
  // 1.
  ProcessResult named = orvx({"scan", "--adapter", segment.primary() + "x"});
  EXPECT_EQ(named.status, 2);
  EXPECT_TRUE(
      named.err.starts_with("orvx: --adapter: no adapter named '" + segment.primary() + "x'"))
      << named.err;
}

// A motion module and a CiA 402 drive (named by the drive list in the working folder orvx
// starts in).
class AxisEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVX_REQUIRE_ROOT();
    // mkdtemp replaces the XXXXXX in this writable array in place, so it has to be a char array
    // and not a literal.
    char dir[] = "/tmp/orvx-axis-cli-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    // This changes the working folder of the whole test process. TearDown restores previous_.
    std::filesystem::current_path(dir_);
    // The temporary ofstream is flushed and closed at the end of this statement, before the
    // segment starts.
    std::ofstream("DriveInfo.csv") << "VendorID,ProductCode,Axes,Spare,TorqueActual,Velocity,"
                                      "Torque\n0x00000A55,0x04020402,2,0,1,1,1\n";
    ASSERT_TRUE(segment.start("slave QM-7203S alias=1\nslave cia402-k4-a2 alias=2\n",
                              {.ownNamespace = true}))
        << segment.error();
    ASSERT_TRUE(segment.enterNamespace()) << segment.netns();
  }
  // TearDown also runs after an ASSERT fails in SetUp. dir_ is still empty if mkdtemp failed, and
  // then nothing is removed.
  void TearDown() override {
    std::filesystem::current_path(previous_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The line becomes "axis ARGS... --adapter IF", so the adapter option always comes after any
  // --json or --csv the test gives.
  ProcessResult axis(std::vector<std::string> args) {
    args.insert(args.begin(), "axis");
    args.insert(args.end(), {"--adapter", segment.primary()});
    return runOrvx(args, kEnvironment, 60s);
  }

  VethSegment segment;
  // This is set when the fixture is built, before SetUp changes folder, so it holds the folder to
  // return to.
  std::filesystem::path previous_ = std::filesystem::current_path();
  std::filesystem::path dir_;
};

TEST_F(AxisEndToEnd, MovesAModuleAxisAndPrintsItsState) {
  // On device 0, axis 0, the steps switch the servo on, move to 5000, wait for the move to end and
  // print the state as JSON.
  ProcessResult r = axis({"0", "0", "servo", "on", "move", "abs", "5000", "wait", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // DI carries the module's servo-ready and switch bits.
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex(R"(\{"state":"Ready","stateCode":1,"position":5000,"encoder":5000,)"
                        R"("velocity":0,"di":\d+\}\n)")))
      << r.out;
}

TEST_F(AxisEndToEnd, TracesADriveMoveEveryCycle) {
  // A relative move of -3000 on device 1, axis 1, sampled into move.csv every 2 ms. The last row
  // must show position -3000.
  ProcessResult r = axis({"trace", "1", "1", "servo", "on", "move", "rel", "-3000", "wait", "--csv",
                          "move.csv", "--period", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // move.csv was given as a relative name, so it lands in dir_, the working folder.
  std::ifstream csv(dir_ / "move.csv");
  std::string header;
  std::getline(csv, header);
  EXPECT_EQ(header, "time_ms,position,encoder,velocity,state,state_name,di");
  std::vector<std::string> rows;
  for (std::string row; std::getline(csv, row);) rows.push_back(row);
  // A move of about 0.6 s, sampled every 2 ms cycle (or so, on a loaded machine).
  ASSERT_GT(rows.size(), 100u);
  // At least one sample must be taken while the move is still running.
  EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                         [](const std::string& row) {
                           return row.find(",MovingPosition,") != std::string::npos;
                         }),
            rows.end());
  // The last row has a time, position -3000, any encoder value, velocity 0, state 1 named Ready,
  // and DI as four hex digits.
  EXPECT_TRUE(
      std::regex_match(rows.back(), std::regex("\\d+,-3000,-?\\d+,0,1,Ready,0x[0-9A-F]{4}")))
      << rows.back();
}

TEST_F(AxisEndToEnd, FailuresSayWhatToDo) {
  // Moving before "servo on" is a library failure. The status is 1 and the message carries the
  // code, its hex form and a hint.
  ProcessResult r = axis({"0", "0", "move", "abs", "100"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "orvx: move abs 100: ORVX_MC_AxisMoveAbs failed: -102 (AxisNotReady): 0xFF9A: axis "
            "not ready; switch the servo on first ('servo on')\n");
  // Device 0 has no axis 1, so the state query fails with AxisOutOfRange.
  ProcessResult second = axis({"0", "1", "state"});
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(
      second.err.starts_with("orvx: ORVX_MC_GetAxisState failed: -107 "
                             "(AxisOutOfRange): 0xFF95"))
      << second.err;
}

}  // namespace
}  // namespace orvx::cli::testing
