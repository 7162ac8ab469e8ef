// The EEPROM interface as the wire sees it (registers 0x0500-0x050F): busy polls, 4- and 8-byte
// reads, writes with and without enable, NACKs, a stuck interface, reload, PDI ownership and
// the command count.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "sim/control.h"
#include "sim/eeprom_file.h"
#include "sim/segment.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

// Command words go to the control register; while a command runs its code shows in the status bits
// under kCommandMask, so a busy read of the vendor word shows kBusy | kRead.
constexpr uint16_t kRead = 0x0100;
// Differs from kWriteNoEnable only in bit 0; without that bit the same write ends with
// kWriteEnableError and leaves the word as it was.
constexpr uint16_t kWrite = 0x0201;  // with write enable
constexpr uint16_t kWriteNoEnable = 0x0200;
// Reload copies the configuration area into the ESC; the alias test shows word 4 landing in the
// station alias register.
constexpr uint16_t kReload = 0x0400;

// Drives slave 0 of a one-slave segment through real frames: every register access is an APRD or
// APWR at auto-increment address 0 that must come back with working counter 1.
class EepromWire {
 public:
  // The segment is built once from the parsed line; if parsing fails the expectation records it
  // and the default configuration is used.
  explicit EepromWire(const std::string& slaveLine) : segment(config(slaveLine)) {}

  // Busy for polls only, unless the slave line gives its EEPROM a wall time of its own.
  static SegmentConfig config(const std::string& slaveLine) {
    // Starts default-constructed, so a failed parse still hands the segment a usable
    // configuration.
    SegmentConfig c;
    std::string error;
    EXPECT_TRUE(parseSegmentConfig("eeprom-time fast\nslave " + slaveLine, c, error)) << error;
    return c;
  }

  // Two bytes from the control register, little-endian, so busy, error and command bits are all in
  // one value.
  uint16_t status() { return get16(read(reg::kEepromControl, 2).data()); }
  std::vector<uint8_t> read(uint16_t address, size_t length) {
    // The zero-filled buffer of the requested length is what the slave overwrites; the reply data
    // is returned whatever the working counter.
    const Datagram d = single(segment, {kAprd, 0, address, std::vector<uint8_t>(length)});
    EXPECT_EQ(d.wkc, 1);
    return d.data;
  }
  void write(uint16_t address, std::vector<uint8_t> data) {
    EXPECT_EQ(single(segment, {kApwr, 0, address, std::move(data)}).wkc, 1);
  }
  // As a master issues it: command word and word address in one write.
  void command(uint16_t command, uint32_t wordAddress) {
    // Six bytes: the command word in bytes 0-1 and the 32-bit word address in bytes 2-5, which the
    // tests read back at kEepromAddress.
    std::vector<uint8_t> request(6);
    put16(&request[0], command);
    put32(&request[2], wordAddress);
    write(reg::kEepromControl, request);
  }
  // Status reads that still showed busy; the last (idle) status in `final`.
  int pollUntilIdle(uint16_t& final, int limit = 50) {
    // With a command busy for two polls, polls 0 and 1 see kBusy and poll 2 returns 2; a command
    // that never ends returns `limit` with a busy status left in `final`.
    for (int polls = 0; polls < limit; ++polls) {
      final = status();
      if (!(final & eeprom::kBusy)) return polls;
    }
    return limit;
  }
  // Errors are not checked here: after a NACK the data register reads as zeros, so callers see 0
  // rather than a failure.
  uint16_t readWord(uint16_t wordAddress) {
    command(kRead, wordAddress);
    uint16_t final = 0;
    pollUntilIdle(final);
    return get16(read(reg::kEepromData, 2).data());
  }
  void writeWord(uint16_t wordAddress, uint16_t value) {
    // The value goes into the data register before the command, because the write command takes
    // whatever the data register holds at that moment.
    std::vector<uint8_t> data(2);
    put16(data.data(), value);
    write(reg::kEepromData, data);
    command(kWrite, wordAddress);
    uint16_t final = 0;
    pollUntilIdle(final);
    EXPECT_EQ(final & eeprom::kErrorMask, 0);
  }
  // Counters kept by slave 0's EEPROM model, read directly rather than over the wire.
  EepromCounts counts() const { return segment.esc(0).eeprom().counts(); }

  Segment segment;
};

TEST(EepromInterface, ReadIsBusyForTheConfiguredPollsThenDeliversFourOrEightBytes) {
  struct Case {
    const char* spec;
    int busyPolls;
    std::vector<uint8_t> data;  // words 8.. (vendor 0x00000A55, product 0x00000100)
  };
  const Case cases[] = {
      {"plain", 2, {0x55, 0x0A, 0x00, 0x00}},
      {"plain eeprom-busy=0", 0, {0x55, 0x0A, 0x00, 0x00}},
      {"plain eeprom-busy=5 eeprom8=1", 5, {0x55, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    EepromWire wire(c.spec);
    // The read-size bit is there before any command: set only for the slave configured with
    // eeprom8=1.
    EXPECT_EQ((wire.status() & eeprom::kReadSize8) != 0, c.data.size() == 8);
    wire.command(kRead, sii::kWordVendorId);
    // With zero busy polls the command is done before any status read, so there is no busy window
    // to look at.
    if (c.busyPolls > 0) {
      // While busy, the command shows and the address register takes no writes.
      EXPECT_EQ(wire.status() & (eeprom::kBusy | eeprom::kCommandMask), eeprom::kBusy | kRead);
      // Rewrite the address to 0 during the busy window; the read back must still show the
      // commanded word.
      wire.write(reg::kEepromAddress, {0x00, 0x00});
      EXPECT_EQ(wire.read(reg::kEepromAddress, 1)[0], sii::kWordVendorId);
    }
    uint16_t final = 0;
    // The status read above already used one busy poll, so five busy polls leave four for
    // pollUntilIdle (4 + 1 = 5); the address write and read in between do not count as polls.
    EXPECT_EQ(wire.pollUntilIdle(final) + (c.busyPolls > 0 ? 1 : 0), c.busyPolls);
    EXPECT_EQ(final & (eeprom::kErrorMask | eeprom::kCommandMask), 0);
    // The slice length picks 4 or 8 bytes; with eeprom8=1 the data register holds words 8 to 11,
    // vendor then product.
    EXPECT_EQ(wire.read(reg::kEepromData, c.data.size()), c.data);
    EXPECT_EQ(wire.counts().reads, 1u);
  }
}

TEST(EepromInterface, ReadingPastTheLastWordWrapsToWordZero) {
  EepromWire wire("plain eeprom8=1");  // 2 KiB: words 0..1023
  // An 8-byte read at 1022 covers words 1022, 1023, 0 and 1, so bytes 4-5 carry word 0, which the
  // plain image sets to 0x0005.
  wire.command(kRead, 1022);
  uint16_t final = 0;
  wire.pollUntilIdle(final);
  const std::vector<uint8_t> data = wire.read(reg::kEepromData, 8);
  EXPECT_EQ(get16(&data[4]), 0x0005) << "word 0 follows word 1023";
}

TEST(EepromInterface, WritesNeedTheWriteEnableBit) {
  EepromWire wire("plain");
  wire.write(reg::kEepromData, {0xEF, 0xBE});
  wire.command(kWriteNoEnable, 0x0300);
  uint16_t final = 0;
  wire.pollUntilIdle(final);
  // Only the write-enable error is set: no acknowledge error, although the command was refused.
  EXPECT_EQ(final & eeprom::kErrorMask, eeprom::kWriteEnableError);
  EXPECT_EQ(wire.readWord(0x0300), 0xFFFF) << "erased word untouched";

  wire.writeWord(0x0300, 0xBEEF);
  EXPECT_EQ(wire.readWord(0x0300), 0xBEEF);
  EXPECT_EQ(wire.segment.esc(0).eeprom().words()[0x0300], 0xBEEF);
  // The refused write counts as a command too: one rejected and one accepted make 2; the two
  // readWord calls make the 2 reads.
  EXPECT_EQ(wire.counts().writes, 2u);
  EXPECT_EQ(wire.counts().reads, 2u);
}

TEST(EepromInterface, NacksEndCommandsWithTheAcknowledgeErrorUntilANewCommand) {
  EepromWire wire("plain");
  EepromFaults& faults = wire.segment.esc(0).eeprom().faults();
  // The next two commands are answered with a NACK, then the EEPROM acknowledges again.
  faults.nackNext = 2;
  uint16_t final = 0;
  for (int i = 0; i < 2; ++i) {
    wire.command(kRead, sii::kWordVendorId);
    EXPECT_EQ(wire.pollUntilIdle(final), 2) << "a NACK comes after the busy polls";
    EXPECT_EQ(final & eeprom::kErrorMask, eeprom::kAckError) << i;
    // A NACKed read leaves the data register at zeros instead of the vendor word.
    EXPECT_EQ(wire.read(reg::kEepromData, 4), std::vector<uint8_t>(4, 0)) << "no data";
  }
  wire.command(0x0000, 0);  // no-op: clears the error bits
  EXPECT_EQ(wire.status() & eeprom::kErrorMask, 0);
  EXPECT_EQ(wire.readWord(sii::kWordVendorId), 0x0A55) << "third command acknowledged";

  // Every command fails from here until the flag is cleared; each loop pass below must end with
  // kAckError.
  faults.nackForever = true;
  for (int i = 0; i < 3; ++i) {
    wire.command(kRead, sii::kWordVendorId);
    wire.pollUntilIdle(final);
    EXPECT_EQ(final & eeprom::kAckError, eeprom::kAckError);
  }
  faults.nackForever = false;
  struct Case {
    uint16_t command;
    uint32_t address;
  };
  // 0x0300 is not a command code; 1024 is one word past a 2 KiB EEPROM and 0x10000 needs more than
  // 16 address bits.
  for (const Case& c : {Case{0x0300, 0}, Case{kRead, 1024}, Case{kRead, 0x10000}}) {
    wire.command(c.command, c.address);  // invalid command; addresses past the 2 KiB EEPROM
    wire.pollUntilIdle(final);
    EXPECT_EQ(final & eeprom::kErrorMask, eeprom::kAckError)
        << std::hex << c.command << " " << c.address;
  }
  // 1 acknowledged read, 2 NACKed reads, 3 reads under nackForever and the 2 out-of-range reads;
  // the 0x0300 command and the no-op make no difference.
  EXPECT_EQ(wire.counts().total(), 1u + 2 + 3 + 2) << "no-ops and invalid commands not counted";
}

TEST(EepromInterface, StuckInterfaceStaysBusyUntilReleased) {
  EepromWire wire("plain");
  // With this fault set the interface never leaves busy, however many polls come.
  wire.segment.esc(0).eeprom().faults().stuckBusy = true;
  wire.command(kRead, sii::kWordVendorId);
  uint16_t final = 0;
  // Returning the limit means all 100 status reads still showed busy.
  EXPECT_EQ(wire.pollUntilIdle(final, 100), 100);
  wire.command(0x0000, 0);  // ignored while busy
  EXPECT_NE(wire.status() & eeprom::kBusy, 0);
  wire.segment.esc(0).eeprom().faults().stuckBusy = false;
  // Once released, the pending read completes at the next poll and its data is in the register.
  EXPECT_EQ(wire.pollUntilIdle(final), 0);
  EXPECT_EQ(get16(wire.read(reg::kEepromData, 2).data()), 0x0A55);
}

// Like an I2C EEPROM, a command takes wall time, however often the master polls.
TEST(EepromInterface, CommandsStayBusyForTheirWallTime) {
  // eeprom-busy=0 leaves the wall time alone deciding how long a command stays busy.
  EepromWire wire("plain eeprom-busy=0 eeprom-us=300 eeprom-write-us=5000");
  uint64_t nowNs = 1000000;
  // The lambda captures nowNs by reference, so raising the variable moves the segment's clock;
  // polls never move it.
  wire.segment.setClock([&nowNs] { return nowNs; });
  struct Case {
    uint16_t command;
    uint64_t busyUs;
  };
  // Reload is held for the read time, 300 µs, not the 5000 µs write time.
  for (const Case c : {Case{kRead, 300}, Case{kWrite, 5000}, Case{kReload, 300}}) {
    wire.command(c.command, sii::kWordVendorId);
    // One microsecond short: for the read the clock stands at 1 ms + 299 µs, so the command must
    // still be busy.
    nowNs += (c.busyUs - 1) * 1000;
    uint16_t final = 0;
    // Twenty polls at a frozen clock stay busy, which shows polling alone does not end a timed
    // command.
    EXPECT_EQ(wire.pollUntilIdle(final, 20), 20) << std::hex << c.command;
    // The last microsecond brings the elapsed time to exactly busyUs; the very next poll must find
    // the interface idle.
    nowNs += 1000;
    EXPECT_EQ(wire.pollUntilIdle(final), 0) << std::hex << c.command;
    EXPECT_EQ(final & eeprom::kErrorMask, 0);
  }
  EXPECT_EQ(get16(wire.read(reg::kEepromData, 2).data()), 0x0A55);
}

TEST(EepromInterface, WallTimeDefaultsToAnI2cEepromUnlessFastOrSet) {
  struct Case {
    const char* segment;
    uint32_t readUs;
    uint32_t writeUs;
  };
  // 180 µs for a 4-byte read, 270 µs for an 8-byte one; write 5112 µs. `fast` zeroes both unless
  // eeprom-us is given, and explicit zeros override the defaults.
  const Case cases[] = {
      {"slave plain", 180, 5112},
      {"slave plain eeprom8=1", 270, 5112},
      {"eeprom-time fast\nslave plain", 0, 0},
      {"eeprom-time fast\nslave plain eeprom-us=50", 50, 0},
      {"slave plain eeprom-us=0 eeprom-write-us=0", 0, 0},
  };
  for (const Case& c : cases) {
    SegmentConfig config;
    std::string error;
    ASSERT_TRUE(parseSegmentConfig(c.segment, config, error)) << error;
    // The time comes from the device model and the segment-wide fast flag together, not from the
    // slave line alone.
    const EepromTime time = eepromTimeOf(deviceModelOf(config.slaves[0]), config.fastEeprom);
    EXPECT_EQ(time.readUs, c.readUs) << c.segment;
    EXPECT_EQ(time.writeUs, c.writeUs) << c.segment;
  }
}

TEST(EepromInterface, ReloadAndPowerOnTakeTheAliasFromWordFourWhenTheChecksumHolds) {
  EepromWire wire("plain alias=7");
  Esc& esc = wire.segment.esc(0);
  // Power-on has already loaded the configured alias 7 into the register.
  EXPECT_EQ(esc.read16(reg::kStationAlias), 7);
  wire.writeWord(sii::kWordAlias, 0x0102);
  wire.writeWord(sii::kWordChecksum, 0x0078);  // CRC-8 of words 0-6 with alias 0x0102
  EXPECT_EQ(esc.read16(reg::kStationAlias), 7) << "written, not yet loaded";
  wire.command(kReload, 0);
  uint16_t final = 0;
  wire.pollUntilIdle(final);
  EXPECT_EQ(final & eeprom::kErrorMask, 0);
  // The reload took the new alias because the written checksum matches words 0-6.
  EXPECT_EQ(get16(wire.read(reg::kStationAlias, 2).data()), 0x0102);
  EXPECT_EQ(wire.counts().reloads, 1u);

  wire.writeWord(sii::kWordAlias, 0x0303);  // checksum now wrong
  wire.segment.powerCycle(0);
  EXPECT_EQ(esc.read16(reg::kStationAlias), 0) << "configuration area not loaded";
  // A bad checksum at power-on sets both the checksum and the load error bits.
  EXPECT_EQ(wire.status() & (eeprom::kChecksumError | eeprom::kLoadError),
            eeprom::kChecksumError | eeprom::kLoadError);
  // With the configuration area not loaded, the PDI-operational bit in DL status stays clear.
  EXPECT_EQ(esc.read16(reg::kDlStatus) & dl::kStatusPdiOperational, 0);
}

TEST(EepromInterface, WhileThePdiOwnsItTheWireCannotIssueCommands) {
  EepromWire wire("plain");
  // Writing 1 to the EEPROM configuration register hands the interface to the PDI; the access
  // register shows the transfer.
  wire.write(reg::kEepromConfig, {0x01});
  EXPECT_EQ(wire.read(reg::kEepromPdiAccess, 1)[0], 1);
  EXPECT_EQ(wire.status() & eeprom::kWriteEnable, eeprom::kWriteEnable) << "1 while the PDI has it";
  wire.command(kRead, sii::kWordVendorId);
  // The command is dropped: no busy bit, no command code, and nothing counted below.
  EXPECT_EQ(wire.status() & (eeprom::kBusy | eeprom::kCommandMask), 0);
  EXPECT_EQ(wire.counts().total(), 0u);
  // The master takes it back: force (2), then 0.
  wire.write(reg::kEepromConfig, {0x02});
  wire.write(reg::kEepromConfig, {0x00});
  EXPECT_EQ(wire.read(reg::kEepromPdiAccess, 1)[0], 0);
  EXPECT_EQ(wire.readWord(sii::kWordVendorId), 0x0A55);
}

TEST(EepromInterface, StuckWordsEndWithoutAnErrorAndKeepTheirValue) {
  EepromWire wire("plain");
  Capture sink;
  // Text commands go through Control against the same segment; replies land in the Capture sink.
  Control control(wire.segment, sink);
  struct Case {
    const char* line;
    const char* reply;
    bool word4Takes;
    bool word5Takes;
  };
  const Case cases[] = {
      {"eeprom-stuck 1 4", "ok slave 1 EEPROM word 4 does not take writes", false, true},
      {"eeprom-stuck 1 all", "ok slave 1 EEPROM writes do not take", false, false},
      {"eeprom-stuck 1 off", "ok slave 1 EEPROM writes take again", true, true},
  };
  // Raised before each write, so every write carries a value the word has not held before.
  uint16_t value = 0x1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(control.execute(c.line), c.reply);
    // The values before writing are what a stuck word must keep.
    const uint16_t before4 = wire.readWord(4);
    const uint16_t before5 = wire.readWord(5);
    wire.writeWord(4, ++value);  // fails the test on any error bit
    EXPECT_EQ(wire.readWord(4), c.word4Takes ? value : before4);
    wire.writeWord(5, ++value);
    EXPECT_EQ(wire.readWord(5), c.word5Takes ? value : before5);
  }
  // The word number must lie within 0..1023, the words of the 2 KiB EEPROM.
  EXPECT_EQ(control.execute("eeprom-stuck 1 1024"), "error bad word '1024' (0..1023, all or off)");
}

TEST(EepromImageFile, WritesGoBackIntoTheFileOnlyWithEepromSave) {
  const std::string path = ::testing::TempDir() + "eeprom_save_test.bin";
  // 2048 bytes, 1024 words; bytes 16 onward get a pattern and the first 16, words 0-7, stay zero.
  std::vector<char> image(2048);
  for (size_t i = 16; i < image.size(); ++i) image[i] = static_cast<char>(i * 13);
  image[14] = 0x30;  // the checksum of a configuration area of zeros
  // The image file exists before the segment loads it.
  std::ofstream(path, std::ios::binary).write(image.data(), 2048);
  // Reads back the whole file as bytes for comparison with the expected image.
  const auto fileBytes = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  {
    EepromWire wire("plain eeprom=" + path + " eeprom-save=1");
    wire.writeWord(0x0300, 0xBEEF);
    // Word 0x0300 sits at byte 0x600, low byte first.
    image[0x600] = static_cast<char>(0xEF);
    image[0x601] = static_cast<char>(0xBE);
    EXPECT_EQ(fileBytes(), image);
    // Saving goes through a file named path + ".new", as the error at the end shows; none may
    // remain after a save.
    EXPECT_FALSE(std::ifstream(path + ".new").good()) << "no half-written file left";
    wire.segment.powerCycle(0);
    EXPECT_EQ(wire.readWord(0x0300), 0xBEEF) << "kept across a power cycle";
  }
  {
    // The second segment loads the file saved by the first but does not save writes back.
    EepromWire restarted("plain eeprom=" + path);
    EXPECT_EQ(restarted.readWord(0x0300), 0xBEEF);
    restarted.writeWord(0x0301, 0x0001);
    EXPECT_EQ(fileBytes(), image) << "without eeprom-save the file stays as it was";
  }
  std::remove(path.c_str());

  SegmentConfig config;
  std::string error;
  // eeprom-save=1 is rejected without an image file, with the line and slave named in the error.
  EXPECT_FALSE(parseSegmentConfig("slave plain eeprom-save=1", config, error));
  EXPECT_EQ(error, "line 1: slave 'plain': eeprom-save=1 needs an image file (eeprom=PATH)");
  // The save fails when the temporary file cannot be created, and the error names that ".new"
  // path.
  EXPECT_FALSE(saveEepromImage("/nonexistent/dir/x.bin", {1, 2}, error));
  EXPECT_EQ(error, "cannot write '/nonexistent/dir/x.bin.new'");
}

}  // namespace
}  // namespace orvx::sim::test
