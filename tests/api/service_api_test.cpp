// The service functions against the in-process virtual segment: AL status codes, registers, the
// object dictionary, the topology of a tree and the capture of the library's frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "api/library_api.h"
#include "api/service_api.h"
#include "api_fixture.h"
#include "support/sim_link.h"
#include "support/virtual_clock.h"

namespace orvx::testing {
namespace {

// A junction with branches (as sim/segments/tree.seg, without the ring): behind the junction
// the branch on port 3 first, then the main line on port 1, then port 2.
constexpr const char* kTree =
    "slave junction ports=4 dc=1\n"
    "slave coe parent=1 port=3 dc=1\n"
    "slave plain\n"
    "slave plain parent=1 port=1\n"
    "slave coe dc=1\n"
    "slave plain parent=1 port=2\n";

// `open` does both steps; `plug` alone lets the capture test set a capture file before the adapter
// is opened in `init`.
class ServiceApi : public ::testing::Test {
 protected:
  void open(const char* segment) {
    plug(segment);
    init();
  }
  void plug(const char* segment) {
    bus_ = SimBus::fromText(segment);
    bus_->useClock(clock_);
    setLinkProvider(bus_->provider());
  }
  void init() {
    ASSERT_EQ(numberAdapters(library), 0);
    int32_t devices = 0;
    ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  }
  // The capture file is cleared as well, so a test that fails partway does not leave capture
  // running for the next test.
  void TearDown() override {
    closeLibrary(library);
    setCaptureFile(nullptr);
    setLinkProvider({});
  }

  // Declared before `library`, which is constructed with it.
  VirtualClock clock_;
  std::shared_ptr<SimBus> bus_;
  Library library{clock_};
};

// The segment command "al-error 3" targets slave 3, which is device 2. After it, the device
// reports PreOp with the error bit set, along with the code. An unknown text table (7), a missing
// device (6 of six) and a null status output each fail.
TEST_F(ServiceApi, DeviceStateIsTheSlavesOwnStatusWithItsCodeAndText) {
  open(kTree);
  uint16_t status = 0, code = 0;
  ASSERT_EQ(getDeviceState(library, 2, &status, &code), 0);
  EXPECT_EQ(status, ecat::al::kSafeOp);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(bus_->command("al-error 3 0x001D preop").rfind("ok", 0), 0u);
  ASSERT_EQ(getDeviceState(library, 2, &status, &code), 0);
  EXPECT_EQ(status, ecat::al::kPreOp | ecat::al::kError);
  EXPECT_EQ(code, 0x001D);
  char text[ORVXS_TEXT_SIZE];
  ASSERT_EQ(getCodeText(ORVXS_AL_STATUS_CODE, code, text), 0);
  EXPECT_STREQ(text, "Invalid output configuration");
  ASSERT_EQ(getCodeText(ORVXS_SDO_ABORT_CODE, 0x06020000, text), 0);
  EXPECT_STREQ(text, "The object does not exist in the object directory");
  EXPECT_EQ(getCodeText(7, 0, text), 56);
  EXPECT_EQ(getDeviceState(library, 6, &status, &code), 2);
  EXPECT_EQ(getDeviceState(library, 0, nullptr, &code), 56);
}

// Every one of the six devices must reach PreOp. OP and any value other than the accepted states
// are refused with 56.
TEST_F(ServiceApi, StatesAreRequestedForTheWholeSegmentOutsideCyclicOperation) {
  open(kTree);
  ASSERT_EQ(requestState(library, ecat::al::kPreOp), 0);
  for (uint32_t device = 0; device < 6; ++device) {
    uint16_t status = 0, code = 0;
    ASSERT_EQ(getDeviceState(library, device, &status, &code), 0);
    EXPECT_EQ(status, ecat::al::kPreOp) << device;
  }
  EXPECT_EQ(requestState(library, ecat::al::kOp), 56) << "OP comes with cyclic operation";
  EXPECT_EQ(requestState(library, 3), 56);
}

// 0x0130 is the AL status register, so its first byte holds the state. A zero length, a length of
// 1025, and a read running past 0xFFFF are refused with 56; a missing device gives 2.
TEST_F(ServiceApi, RegistersAreReadAndWrittenInTheController) {
  open(kTree);
  uint8_t status[6] = {};
  ASSERT_EQ(readRegister(library, 1, 0x0130, sizeof status, status), 0);
  EXPECT_EQ(status[0], ecat::al::kSafeOp);
  // Process RAM, which nothing else uses on a slave without process data there.
  const uint8_t pattern[] = {0xA5, 0x01, 0x02, 0x5A};
  ASSERT_EQ(writeRegister(library, 2, 0x1F00, sizeof pattern, pattern), 0);
  uint8_t back[4] = {};
  ASSERT_EQ(readRegister(library, 2, 0x1F00, sizeof back, back), 0);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(pattern, pattern + 4));
  EXPECT_EQ(readRegister(library, 2, 0xFFFF, 2, back), 56) << "beyond the last register";
  EXPECT_EQ(readRegister(library, 2, 0x0000, 0, back), 56);
  EXPECT_EQ(readRegister(library, 2, 0x0000, 1025, back), 56);
  EXPECT_EQ(writeRegister(library, 9, 0x1F00, 1, pattern), 2);
}

// The list may hold more indexes than the 64 requested, so the result is trimmed to the smaller of
// count and capacity. A missing object gives 63 and sets a nonzero error. Device 2 is a slave
// without a mailbox and gives 58.
TEST_F(ServiceApi, ObjectDictionaryComesThroughSdoInformation) {
  open(kTree);
  std::vector<uint16_t> indexes(64);
  uint16_t count = 0;
  int32_t error = 0;
  ASSERT_EQ(getObjectList(library, 1, indexes.data(), 64, &count, &error), 0);
  indexes.resize(std::min<uint16_t>(count, 64));
  EXPECT_NE(std::find(indexes.begin(), indexes.end(), 0x1018), indexes.end());
  OrvxsObjectInfo object{};
  ASSERT_EQ(getObjectInfo(library, 1, 0x1018, &object, &error), 0);
  EXPECT_STREQ(object.name, "Identity");
  EXPECT_EQ(object.objectCode, 9);
  EXPECT_EQ(object.maxSubIndex, 4);
  OrvxsEntryInfo entry{};
  ASSERT_EQ(getEntryInfo(library, 1, 0x1018, 1, &entry, &error), 0);
  EXPECT_STREQ(entry.name, "Vendor ID");
  EXPECT_EQ(entry.bitLength, 32);
  EXPECT_EQ(entry.dataType, 0x0007);
  EXPECT_EQ(getObjectInfo(library, 1, 0x2FFF, &object, &error), 63) << "no such object";
  EXPECT_NE(error, 0);
  EXPECT_EQ(getObjectList(library, 2, indexes.data(), 64, &count, &error), 58) << "no mailbox";
}

// "sdo-abort 2" targets slave 2, which is device 1. A successful read writes 0 to the abort
// output; after the command, the read fails with 63 and reports the injected code.
TEST_F(ServiceApi, VersionReadTellsTheAbortCode) {
  open(kTree);
  char hardware[ORVX_VERSION_TEXT_SIZE], software[ORVX_VERSION_TEXT_SIZE];
  int32_t abort = -1;
  ASSERT_EQ(getDeviceVersion(library, 1, hardware, software, &abort), 0);
  EXPECT_EQ(abort, 0);
  ASSERT_EQ(bus_->command("sdo-abort 2 0x06020000").rfind("ok", 0), 0u);
  EXPECT_EQ(getDeviceVersion(library, 1, hardware, software, &abort), 63);
  EXPECT_EQ(abort, 0x06020000);
}

// Devices follow the scan order of kTree: behind the junction, port 3 comes first, then port 1,
// then port 2. Device 0 is the root, with parent -1. Devices 2 and 4 sit on port 1 of the slave
// before them.
TEST_F(ServiceApi, TopologyOfATreeNamesEachBranchPort) {
  open(kTree);
  struct Expected {
    int32_t parent;
    uint8_t parentPort;
  };
  const Expected expected[] = {{-1, 0}, {0, 3}, {1, 1}, {0, 1}, {3, 1}, {0, 2}};
  for (uint32_t device = 0; device < 6; ++device) {
    OrvxsLinkInfo link{};
    ASSERT_EQ(getDeviceLink(library, device, &link), 0);
    EXPECT_EQ(link.parent, expected[device].parent) << device;
    EXPECT_EQ(link.parentPort, expected[device].parentPort) << device;
    EXPECT_EQ(link.lost, 0);
  }
  OrvxsLinkInfo link{};
  ASSERT_EQ(getDeviceLink(library, 0, &link), 0);
  // One bit per active port, so the junction's four ports give 0x0F.
  EXPECT_EQ(link.activePorts, 0x0F) << "the junction's four ports";
}

// The capture file is set before init so every frame of the session is recorded. It is read only
// after capture has been ended with nullptr.
TEST_F(ServiceApi, CaptureWritesEveryFrameOfTheAdapterAsPcap) {
  const std::string file = ::testing::TempDir() + "service_capture.pcap";
  plug("slave plain\nslave plain\n");
  ASSERT_EQ(setCaptureFile(file.c_str()), 0);
  init();
  closeLibrary(library);
  ASSERT_EQ(setCaptureFile(nullptr), 0);
  std::ifstream in(file, std::ios::binary);
  // The pcap global header is six 32-bit words: the magic number comes first and the link type
  // last.
  uint32_t header[6] = {};
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(header), sizeof header));
  EXPECT_EQ(header[0], 0xA1B2C3D4u);
  EXPECT_EQ(header[5], 1u) << "Ethernet";
  // Slaves mark the frames they pass on in the source address, so requests and replies differ.
  std::set<uint8_t> sources;
  size_t frames = 0;
  // Each record header is four 32-bit words; word 2 is the captured length of the frame that
  // follows.
  uint32_t record[4];
  while (in.read(reinterpret_cast<char*>(record), sizeof record)) {
    std::vector<uint8_t> frame(record[2]);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(frame.data()), record[2]));
    ASSERT_GE(frame.size(), 14u);
    // Bytes 12 and 13 hold the EtherType, which must be the EtherCAT type 0x88A4 for every frame.
    EXPECT_EQ(frame[12] << 8 | frame[13], 0x88A4) << "frame " << frames;
    ++frames;
    sources.insert(frame[6]);
  }
  EXPECT_GT(frames, 20u);
  EXPECT_EQ(sources.size(), 2u) << "requests and replies";
  // A path in a missing directory cannot be opened and is refused with 56.
  EXPECT_EQ(setCaptureFile("/nonexistent/dir/x.pcap"), 56);
  std::remove(file.c_str());
}

}  // namespace
}  // namespace orvx::testing
