// orvx's diagnostic commands end to end: the real program and library through libpcap on a veth
// pair to orvx-sim, on a segment with a junction; and the adapter orvx takes by itself, inside a
// network namespace that holds only the test's own adapters.
#include "adapter_choice.h"
#include "orvx_process.h"
#include "veth_segment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace orvx::cli::testing {
namespace {

using namespace std::chrono_literals;
using orvx::testing::VethOptions;
using orvx::testing::VethSegment;

// A junction whose ports 3, 1 and 2 each start a branch, with mailbox devices on two of them.
constexpr const char* kTree =
    "slave junction ports=4 dc=1\n"
    "slave coe parent=1 port=3 dc=1\n"
    "slave plain\n"
    "slave plain parent=1 port=1\n"
    "slave coe dc=1\n"
    "slave plain parent=1 port=2\n";

// Passed to each run so that orvx loads the library this build made.
const std::vector<std::string> kEnvironment = {"ORVX_LIBRARY=" ORVX_LIBRARY_PATH};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs a shell command line and returns its standard output and exit status.
std::pair<std::string, int> shell(const std::string& line) {
  // pclose is the deleter, so the pipe is closed on every way out. The loop ends when fread
  // returns 0.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  // release hands the stream over before pclose, so the deleter does not close it again. pclose
  // returns the wait status that WEXITSTATUS decodes.
  const int status = pclose(pipe.release());
  return {out, WEXITSTATUS(status)};
}

// Each test gets a fresh segment built from kTree. Setting up veth adapters needs root, so that
// check comes first.
class CliDiagEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVX_REQUIRE_ROOT();
    ASSERT_TRUE(segment.start(kTree)) << segment.error();
  }

  // Every call is pointed at the segment's primary adapter and given 90 seconds.
  ProcessResult orvx(std::vector<std::string> args) {
    args.insert(args.end(), {"--adapter", segment.primary()});
    return runOrvx(args, kEnvironment, 90s);
  }

  // Files go into the test temp folder, with the primary adapter's name in front.
  std::string file(const std::string& name) {
    return ::testing::TempDir() + segment.primary() + "-" + name;
  }

  VethSegment segment;
};

// kTree has six devices. alStatus 2 is the EtherCAT AL state code of PRE-OP, and an alStatusCode
// of 0 means no error.
TEST_F(CliDiagEndToEnd, StatesSaysEveryDeviceReachedOp) {
  ProcessResult text = orvx({"states"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(text.out.ends_with("): all 6 devices in OP\n")) << text.out;
  ProcessResult json = orvx({"states", "--state", "PRE-OP", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(json.out.starts_with(R"({"requested":"PRE-OP","deviceCount":6,"notInState":0,)"))
      << json.out;
  EXPECT_TRUE(contains(json.out, R"("state":"PRE-OP","alStatus":2,"alStatusCode":0,)"));
}

// Parent numbers in kTree count from 1, while dot names count from d0. So parent=1 port=3 makes d0
// -> d1 with tail label 3, and a device without a parent follows the one before it, as d1 -> d2
// and d3 -> d4 show.
TEST_F(CliDiagEndToEnd, GraphDrawsTheJunctionsBranches) {
  ProcessResult dot = orvx({"graph"});
  ASSERT_EQ(dot.status, 0) << dot.err;
  EXPECT_TRUE(dot.out.starts_with("digraph segment {\n")) << dot.out;
  for (const char* edge :
       {"master -> d0 [headlabel=\"0\"]", "d0 -> d1 [taillabel=\"3\"", "d1 -> d2 [taillabel=\"1\"",
        "d0 -> d3 [taillabel=\"1\"", "d3 -> d4 [taillabel=\"1\"", "d0 -> d5 [taillabel=\"2\""}) {
    EXPECT_TRUE(contains(dot.out, edge)) << edge << "\n" << dot.out;
  }
  // The first eight bytes must be the PNG file signature.
  const std::string png = file("graph.png");
  ProcessResult drawn = orvx({"graph", "--output", png});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  std::ifstream in(png, std::ios::binary);
  char signature[8] = {};
  in.read(signature, sizeof signature);
  EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1a\n");
  std::remove(png.c_str());
}

// One second of capture must hold more than 100 frames, each decoded by tshark down to the
// EtherCAT layers. The second run prints every frame the filter matches, so empty output means no
// frame was malformed or carried an error.
TEST_F(CliDiagEndToEnd, CaptureIsReadByTsharkWithoutMalformedPackets) {
  const std::string pcap = file("capture.pcap");
  ProcessResult capture = orvx({"capture", pcap, "--seconds", "1", "--json"});
  ASSERT_EQ(capture.status, 0) << capture.err;
  EXPECT_TRUE(capture.out.starts_with(R"({"file":")" + pcap + R"(","frames":)")) << capture.out;
  const auto [all, allStatus] = shell("tshark -r '" + pcap + "' -T fields -e frame.protocols");
  ASSERT_EQ(allStatus, 0) << "tshark could not read the file";
  std::istringstream lines(all);
  size_t frames = 0, ethercat = 0;
  for (std::string line; std::getline(lines, line); ++frames) {
    if (line.starts_with("eth:ethertype:ecatf:ecat")) ++ethercat;
  }
  EXPECT_GT(frames, 100u);
  EXPECT_EQ(ethercat, frames) << all.substr(0, 2000);
  const auto [bad, badStatus] =
      shell("tshark -r '" + pcap + "' -Y '_ws.malformed || _ws.expert.severity >= error'");
  EXPECT_EQ(badStatus, 0);
  EXPECT_EQ(bad, "") << "malformed or broken packets";
  std::remove(pcap.c_str());
}

// 0x1018 is the identity object and its subindex 1 the vendor ID. The lowercase name still finds
// it, as 4120 is 0x1018, and 2645 is 0xA55. Device 2 is plain, so listing its objects fails with
// exit status 1.
TEST_F(CliDiagEndToEnd, ObjectDictionaryAndObjectsByName) {
  ProcessResult listing = orvx({"sdos", "1"});
  ASSERT_EQ(listing.status, 0) << listing.err;
  EXPECT_TRUE(listing.out.starts_with("index   sub   type")) << listing.out;
  EXPECT_TRUE(contains(listing.out, "0x1018        RECORD"));
  EXPECT_TRUE(contains(listing.out, "        0x01  UDINT     32  ro ro ro --  Vendor ID\n"))
      << listing.out;
  ProcessResult byName = orvx({"sdo", "read", "1", "identity:vendor id", "--json"});
  ASSERT_EQ(byName.status, 0) << byName.err;
  EXPECT_TRUE(contains(byName.out, R"("index":4120,"subIndex":1,)")) << byName.out;
  EXPECT_TRUE(contains(byName.out, R"("value":2645,"hex":"0x00000A55"})")) << byName.out;
  ProcessResult unknown = orvx({"sdo", "read", "1", "Nonesuch"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "orvx: device 1 has no object named 'Nonesuch' (see 'orvx sdos 1')\n");
  ProcessResult noMailbox = orvx({"sdos", "2"});
  EXPECT_EQ(noMailbox.status, 1);
  EXPECT_EQ(noMailbox.err, "orvx: ORVXS_GetObjectList failed: 58 (WrongDeviceKind)\n");
}

// The hex string is written as three bytes to 0x1F00 of device 2. The JSON read shows them in
// decimal at address 7936, which is 0x1F00, and register 0x0130 is the EtherCAT AL status.
TEST_F(CliDiagEndToEnd, RegistersAndDiagnosis) {
  ProcessResult write = orvx({"reg", "write", "2", "0x1F00", "A55A01"});
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.out, "0x1F00 <- A5 5A 01\n");
  ProcessResult read = orvx({"reg", "read", "2", "0x1F00", "3", "--json"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, R"({"device":2,"address":7936,"bytes":[165,90,1]})"
                      "\n");
  ProcessResult al = orvx({"reg", "read", "0", "0x0130", "2"});
  EXPECT_EQ(al.out, "0x0130  04 00\n") << "SAFE-OP after initialisation";

  // A loaded machine may lose a frame now and then, so the figures are checked for their form
  // and the shares the mapping fixes, not for zeros.
  ProcessResult diag = orvx({"diag", "--json"});
  // Position 5 is the last device of kTree, d5, which is a plain one.
  ASSERT_EQ(diag.status, 0) << diag.err;
  EXPECT_TRUE(contains(diag.out, R"(,"running":1})")) << diag.out;
  EXPECT_TRUE(contains(diag.out, R"({"position":5,"name":"plain device","link":")")) << diag.out;
  EXPECT_TRUE(contains(diag.out, R"("workingCounterShare":3,"invalidFrames":[)")) << diag.out;
  EXPECT_TRUE(contains(diag.out, R"(,"errors":[)")) << diag.out;
  ProcessResult text = orvx({"diag"});
  EXPECT_TRUE(contains(text.out, "\nerror list:")) << text.out;
  EXPECT_TRUE(contains(text.out, "  5  plain device  ")) << text.out;
}

// Two plain devices in the segment's own network namespace, with one more adapter besides the
// primary one, listed by deadAdapters().
class CliAdapterChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVX_REQUIRE_ROOT();
    VethOptions options;
    options.ownNamespace = true;
    options.deadAdapters = 1;
    ASSERT_TRUE(segment.start("slave plain\nslave plain\n", options)) << segment.error();
  }

  // Runs orvx inside the segment's namespace: the child starts in the namespace of the thread
  // that forks it.
  ProcessResult orvxInNamespace(const std::vector<std::string>& args,
                                std::vector<std::string> environment = kEnvironment) {
    // Returns a default result without running orvx when the namespace cannot be entered.
    if (!segment.enterNamespace()) return {};
    ProcessResult result = runOrvx(args, environment, 90s);
    // The namespace is left before returning, so later steps of the test run in the thread's own
    // namespace again.
    segment.leaveNamespace();
    return result;
  }

  VethSegment segment;
};

// Without --adapter, orvx picks the first adapter with devices and says so on standard error.
// Naming the adapter in ORVX_ADAPTER keeps standard error empty.
TEST_F(CliAdapterChoice, WithoutAdapterAnUnaddressedAdapterWithDevicesIsTakenAndNamed) {
  ProcessResult scan = orvxInNamespace({"scan"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_TRUE(scan.err.starts_with("orvx: using adapter ")) << scan.err;
  EXPECT_TRUE(contains(scan.err, " (" + segment.primary() + "), the first with devices;"))
      << scan.err;
  EXPECT_TRUE(contains(scan.out, "(" + segment.primary() + "): 2 devices")) << scan.out;

  std::vector<std::string> environment = kEnvironment;
  environment.push_back("ORVX_ADAPTER=" + segment.primary());
  ProcessResult named = orvxInNamespace({"scan", "--json"}, environment);
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.err, "") << "the user's own choice needs no notice";
}

// ip -n adds the address inside the segment's namespace. The lookups run inside it, and the checks
// come after leaveNamespace, so no failure sits between entering and leaving.
TEST_F(CliAdapterChoice, AddressesAreSeenAsTheSystemReportsThem) {
  const std::string dead = segment.deadAdapters().at(0);
  ASSERT_EQ(
      std::system(("ip -n " + segment.netns() + " addr add 192.0.2.7/24 dev " + dead).c_str()), 0);
  ASSERT_TRUE(segment.enterNamespace());
  const bool deadAddressed = interfaceHasAddress(dead);
  const bool primaryAddressed = interfaceHasAddress(segment.primary());
  const bool loopback = interfaceHasAddress("lo");
  segment.leaveNamespace();
  EXPECT_TRUE(deadAddressed) << "IPv4 address";
  EXPECT_FALSE(primaryAddressed) << "at most an IPv6 link-local address";
  EXPECT_TRUE(loopback) << "the loopback comes last";
}

}  // namespace
}  // namespace orvx::cli::testing
