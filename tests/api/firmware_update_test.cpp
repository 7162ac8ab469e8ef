// Firmware download against the in-process virtual segment on a virtual clock: the file as the
// device receives it, the steps' waits to the microsecond where they matter, every failure with
// its code and the device left able to take the next update, and bad input refused before the
// segment is touched.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "master/adapters.h"
#include "sim_library_fixture.h"
#include "support/temp_dir.h"

namespace orvx::testing {
namespace {

// The module to update has a bootstrap mailbox of 64 bytes beside its 128-byte standard one, so
// the download only works with the size its EEPROM gives for BOOT.
constexpr const char* kSegment =
    "slave QM-7110 boot-mbx=64\n"
    "slave QM-7110\n";
constexpr size_t kPacketData = 64 - 12;
constexpr uint32_t kBootWait = 2000000;  // µs
// What the rescan and the steps that wait for nothing take on the virtual clock, with room.
constexpr uint64_t kScanAndStepsUs = 100000;

std::vector<uint8_t> firmware(size_t size, const std::string& version) {
  std::vector<uint8_t> bytes(size);
  for (size_t n = 0; n < size; ++n) bytes[n] = static_cast<uint8_t>(n * 7 + 3);
  const std::string marker = "VERSION=" + version + "\n";
  std::copy_n(marker.begin(), std::min(marker.size(), size), bytes.begin());
  return bytes;
}

class FirmwareUpdate : public SimLibraryTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(kSegment, false)); }

  std::string fileOf(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.file(name);
    writeFile(path, bytes);
    return path;
  }
  // Runs the update and returns its result with the virtual time it took.
  std::pair<int16_t, uint64_t> update(uint16_t device, const std::string& path) {
    const uint64_t start = clock.peek();
    const int16_t result = fwUpdate(library, 0, device, path.c_str());
    return {result, clock.peek() - start};
  }
  std::string alStatus(int slave) { return sim("read " + std::to_string(slave) + " 0x130 6"); }

  TempDir dir;
};

void recordProgress(uint32_t done, uint32_t total, void* user) {
  static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(user)->emplace_back(done, total);
}

TEST_F(FirmwareUpdate, TheFileArrivesUnderItsLastPathComponentAndRunsAfterAPowerCycle) {
  const std::vector<uint8_t> bytes = firmware(10 * kPacketData + 5, "V9.01");
  // A backslash separates too: the file is sent as "fw.efw".
  const std::string path = fileOf("old\\fw.efw", bytes);
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  ASSERT_EQ(setFwProgressCallback(library, recordProgress, &progress), 0);
  ASSERT_EQ(update(0, path).first, 0);

  EXPECT_EQ(sim("foe-file 1").substr(0, 30), "ok name=fw.efw size=525 crc32=");
  const std::string received = dir.file("received.bin");
  sim("foe-file 1 " + received);
  EXPECT_EQ(readFile(received), bytes);
  // Every acknowledge: the request's, eleven data packets'.
  ASSERT_EQ(progress.size(), 12u);
  EXPECT_EQ(progress.front(), std::make_pair(0u, 525u));
  EXPECT_EQ(progress.back(), std::make_pair(525u, 525u));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(alStatus(1), "ok 01 00 00 00 00 00") << "sent to INIT after the download";
  EXPECT_FALSE(library.master.portOpen.load()) << "the adapter is closed";

  sim("power-cycle 1");
  EXPECT_EQ(sim("od-read 1 0x100A 0"), "ok 56 39 2e 30 31");  // "V9.01"
  int32_t devices = 0;
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  char hardware[ORVX_VERSION_TEXT_SIZE], software[ORVX_VERSION_TEXT_SIZE];
  ASSERT_EQ(getDeviceVersion(library, 0, hardware, software), 0);
  EXPECT_STREQ(software, "V9.01               ");
}

// Each failure gives its code after the waits it is owed, leaves the device in PRE-OP without an
// error (from BOOT by way of INIT) and the next update goes through.
TEST_F(FirmwareUpdate, FailuresGiveTheirCodeAndTheNextUpdateGoesThrough) {
  const std::string path = fileOf("fw.efw", firmware(4000, "V2.00"));
  library.eepromFirmware.foeBusyBudgetUs = 3000000;
  struct Case {
    const char* fault;
    int16_t result;
    uint64_t atLeastUs;
  };
  const Case cases[] = {
      {"boot-refuse 1", 64, kBootWait},
      {"foe-fault 1 abort 1000", 65, 0},
      {"foe-fault 1 error 0x8003", 65, 0},
      {"foe-fault 1 busy-ms 5000", 65, 3000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    sim(c.fault);
    const auto [result, took] = update(0, path);
    EXPECT_EQ(result, c.result);
    EXPECT_GE(took, c.atLeastUs);
    EXPECT_LT(took, c.atLeastUs + kScanAndStepsUs) << "no wait beyond the ones owed";
    EXPECT_EQ(alStatus(1), "ok 02 00 00 00 00 00");
    EXPECT_TRUE(library.master.portOpen.load()) << "the adapter stays open";
    sim("boot-refuse 1 off");
    sim("foe-fault 1 off");
    EXPECT_EQ(update(0, path).first, 0);
    EXPECT_NE(sim("foe-file 1").find("size=4000 "), std::string::npos);
  }
}

// A bootloader erasing its flash answers "busy" for longer than a reply may take: within the
// busy budget the download waits for it.
TEST_F(FirmwareUpdate, ABusySlaveIsWaitedForWithinTheBusyBudget) {
  const std::string path = fileOf("fw.efw", firmware(1000, "V3.00"));
  sim("foe-fault 1 busy-ms 5000");
  const auto [result, took] = update(0, path);
  EXPECT_EQ(result, 0);
  EXPECT_GE(took, 5000000u);
  EXPECT_LT(took, 5000000u + kScanAndStepsUs);
  EXPECT_NE(sim("foe-file 1").find("size=1000 crc32="), std::string::npos);
}

TEST_F(FirmwareUpdate, ABootstrapMailboxNoFrameCanCarryIsATransferFailure) {
  int32_t devices = 0;
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  std::vector<uint16_t> words = eepromWords(0);
  words.resize(0x18);
  words[0x15] = 1500;  // bootstrap receive mailbox size
  ASSERT_EQ(writeEep(library, 0, 0x30, words.data()), 0);
  const uint64_t before = tap.sent().size();
  EXPECT_EQ(update(0, fileOf("fw.efw", firmware(100, "V1"))).first, 65);
  EXPECT_GT(tap.sent().size(), before);
  EXPECT_EQ(alStatus(1), "ok 02 00 00 00 00 00");
  EXPECT_EQ(bus->command("foe-file 1"), "error slave 1 has received no file");
}

TEST_F(FirmwareUpdate, BadInputIsRefusedBeforeTheSegmentIsTouched) {
  int32_t devices = 0;
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  const std::string good = fileOf("fw.efw", firmware(100, "V1"));
  struct Case {
    uint16_t adapter, device;
    std::string path;
    int16_t result;
  };
  const Case cases[] = {
      {0, 0, dir.file("sub") + "/", 15},
      {0, 0, dir.file("sub") + "\\", 15},
      {0, 0, dir.file("missing.efw"), 15},
      {0, 0, dir.path().string(), 15},
      {1, 0, good, 3},
      {0, 2, good, 2},
  };
  const size_t before = tap.sent().size();
  for (const Case& c : cases) {
    EXPECT_EQ(fwUpdate(library, c.adapter, c.device, c.path.c_str()), c.result) << c.path;
  }
  EXPECT_EQ(fwUpdate(library, 0, 0, nullptr), 56);
  EXPECT_EQ(tap.sent().size(), before);
  int32_t responding = 0, count = 0, state = 0, wkc = 0;
  EXPECT_EQ(getMasterState(library, &responding, &count, &state, &wkc), 0) << "still initialised";
}

TEST_F(FirmwareUpdate, ADeviceMissingFromTheRescanOrAnAdapterThatWillNotOpen) {
  const std::string good = fileOf("fw.efw", firmware(100, "V1"));
  EXPECT_EQ(fwUpdate(library, 0, 2, good.c_str()), 2) << "found missing on the new scan";

  LinkProvider withDeadAdapter = tap.provider(bus);
  const LinkProvider inner = withDeadAdapter;
  withDeadAdapter.listAdapters = [inner](std::vector<AdapterInfo>& adapters) {
    inner.listAdapters(adapters);
    adapters.push_back({"dead", "dead"});
    return true;
  };
  withDeadAdapter.open = [inner](const std::string& name) -> std::unique_ptr<FrameLink> {
    return name == "dead" ? nullptr : inner.open(name);
  };
  setLinkProvider(withDeadAdapter);
  ASSERT_EQ(numberAdapters(library), 0);
  EXPECT_EQ(fwUpdate(library, 1, 0, good.c_str()), 5);
}

}  // namespace
}  // namespace orvx::testing
