// The EEPROM functions against the in-process virtual segment: writes that are read back, image
// files in and out, the device ID with its checksum, and every failure reported without losing
// what was there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api/sii_checksum.h"
#include "master/ethercat_protocol.h"
#include "master/sii.h"
#include "sim_library_fixture.h"
#include "support/temp_dir.h"

namespace orvx::testing {
namespace {

// A device that reads 4 bytes per access and one that reads 8, whose EEPROM is larger than an
// image file.
constexpr const char* kSegment =
    "slave plain\n"
    "slave plain eeprom8=1 eeprom-size=4096\n";
constexpr uint16_t kReservedWord = 0x30;  // a word no reader of the EEPROM looks at

class EepromWrite : public SimLibraryTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(kSegment)); }

  // The device's first `count` words, with word `at` set to `value`.
  std::vector<uint16_t> changedWords(uint16_t device, size_t count, uint16_t at, uint16_t value) {
    std::vector<uint16_t> words = eepromWords(device);
    words.resize(count);
    words[at] = value;
    return words;
  }
  int32_t failedWord(uint16_t device) {
    int32_t word = -2;
    EXPECT_EQ(getEepFailedWord(library, device, &word), 0);
    return word;
  }

  TempDir dir;
};

TEST_F(EepromWrite, WordsAreReadBackAndTheFirstThatDidNotTakeIsNamed) {
  for (uint16_t device : {0, 1}) {
    SCOPED_TRACE("device " + std::to_string(device));
    const std::vector<uint16_t> words = changedWords(device, 0x40, kReservedWord, 0xBEEF);
    ASSERT_EQ(writeEep(library, device, 0x80, words.data()), 0);
    EXPECT_EQ(failedWord(device), -1);
    std::vector<uint16_t> held = eepromWords(device);
    held.resize(0x40);
    EXPECT_EQ(held, words);

    sim("eeprom-stuck " + std::to_string(device + 1) + " " + std::to_string(kReservedWord + 1));
    std::vector<uint16_t> next = words;
    next[kReservedWord] = 0x1234;
    next[kReservedWord + 1] = 0x5678;
    EXPECT_EQ(writeEep(library, device, 0x80, next.data()), 67);
    EXPECT_EQ(failedWord(device), kReservedWord + 1);
    EXPECT_EQ(eepromWords(device)[kReservedWord], 0x1234) << "the words before it took";
    EXPECT_EQ(eepromWords(device)[kReservedWord + 1], words[kReservedWord + 1]);
  }
}

TEST_F(EepromWrite, BadArgumentsWriteNothing) {
  const std::vector<uint16_t> words(8, 0);
  const uint64_t writes = eepromWrites(0);
  struct Case {
    uint16_t device;
    uint16_t byteCount;
    const uint16_t* buffer;
    int16_t result;
  };
  for (const Case& c :
       {Case{2, 16, words.data(), 2}, Case{0, 32769, words.data(), 56}, Case{0, 16, nullptr, 56}}) {
    EXPECT_EQ(writeEep(library, c.device, c.byteCount, c.buffer), c.result) << c.device;
  }
  EXPECT_EQ(eepromWrites(0), writes);
}

// After an acknowledge error the controller takes no new command until the no-operation command
// has cleared its error bits; the repeated request must be preceded by it.
TEST_F(EepromWrite, ARequestRepeatedAfterAMissingAcknowledgeClearsTheErrorFirst) {
  const std::vector<uint16_t> words = changedWords(0, 0x40, kReservedWord, 0x4242);
  const size_t before = tap.sent().size();
  sim("eeprom-nack 1 1");
  ASSERT_EQ(writeEep(library, 0, 0x80, words.data()), 0);
  std::vector<uint16_t> commands;
  const std::vector<SentDatagram> sent = tap.sent();
  for (size_t n = before; n < sent.size(); ++n) {
    const SentDatagram& d = sent[n];
    if (d.command == ecat::kApwr && d.offset == ecat::reg::kEepromControl) {
      commands.push_back(static_cast<uint16_t>(d.data[0] | d.data[1] << 8));
    }
  }
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[0], ecat::eeprom::kCommandWrite);
  EXPECT_EQ(commands[1], 0x0000) << "the error cleared before the request is repeated";
  EXPECT_EQ(commands[2], ecat::eeprom::kCommandWrite);
  EXPECT_EQ(eepromWords(0)[kReservedWord], 0x4242);
}

// A reply that does not come back tells nothing about the EEPROM: on a loaded host whose every
// status poll is followed by a stall longer than the busy wait's timeout, with replies and
// requests lost on the way, no good write is reported as failed and no image is cut short.
TEST_F(EepromWrite, StallsAndLostFramesFailNoWord) {
  bus->withSegment([](sim::Segment& segment) { segment.esc(1).eeprom().setBusyPolls(3); });
  tap.rewrite = [this](SentDatagram& d) {
    const bool read = d.command == ecat::kAprd || d.command == ecat::kFprd;
    if (read && d.offset == ecat::reg::kEepromControl) clock.advance(25000);
  };
  sim("drop replies every 3");
  sim("drop every 7");
  const std::vector<uint16_t> words = changedWords(1, 0x40, kReservedWord, 0x6A6A);
  EXPECT_EQ(writeEep(library, 1, 0x80, words.data()), 0);
  EXPECT_EQ(failedWord(1), -1);
  const std::string backup = dir.file("loaded.bin");
  EXPECT_EQ(backupBin(library, 1, backup.c_str()), 0);
  EXPECT_EQ(recoverBin(library, 1, backup.c_str()), 0);
  sim("drop off");
  tap.rewrite = nullptr;
  EXPECT_EQ(readFile(backup), bytesOf(eepromWords(1), 2048));
  EXPECT_EQ(eepromWords(1)[kReservedWord], 0x6A6A);
}

// A write command whose every reply was lost, whether the slave took it or never saw it, is sent
// again once the controller is idle, and the word takes.
TEST_F(EepromWrite, AWriteCommandWithoutAnyReplyIsRepeated) {
  uint16_t value = 0x1111;
  for (const char* loss : {"drop replies next 4", "drop next 4"}) {
    SCOPED_TRACE(loss);
    std::vector<uint16_t> words = changedWords(0, 0x40, kReservedWord, ++value);
    bool lost = false;
    tap.rewrite = [&](SentDatagram& d) {
      const bool command = d.command == ecat::kApwr && d.offset == ecat::reg::kEepromControl &&
                           d.data.size() == 6 && (d.data[2] | d.data[3] << 8) == kReservedWord;
      if (command && !std::exchange(lost, true)) bus->command(loss);
    };
    EXPECT_EQ(writeEep(library, 0, 0x80, words.data()), 0);
    tap.rewrite = nullptr;
    EXPECT_TRUE(lost);
    EXPECT_EQ(failedWord(0), -1);
    EXPECT_EQ(eepromWords(0)[kReservedWord], value);
  }
}

TEST_F(EepromWrite, BackupAndRestoreCarryTheImageAndPadShortFiles) {
  const std::string backup = dir.file("backup.bin");
  ASSERT_EQ(backupBin(library, 1, backup.c_str()), 0);
  const std::vector<uint8_t> original = bytesOf(eepromWords(1), 2048);
  EXPECT_EQ(readFile(backup), original);

  std::vector<uint8_t> shortImage(original.begin(), original.begin() + 1000);
  shortImage[2 * kReservedWord] = 0x5A;
  writeFile(dir.file("short.bin"), shortImage);
  ASSERT_EQ(recoverBin(library, 1, dir.file("short.bin").c_str()), 0);
  std::vector<uint8_t> expected = shortImage;
  expected.resize(2048, 0);
  EXPECT_EQ(bytesOf(eepromWords(1), 2048), expected);

  // A longer file gives its first 2048 bytes; nothing past them reaches the EEPROM.
  const std::vector<uint16_t> before = eepromWords(1);
  ASSERT_EQ(before.size(), 2048u);
  std::vector<uint8_t> longImage = original;
  longImage[2 * kReservedWord] = 0xA6;
  longImage.resize(3000, 0xEE);
  writeFile(dir.file("long.bin"), longImage);
  ASSERT_EQ(recoverBin(library, 1, dir.file("long.bin").c_str()), 0);
  longImage.resize(2048);
  const std::vector<uint16_t> after = eepromWords(1);
  EXPECT_EQ(bytesOf(after, 2048), longImage);
  EXPECT_TRUE(std::equal(after.begin() + 1024, after.end(), before.begin() + 1024));

  ASSERT_EQ(recoverBin(library, 1, backup.c_str()), 0);
  EXPECT_EQ(bytesOf(eepromWords(1), 2048), original);
}

TEST_F(EepromWrite, FailuresAreReportedAndLoseNothing) {
  const std::string backup = dir.file("kept.bin");
  writeFile(backup, std::vector<uint8_t>(2048, 0x77));
  EXPECT_EQ(backupBin(library, 0, dir.file("no-such-dir/x.bin").c_str()), 68);
  EXPECT_EQ(backupBin(library, 0, nullptr), 56);
  EXPECT_EQ(backupBin(library, 2, backup.c_str()), 2);
  const uint64_t writes = eepromWrites(0);
  EXPECT_EQ(recoverBin(library, 0, dir.file("missing.bin").c_str()), 69);
  EXPECT_EQ(recoverBin(library, 0, dir.path().c_str()), 69) << "a directory";
  EXPECT_EQ(eepromWrites(0), writes);

  sim("eeprom-busy 1 forever");
  EXPECT_EQ(backupBin(library, 0, backup.c_str()), 66);
  EXPECT_EQ(readFile(backup), std::vector<uint8_t>(2048, 0x77)) << "the old backup stays";
  std::vector<uint8_t> buffer(16, 0xA5);
  EXPECT_EQ(readEep(library, 0, 16, buffer.data()), 66);
  EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0)) << "nothing stale is handed out";
  EXPECT_EQ(setDeviceId(library, 0, 7), 66);
  sim("eeprom-busy 1 off");
}

std::array<uint8_t, kSiiConfigBytes> configArea(const std::vector<uint16_t>& words) {
  std::array<uint8_t, kSiiConfigBytes> bytes{};
  const std::vector<uint8_t> all = bytesOf(words, kSiiConfigBytes);
  std::copy(all.begin(), all.end(), bytes.begin());
  return bytes;
}

TEST_F(EepromWrite, DeviceIdGoesIntoWordFourWithTheChecksumOfTheNewArea) {
  ASSERT_EQ(setDeviceId(library, 0, 0x1234), 0);
  const std::vector<uint16_t> words = eepromWords(0);
  EXPECT_EQ(words[ecat::sii::kWordAlias], 0x1234);
  EXPECT_EQ(words[ecat::sii::kWordChecksum], siiConfigChecksum(configArea(words)));
  EXPECT_EQ(failedWord(0), -1);
  sim("power-cycle 1");
  EXPECT_EQ(bus->command("read 1 0x12 2"), "ok 34 12") << "the alias loads at power-on";
}

TEST_F(EepromWrite, DeviceIdFailuresLeaveAConsistentArea) {
  const std::vector<uint16_t> before = eepromWords(0);
  const uint64_t writes = eepromWrites(0);
  EXPECT_EQ(setDeviceId(library, 0, 0x10000), 13);
  EXPECT_EQ(eepromWrites(0), writes) << "an ID out of range writes nothing";
  EXPECT_EQ(setDeviceId(library, 2, 1), 2);

  sim("eeprom-stuck 1 7");
  EXPECT_EQ(setDeviceId(library, 0, 0x4321), 12);
  EXPECT_EQ(failedWord(0), ecat::sii::kWordChecksum);
  const std::vector<uint16_t> after = eepromWords(0);
  EXPECT_EQ(after[ecat::sii::kWordAlias], before[ecat::sii::kWordAlias])
      << "the old ID goes back when its checksum does not take";
  EXPECT_EQ(after[ecat::sii::kWordChecksum], siiConfigChecksum(configArea(after)));
}

// Byte address of the first character of the device's name (string 1 of the strings category).
size_t nameAddress(const std::vector<uint8_t>& image) {
  size_t at = 2 * ecat::sii::kFirstCategoryWord;
  while (at + 4 < image.size()) {
    const uint16_t type = static_cast<uint16_t>(image[at] | image[at + 1] << 8);
    if (type == ecat::sii::kCategoryStrings) return at + 4 + 2;  // count byte, length byte
    at += 4 + 2 * static_cast<size_t>(image[at + 2] | image[at + 3] << 8);
  }
  return 0;
}

TEST_F(EepromWrite, NamesReadAfterAWriteComeFromTheNewContents) {
  MasterContext& context = library.master.context;
  char name[kMaxNameLength + 1] = {};
  ASSERT_TRUE(siiString(context, name, 1, 1));
  ASSERT_STREQ(name, "plain device");
  std::vector<uint8_t> image = bytesOf(eepromWords(0), 2048);
  const size_t at = nameAddress(image);
  ASSERT_NE(at, 0u);
  image[at] = 'P';
  std::vector<uint16_t> words(1024);
  std::memcpy(words.data(), image.data(), image.size());
  ASSERT_EQ(writeEep(library, 0, static_cast<uint16_t>(at + 2), words.data()), 0);
  ASSERT_TRUE(siiString(context, name, 1, 1));
  EXPECT_STREQ(name, "Plain device");
}

}  // namespace
}  // namespace orvx::testing
