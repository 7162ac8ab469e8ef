// The drive list against a segment with a CiA 402 drive: a line that does not fit the drive is
// reported and harms neither its own run nor the next one, and each initialisation works with
// the list as it stands then.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "api/library_api.h"
#include "api_fixture.h"
#include "support/sim_link.h"
#include "support/virtual_clock.h"

namespace orvx::testing {
namespace {

// A one-axis drive of kind 0 (vendor 0x0A55, product 0x04020001) and a device without mailbox.
constexpr const char* kSegment = "slave cia402-k0-a1\nslave plain\n";

std::string driveLine(const std::string& axes) {
  return "VendorID,ProductCode,Axes,Spare,TorqueActual,Velocity,Torque\n"
         "0x00000A55,0x04020001," +
         axes + ",0,0,0,0\n";
}

struct Outcome {
  int16_t init;
  uint64_t initMicros;  // on the library's clock
  int16_t start;
  uint16_t axes;
  std::string printed;  // what the initialisation printed
};

class DriveSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char dir[] = "/tmp/orvx-drive-setup-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    setLinkProvider({});
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  static void writeDriveList(const std::string& text) { std::ofstream("DriveInfo.csv") << text; }

  // One program run: a library of its own initialises with `driveList` in the current directory,
  // starts cyclic operation and closes.
  Outcome run(SimBus& bus, const std::string& driveList) {
    writeDriveList(driveList);
    bus.useClock(clock_);
    Library library{clock_};
    Outcome outcome{};
    EXPECT_EQ(numberAdapters(library), 0);
    int32_t devices = 0;
    const uint64_t before = clock_.peek();
    ::testing::internal::CaptureStdout();
    outcome.init = initLibrary(library, 0, &devices);
    outcome.printed = ::testing::internal::GetCapturedStdout();
    outcome.initMicros = clock_.peek() - before;
    outcome.axes = library.drives.totalAxes;
    outcome.start = startDeviceOpTask(library, 2, 3);
    closeLibrary(library);
    return outcome;
  }

  std::filesystem::path previous_;
  std::filesystem::path dir_;
  VirtualClock clock_;  // of the library and of the segment, which outlives a run
};

TEST_F(DriveSetup, ALineThatDoesNotFitTheDriveHarmsNeitherItsRunNorTheNext) {
  const Outcome fitting = [this] {
    auto bus = SimBus::fromText(kSegment);
    setLinkProvider(bus->provider());
    return run(*bus, driveLine("1"));
  }();
  ASSERT_EQ(fitting.init, 0);
  ASSERT_EQ(fitting.start, 0);
  EXPECT_EQ(fitting.axes, 1);
  const struct {
    const char* axes;
    const char* report;
  } cases[] = {
      {"0", "DRIVE LIST line:2 axis count:0 line ignored"},
      {"2", "DRIVE slave:1 assignment of 2 axes refused, own kept"},
      {"255", "DRIVE LIST line:2 axis count:255 limited to 4"},
      {"255", "DRIVE slave:1 assignment of 4 axes refused, own kept"},
      {"99999999999", "DRIVE LIST line:2 axis count:1215752191 line ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("axis count ") + c.axes);
    auto bus = SimBus::fromText(kSegment);
    setLinkProvider(bus->provider());
    const Outcome bad = run(*bus, driveLine(c.axes));
    EXPECT_NE(bad.printed.find(c.report), std::string::npos) << bad.printed;
    EXPECT_EQ(bad.init, 0);
    EXPECT_LE(bad.initMicros, 2 * fitting.initMicros) << "as quick as with a fitting line";
    EXPECT_EQ(bad.start, 0);
    const Outcome next = run(*bus, "");
    EXPECT_EQ(next.init, 0);
    EXPECT_EQ(next.start, 0) << "the drive is as it was before the bad line";
  }
}

TEST_F(DriveSetup, EachInitialisationReadsTheListAsItStandsThen) {
  auto bus = SimBus::fromText(kSegment);
  bus->useClock(clock_);
  setLinkProvider(bus->provider());
  Library library{clock_};
  writeDriveList(driveLine("1"));
  ASSERT_EQ(numberAdapters(library), 0);
  int32_t devices = 0;
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  EXPECT_EQ(library.drives.totalAxes, 1);
  ASSERT_EQ(closeLibrary(library), 0);
  writeDriveList("");
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  EXPECT_EQ(library.drives.totalAxes, 0) << "the line of the last run is gone with its file";
  ASSERT_EQ(closeLibrary(library), 0);
}

}  // namespace
}  // namespace orvx::testing
