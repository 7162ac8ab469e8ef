// orvx sii, alias and fw end to end: the real program and library through libpcap on a veth pair
// to a module of orvx-sim that takes firmware in BOOT.
#include "orvx_process.h"
#include "support/temp_dir.h"
#include "veth_segment.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orvx::cli::testing {
namespace {

using namespace std::chrono_literals;
using orvx::testing::readFile;
using orvx::testing::TempDir;
using orvx::testing::VethSegment;
using orvx::testing::writeFile;

// This makes orvx use the built library through ORVX_LIBRARY.
const std::vector<std::string> kEnvironment = {"ORVX_LIBRARY=" ORVX_LIBRARY_PATH};

// A single simulated module, started fresh for each test. The test's image and firmware files go
// in dir.
class CliMemoryEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVX_REQUIRE_ROOT();
    ASSERT_TRUE(segment.start("slave QM-7110 alias=1 boot-mbx=512\n", {.ownNamespace = true}))
        << segment.error();
    ASSERT_TRUE(segment.enterNamespace()) << segment.netns();
  }

  // The adapter option goes after the test's own arguments, and each run is allowed 120 s.
  ProcessResult orvx(std::vector<std::string> args) {
    args.insert(args.end(), {"--adapter", segment.primary()});
    return runOrvx(args, kEnvironment, 120s);
  }

  VethSegment segment;
  TempDir dir;
};

TEST_F(CliMemoryEndToEnd, ImageOutAndBackIdAndFirmware) {
  const std::string image = dir.file("m0.bin");
  ProcessResult read = orvx({"sii", "read", "0", "--out", image});
  ASSERT_EQ(read.status, 0) << read.err;
  // The EEPROM image read from the module is 2048 bytes.
  EXPECT_EQ(readFile(image).size(), 2048u);
  // Without --yes the command line itself is refused as a usage error, status 2.
  EXPECT_EQ(orvx({"sii", "write", "0", image}).status, 2) << "refused without --yes";
  ProcessResult write = orvx({"sii", "write", "0", image, "--yes"});
  EXPECT_EQ(write.status, 0) << write.err;

  ProcessResult alias = orvx({"alias", "0", "0x0102", "--json"});
  ASSERT_EQ(alias.status, 0) << alias.err;
  // The ID 0x0102 is printed in decimal as 258.
  EXPECT_TRUE(alias.out.starts_with(R"({"device":0,"id":258,"checksum":)")) << alias.out;
  // The module is power-cycled in the simulator, then two bytes at 0x12 are read. They come back
  // low byte first, as 02 01, so the new ID is still there after the restart.
  ASSERT_EQ(segment.command("power-cycle 1"), "ok slave 1 powered on");
  EXPECT_EQ(segment.command("read 1 0x12 2"), "ok 02 01");

  // The firmware is 30000 bytes of 0x5A, with a version line copied over its first bytes.
  std::vector<uint8_t> firmware(30000, 0x5A);
  const std::string version = "VERSION=V7.77\n";
  std::copy(version.begin(), version.end(), firmware.begin());
  writeFile(dir.file("new.efw"), firmware);
  ProcessResult fw = orvx({"fw", "0", dir.file("new.efw"), "--json"});
  ASSERT_EQ(fw.status, 0) << fw.err;
  EXPECT_TRUE(fw.out.starts_with(R"({"device":0,"file":")")) << fw.out;
  // Progress goes to the error stream and must reach 30000/30000 bytes.
  EXPECT_NE(fw.err.find("30000/30000 bytes  100%"), std::string::npos) << fw.err;
  // The simulator must have stored the file under its own name and at its full size.
  EXPECT_NE(segment.command("foe-file 1").find("name=new.efw size=30000 "), std::string::npos);

  // A missing file is not caught by the command line. The library reports it, so the status is 1.
  ProcessResult missing = orvx({"fw", "0", dir.file("none.efw")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("ORVX_FWUpdate failed: 15 (FirmwareFileReadFailed)"),
            std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace orvx::cli::testing
