// The EEPROM, device-ID and firmware functions through libOrvxlib.so, libpcap and veth to
// orvx-sim: images that go out and come back unchanged, a device ID the module loads at its next
// power-on, firmware files that arrive byte for byte and show as the new version, and every
// failure's code followed by a good update.
#include "device_e2e.h"
#include "support/temp_dir.h"

namespace orvx::testing {
namespace {

// The module under test has a bootstrap mailbox of 512 bytes beside its 128-byte standard one:
// BOOT only works with the size its EEPROM words 0x14 to 0x17 give.
constexpr char kSegment[] =
    "slave QM-7110 alias=1 boot-mbx=512\n"
    "slave QN-02 alias=2\n";
constexpr size_t kPacketData = 512 - 12;
constexpr size_t kImageBytes = 2048;

std::vector<uint8_t> firmware(size_t size, const std::string& version) {
  std::vector<uint8_t> bytes(size);
  for (size_t n = 0; n < size; ++n) bytes[n] = static_cast<uint8_t>(n * 13 + 1);
  const std::string marker = "VERSION=" + version + "\n";
  std::copy_n(marker.begin(), std::min(marker.size(), size), bytes.begin());
  return bytes;
}

void lastProgress(uint32_t done, uint32_t total, void* user) {
  *static_cast<std::pair<uint32_t, uint32_t>*>(user) = {done, total};
}

class EepromFirmwareEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVX_REQUIRE_ROOT();
    // The download finds its adapter by number afresh: in a namespace of its own no other
    // process's new interface can move that number under the test.
    ASSERT_TRUE(segment.start(kSegment, {.ownNamespace = true})) << segment.error();
    ASSERT_TRUE(segment.enterNamespace()) << segment.netns();
    adapter = adapterNumber(segment.primary());
    ASSERT_GE(adapter, 0);
    ASSERT_NO_FATAL_FAILURE(initialise());
  }
  void TearDown() override {
    ORVX_SetFWProgressCallback(nullptr, nullptr);
    ORVX_Close();
    segment.leaveNamespace();
  }

  void initialise() {
    int32_t devices = 0;
    ASSERT_EQ(ORVX_Init(static_cast<uint16_t>(adapter), &devices), 0);
    ASSERT_EQ(devices, 2);
  }
  // Powers the module off and on and initialises again, as a user does after an update.
  void powerCycleAndInitialise() {
    ORVX_Close();
    ASSERT_TRUE(ok(sim("power-cycle 1")));
    ASSERT_NO_FATAL_FAILURE(initialise());
  }
  std::vector<uint8_t> backup(const std::string& name) {
    const std::string path = dir.file(name);
    EXPECT_EQ(ORVX_BackupBin(0, path.c_str()), 0);
    return readFile(path);
  }
  std::vector<uint8_t> eeprom(uint16_t bytes) {
    std::vector<uint8_t> buffer(bytes);
    EXPECT_EQ(ORVX_ReadEEP(0, bytes, buffer.data()), 0);
    return buffer;
  }
  int16_t update(const std::string& path) {
    return ORVX_FWUpdate(static_cast<uint16_t>(adapter), 0, path.c_str());
  }
  std::string softwareVersion() {
    char hardware[ORVX_VERSION_TEXT_SIZE] = {}, software[ORVX_VERSION_TEXT_SIZE] = {};
    EXPECT_EQ(ORVX_GetDeviceVersion(0, hardware, software), 0);
    std::string text(software);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::string sim(const std::string& line) { return segment.command(line); }

  VethSegment segment;
  TempDir dir;
  int adapter = -1;
};

TEST_F(EepromFirmwareEndToEnd, BackupAndRestoreAreByteIdenticalAndAChangedByteShows) {
  const std::vector<uint8_t> first = backup("first.bin");
  ASSERT_EQ(first.size(), kImageBytes);
  EXPECT_EQ(first, eeprom(kImageBytes));
  ASSERT_EQ(ORVX_RecoverBin(0, dir.file("first.bin").c_str()), 0);
  EXPECT_EQ(backup("second.bin"), first);

  std::vector<uint8_t> changed = first;
  changed[0x60] ^= 0xFF;  // a reserved word of the header
  writeFile(dir.file("changed.bin"), changed);
  ASSERT_EQ(ORVX_RecoverBin(0, dir.file("changed.bin").c_str()), 0);
  EXPECT_EQ(backup("third.bin"), changed);
}

TEST_F(EepromFirmwareEndToEnd, DeviceIdAndChecksumReachTheModuleAtItsNextPowerOn) {
  const std::vector<uint8_t> original = eeprom(14);
  std::vector<uint16_t> originalWords(7);
  std::memcpy(originalWords.data(), original.data(), original.size());
  // Configuration areas whose checksums are known: 14 zero bytes, and the bytes 0x00 to 0x0D
  // (the ID 0x0908 supplies bytes 8 and 9).
  struct Case {
    std::vector<uint16_t> words;
    uint32_t id;
    uint8_t checksum;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0}, 0x0000, 0x30},
      {{0x0100, 0x0302, 0x0504, 0x0706, 0, 0x0B0A, 0x0D0C}, 0x0908, 0xE0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ORVX_WriteEEP(0, 14, c.words.data()), 0);
    ASSERT_EQ(ORVX_SetDeviceID(0, c.id), 0);
    const std::vector<uint8_t> area = eeprom(16);
    EXPECT_EQ(area[8] | area[9] << 8, static_cast<int>(c.id));
    EXPECT_EQ(area[14], c.checksum) << hex(c.id, 4);
    EXPECT_EQ(area[15], 0);
  }
  ASSERT_EQ(ORVX_WriteEEP(0, 14, originalWords.data()), 0);
  ASSERT_EQ(ORVX_SetDeviceID(0, 0x1234), 0);
  EXPECT_EQ(ORVX_SetDeviceID(0, 0x10000), 13);
  ASSERT_NO_FATAL_FAILURE(powerCycleAndInitialise());
  DeviceRecord record{};
  ASSERT_EQ(ORVX_GetDeviceInfo(0, &record), 0);
  EXPECT_EQ(record.stationAlias, 0x1234);
  uint32_t found = 99;
  EXPECT_EQ(ORVX_GetDeviceNoByID(&found, 0x1234), 0);
  EXPECT_EQ(found, 0u);
}

TEST_F(EepromFirmwareEndToEnd, FirmwareArrivesByteForByteAndItsVersionReadsBack) {
  struct Case {
    size_t size;
    std::string version;  // what 0x100A reads after the power cycle
  };
  const Case cases[] = {
      {0, "CRC-00000000"},
      {1000, "V1.10"},
      {3 * kPacketData, "V1.20"},
      {204801, "V1.30"},  // sent as its first 204800 bytes
  };
  std::pair<uint32_t, uint32_t> progress;
  ASSERT_EQ(ORVX_SetFWProgressCallback(lastProgress, &progress), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    std::vector<uint8_t> bytes = firmware(c.size, c.version);
    const std::string path = dir.file("fw-" + std::to_string(c.size) + ".efw");
    writeFile(path, bytes);
    progress = {1, 0};
    ASSERT_EQ(update(path), 0);
    bytes.resize(std::min<size_t>(bytes.size(), 204800));
    const auto sent = static_cast<uint32_t>(bytes.size());
    EXPECT_EQ(progress, std::make_pair(sent, sent));
    const std::string received = dir.file("received.bin");
    ASSERT_TRUE(ok(sim("foe-file 1 " + received)));
    EXPECT_EQ(readFile(received), bytes);
    ASSERT_NO_FATAL_FAILURE(powerCycleAndInitialise());
    EXPECT_EQ(softwareVersion(), c.version);
  }
}

TEST_F(EepromFirmwareEndToEnd, EachFailureGivesItsCodeAndAGoodUpdateFollows) {
  const std::string path = dir.file("fw.efw");
  writeFile(path, firmware(20000, "V4.00"));
  int16_t count = 0;
  char description[ORVX_ADAPTER_DESCRIPTION_SIZE];
  ASSERT_EQ(ORVX_GetAdapterInfo(&count, 0, description), 0);
  EXPECT_EQ(ORVX_FWUpdate(static_cast<uint16_t>(count), 0, path.c_str()), 3);
  EXPECT_EQ(ORVX_FWUpdate(static_cast<uint16_t>(adapter), 5, path.c_str()), 2);
  EXPECT_EQ(update(dir.file("missing.efw")), 15);
  EXPECT_EQ(update(dir.path().string() + "/"), 15);
  struct Case {
    const char* fault;
    const char* clear;
    int16_t result;
  };
  const Case cases[] = {
      {"boot-refuse 1", "boot-refuse 1 off", 64},
      {"foe-fault 1 abort 7000", "foe-fault 1 off", 65},
      // Busy for longer than a reply may take: waited for, not a failure.
      {"foe-fault 1 busy-ms 2500", "foe-fault 1 off", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(ok(sim(c.fault)));
    EXPECT_EQ(update(path), c.result);
    EXPECT_EQ(sim("read 1 0x130 6"),
              c.result == 0 ? "ok 01 00 00 00 00 00" : "ok 02 00 00 00 00 00");
    ASSERT_TRUE(ok(sim(c.clear)));
    ASSERT_EQ(update(path), 0);
    EXPECT_NE(sim("foe-file 1").find("size=20000 crc32="), std::string::npos);
    EXPECT_NE(sim("foe-file 1").find("complete=yes"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvx::testing
