// The port through real libpcap on a veth pair, answered by the orvx-sim daemon; and an
// independent look at our frames through Wireshark's EtherCAT dissector.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>

#include "master/datagram_services.h"
#include "master/master_timing.h"
#include "master/port.h"
#include "veth_segment.h"

namespace orvx::testing {
namespace {

constexpr uint32_t kPatient = 100000;  // µs: generous, a loaded machine is slow
const char kThreeSlaves[] =
    "slave a vendor=0xA55 product=0x1001\nslave b vendor=0xA55 product=0x1002\n"
    "slave c vendor=0xA55 product=0x1003\n";

class PortE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVX_REQUIRE_ROOT();
    setLinkProvider({});  // libpcap
  }
  void startSegment(const std::string& text) {
    ASSERT_TRUE(segment.start(text)) << segment.error();
  }
  void TearDown() override {
    closePort(port);
    segment.stop();
  }
  VethSegment segment;
  NetPort port;
  RedundantPort redundant;
};

TEST_F(PortE2eTest, CountsAndAddressesSlavesThroughPcap) {
  startSegment(kThreeSlaves);
  ASSERT_EQ(openPort(port, segment.primary().c_str(), false), 1);
  uint8_t type[2] = {};
  EXPECT_EQ(brd(port, 0, ecat::reg::kType, 2, type, kPatient), 3);
  for (int slave = 1; slave <= 3; ++slave) {
    EXPECT_EQ(apwrw(port, static_cast<uint16_t>(1 - slave), ecat::reg::kStationAddress,
                    0x1000 + slave, kPatient),
              1);
  }
  for (int slave = 1; slave <= 3; ++slave) {
    EXPECT_EQ(fprdw(port, 0x1000 + slave, ecat::reg::kStationAddress, kPatient), 0x1000 + slave);
  }
  EXPECT_EQ(segment.command("inject foreign 5").rfind("ok", 0), 0u);
  EXPECT_EQ(brd(port, 0, ecat::reg::kType, 2, type, kPatient), 3);
}

TEST_F(PortE2eTest, RedundantRingThroughTwoAdapters) {
  startSegment(std::string(kThreeSlaves) + "ring on\n");
  ASSERT_EQ(openRedundant(port, redundant, segment.primary().c_str(), segment.secondary().c_str()),
            1);
  uint8_t type[2] = {};
  EXPECT_EQ(brd(port, 0, ecat::reg::kType, 2, type, kPatient), 3);
  EXPECT_EQ(segment.command("ring break 1").rfind("ok", 0), 0u);
  EXPECT_EQ(brd(port, 0, ecat::reg::kType, 2, type, kPatient), 3);
  EXPECT_EQ(apwrw(port, static_cast<uint16_t>(-2), ecat::reg::kStationAddress, 0x1003, kPatient),
            1);
  EXPECT_EQ(fprdw(port, 0x1003, ecat::reg::kStationAddress, kPatient), 0x1003);
  // One data byte makes a frame shorter than the Ethernet minimum: closed, each adapter gets
  // the other's frame as it went round, padded; broken, each its own side's.
  constexpr uint16_t kRam = 0x1000;
  uint8_t written = 0x60;
  for (const char* topology : {"ring close", "ring break 2", "ring close"}) {
    SCOPED_TRACE(topology);
    EXPECT_EQ(segment.command(topology).rfind("ok", 0), 0u);
    ++written;
    EXPECT_EQ(fpwr(port, 0x1003, kRam, 1, &written, kPatient), 1);
    uint8_t read = 0;
    EXPECT_EQ(fprd(port, 0x1003, kRam, 1, &read, kPatient), 1);
    EXPECT_EQ(read, written);
    EXPECT_EQ(brd(port, 0, kRam, 1, &read, kPatient), 3);
  }
}

// Captures on the sim side of the pair, so that both our frames and the replies are seen.
class Capture {
 public:
  ~Capture() {
    if (thread_.joinable()) close();
  }
  bool open(const std::string& device, const std::string& file) {
    char error[PCAP_ERRBUF_SIZE];
    handle_ = pcap_open_live(device.c_str(), 2048, 1, 10, error);
    if (handle_ == nullptr) return false;
    pcap_setdirection(handle_, PCAP_D_IN);  // the master's frames only
    dump_ = pcap_dump_open(handle_, file.c_str());
    thread_ = std::thread([this] {
      while (!stop_) pcap_dispatch(handle_, -1, pcap_dump, reinterpret_cast<u_char*>(dump_));
    });
    return dump_ != nullptr;
  }
  void close() {
    stop_ = true;
    pcap_breakloop(handle_);
    thread_.join();
    pcap_dump_close(dump_);
    pcap_close(handle_);
  }

 private:
  pcap_t* handle_ = nullptr;
  pcap_dumper_t* dump_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

std::string runTshark(const std::string& arguments) {
  std::string output;
  FILE* pipe = popen(("tshark " + arguments + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

TEST_F(PortE2eTest, WiresharkDecodesOurFramesAsSent) {
  startSegment(kThreeSlaves);
  ASSERT_EQ(openPort(port, segment.primary().c_str(), false), 1);
  const std::string file = "/tmp/orvx-e2e-capture-" + std::to_string(getpid()) + ".pcap";
  Capture capture;
  ASSERT_TRUE(capture.open(segment.simPrimary(), file));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  uint8_t type[2] = {};
  ASSERT_EQ(brd(port, 0, ecat::reg::kType, 2, type, kPatient), 3);
  ASSERT_EQ(apwrw(port, 0, ecat::reg::kStationAddress, 0x1001, kPatient), 1);
  const uint16_t stations[3] = {0x1001, 0x1002, 0x1003};
  AlStatusRecord states[3] = {};
  // The counter returned is the last datagram's; its station is not assigned, so 0 answers.
  ASSERT_EQ(configuredReadMulti(port, 3, stations, states, kPatient), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  capture.close();

  // One line per datagram: command, index, address, offset, length.
  const std::string fields =
      "-r " + file +
      " -Y ecat -T fields -E occurrence=a -E aggregator=, -e ecat.cmd -e ecat.idx "
      "-e ecat.adp -e ecat.ado -e ecat.subframe.length";
  const std::string decoded = runTshark(fields);
  EXPECT_EQ(runTshark("-r " + file + " -Y _ws.malformed"), "") << "malformed frames";
  std::istringstream lines(decoded);
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line);
  // A loaded machine may make the master send a frame again after a receive window; a repeat is
  // the same frame twice in a row.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  ASSERT_EQ(rows.size(), 3u) << decoded;
  // Commands: 7 BRD, 2 APWR, 4 FPRD (three in one frame); indexes are our slots 1, 2, 3.
  // The APWR's offset is the station address register; the multi-read asks AL status blocks.
  EXPECT_EQ(rows[0], "0x07\t0x01\t0x0000\t0x0000\t2") << decoded;
  EXPECT_EQ(rows[1], "0x02\t0x02\t0x0000\t0x0010\t2") << decoded;
  EXPECT_EQ(rows[2],
            "0x04,0x04,0x04\t0x03,0x03,0x03\t0x1001,0x1002,0x1003\t0x0130,0x0130,0x0130\t6,6,6")
      << decoded;
  if (!HasFailure()) std::remove(file.c_str());
}

}  // namespace
}  // namespace orvx::testing
