// orvx enc end to end: the real program and library through libpcap on a veth pair to the
// counter and encoder models of orvx-sim.
#include "orvx_process.h"
#include "veth_segment.h"

#include <gtest/gtest.h>

namespace orvx::cli::testing {
namespace {

using namespace std::chrono_literals;
using orvx::testing::VethSegment;

// Devices 0 QM-7119, 1 QM-7204, 2 QM-7201.
constexpr const char* kSegment =
    "slave QM-7119 alias=11\n"
    "slave QM-7204 alias=12\n"
    "slave QM-7201 alias=13\n";

// This makes orvx use the built library through ORVX_LIBRARY.
const std::vector<std::string> kEnvironment = {"ORVX_LIBRARY=" ORVX_LIBRARY_PATH};

class EncEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVX_REQUIRE_ROOT();
    ASSERT_TRUE(segment.start(kSegment, {.ownNamespace = true})) << segment.error();
    ASSERT_TRUE(segment.enterNamespace()) << segment.netns();
  }

  // The adapter option goes after the test's arguments, and each run is allowed 60 s.
  ProcessResult orvx(std::vector<std::string> args) {
    args.insert(args.end(), {"--adapter", segment.primary()});
    return runOrvx(args, kEnvironment, 60s);
  }

  VethSegment segment;
};

TEST_F(EncEndToEnd, SetsReadsAndExplainsFailures) {
  // A direct command to the simulator. Only the "ok" at the start of its reply is checked.
  ASSERT_EQ(segment.command("enc-move 2 1 -20").substr(0, 2), "ok");
  ProcessResult set = orvx({"enc", "1", "1", "set", "5000"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "count <- 5000\n");

  // The module keeps its count after orvx closed the segment.
  ProcessResult read = orvx({"enc", "1", "1", "--json"});
  // This is a new orvx process, yet the count is still 5000 from the set above. Every field of the
  // read is printed, in a fixed order.
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "{\"device\":1,\"channel\":1,\"action\":\"read\",\"count\":5000,\"latched\":0,"
            "\"external_latch_enabled\":0,\"external_latch_1\":0,\"external_latch_2\":0,"
            "\"next_compare_valid\":0,\"next_compare\":0}\n");

  ProcessResult compare = orvx({"enc", "1", "1", "compare", "equid", "5100", "100"});
  EXPECT_EQ(compare.status, 0) << compare.err;
  // Without a third number, mode_flag is written as 0.
  EXPECT_EQ(compare.out, "start <- 5100\ninterval <- 100\nmode_flag <- 0\n");

  // Device 2 is not an encoder module. The message gives the library code and name, a hint, and
  // the device with its product code.
  ProcessResult wrongKind = orvx({"enc", "2", "0", "set", "1"});
  EXPECT_EQ(wrongKind.status, 1);
  EXPECT_TRUE(
      wrongKind.err.starts_with("orvx: enc 2 0 set 1: ORVX_SetEncCount failed: 58 "
                                "(WrongDeviceKind): the device does not support the "
                                "function; device 2 (product code 0x00E10001) is not"))
      << wrongKind.err;

  ASSERT_EQ(segment.command("enc-ack 1 off").substr(0, 2), "ok");
  // After the simulator command, the reset on device 0, channel 2 fails with HandshakeTimeout. The
  // message asks the user to repeat the command.
  ProcessResult silent = orvx({"enc", "0", "2", "reset"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_NE(silent.err.find("59 (HandshakeTimeout)"), std::string::npos) << silent.err;
  EXPECT_NE(silent.err.find("repeat the command"), std::string::npos) << silent.err;
}

}  // namespace
}  // namespace orvx::cli::testing
