// The service tools' logic without their windows: the EEPROM dump and image, file names, the
// texts they make, and the device versions as the programs show them.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <tuple>

#include "eeprom_image.h"
#include "segment_startup.h"
#include "tool_texts.h"

namespace orvx::tools {
namespace {

// Joins the copies with single blanks and no trailing blank, so repeated("FF", 3) is "FF FF FF".
std::string repeated(const std::string& item, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += (i ? " " : "") + item;
  return text;
}

// 2048 bytes at 16 per row give 128 rows. Each row starts with its offset as four hex digits and
// two blanks.
TEST(EepromDump, AnErasedImageShows128RowsOfFfTheLastAt07F0) {
  EepromBytes erased;
  erased.fill(0xFF);
  const std::vector<std::string> rows = dumpRows(erased);
  ASSERT_EQ(rows.size(), 128u);
  EXPECT_EQ(rows.front(), "0000  " + repeated("FF", 16));
  EXPECT_EQ(rows[1], "0010  " + repeated("FF", 16));
  EXPECT_EQ(rows.back(), "07F0  " + repeated("FF", 16));
}

TEST(EepromDump, BytesAreUpperCaseHexInTheirOrder) {
  EepromBytes image{};
  // Byte i holds the low 8 bits of i*7 + 0xA0, so neighbours differ by 7 and the values wrap past
  // FF.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 0xA0);
  const std::vector<std::string> rows = dumpRows(image);
  EXPECT_EQ(rows[0], "0000  A0 A7 AE B5 BC C3 CA D1 D8 DF E6 ED F4 FB 02 09");
  // Row 0x7A starts at byte 1952, and 1952*7 + 160 = 13824 = 0x3600, whose low byte is 00. The
  // 18-byte image below ends with bytes 16 and 17, which hold 0x10 and 0x17.
  EXPECT_EQ(rows[0x7A], "07A0  00 07 0E 15 1C 23 2A 31 38 3F 46 4D 54 5B 62 69");
  // A short image ends with a short row.
  EXPECT_EQ(dumpRows(std::span<const uint8_t>(image.data(), 18)).back(), "0010  10 17");
}

// Byte 2k is the low half of word k and byte 2k+1 the high half, so 0x3C and 0x5A give 0x5A3C, and
// bytes 2046 and 2047 make the last of the 1024 words.
TEST(EepromImage, WordsAreTakenLittleEndian) {
  EepromBytes image{};
  image[0] = 0x3C;
  image[1] = 0x5A;
  image[2046] = 0x01;
  image[2047] = 0x80;
  const EepromWords words = toWords(image);
  EXPECT_EQ(words[0], 0x5A3C);
  EXPECT_EQ(words[1], 0);
  EXPECT_EQ(words[1023], 0x8001);
}

// Adapter entries join index and text with a dash, module entries with a blank. The backup path is
// the folder, a slash, the vendor ID in decimal and .bin.
TEST(ToolTexts, EntriesFileNamesAndMessages) {
  EXPECT_EQ(adapterEntry(0, "eth0 (Intel I210)"), "0-eth0 (Intel I210)");
  EXPECT_EQ(moduleEntry(12, "QM-7112-32"), "12 QM-7112-32");
  // The maker's vendor ID 0x00715A3C, in decimal.
  EXPECT_EQ(defaultBackupPath("/opt/orvx/bin", 0x00715A3C), "/opt/orvx/bin/7428668.bin");
  EXPECT_EQ(withStatus("Write EEPROM Error!", 12), "Write EEPROM Error!12");
  EXPECT_EQ(withStatus("Firmware Update fail!", -1), "Firmware Update fail!-1");
  EXPECT_EQ(firmwareUpdatedMessage("V2.07"),
            "Firmware Update to VerV2.07!!Power cycle required and restart program to take "
            "effect for newest firmware");
}

// Only the form of the date is checked, since the version does not give it. Without a version the
// caption is the bare title.
TEST(ToolTexts, TheUpdatersCaptionCarriesVersionAndReleaseMonth) {
  const std::string caption = updaterCaption(FileVersion{1, 2, 0, 7});
  EXPECT_TRUE(
      std::regex_match(caption, std::regex(R"(ORVX Firmware Updater\(V1\.2,\d{4}/\w{3}\))")))
      << caption;
  EXPECT_EQ(updaterCaption(std::nullopt), "ORVX Firmware Updater");
}

// The last part of the path must end in .efw, in any case. A bare efw and a folder named x.efw do
// not count.
TEST(ToolTexts, FirmwareFilesAreKnownByTheirExtension) {
  const std::pair<const char*, bool> cases[] = {
      {"/home/u/QM7112_V2.efw", true},
      {"C.EFW", true},
      {"a.Efw", true},
      {"a.bin", false},
      {"efw", false},
      {"a.efw.bin", false},
      {"", false},
      {"/x.efw/a", false},
  };
  for (const auto& [path, firmware] : cases) EXPECT_EQ(isFirmwareFile(path), firmware) << path;
}

// Codes 66 to 69 get an explanation. For 67, a word of 0 or more is shown as four hex digits, and
// -1 gives the general data text. The other codes here give an empty text.
TEST(ToolTexts, TheEepromAndImageFileCodesAreExplained) {
  const std::string partOfTheData = " not taken, the EEPROM may hold part of the new data";
  const std::tuple<int, int32_t, std::string> cases[] = {
      {66, -1, "EEPROM access fail, the module did not answer"},
      {67, 0x1F, "EEPROM word 0x001F" + partOfTheData},
      {67, 0x3FF, "EEPROM word 0x03FF" + partOfTheData},
      {67, -1, "EEPROM data" + partOfTheData},
      {68, -1, "BIN file can not be created: /m/7428668.bin"},
      {69, -1, "BIN file can not be read: /m/7428668.bin, the EEPROM is not changed"},
      {0, -1, ""},  // older codes keep their message as it stands
      {12, 4, ""},
      {64, -1, ""},
      {-1, -1, ""},
  };
  for (const auto& [status, word, text] : cases) {
    EXPECT_EQ(failureDetail(status, "/m/7428668.bin", word), text) << status;
  }
}

// ORVX_GetDeviceVersion of a fake library: texts written over the caller's blanks.
const char* fakeHardware = nullptr;
const char* fakeSoftware = nullptr;
// The hardware text is copied without its terminator and the software text with it. No software
// text means status 62.
int16_t fakeVersion(uint32_t, char* hardware, char* software) {
  if (fakeHardware) std::memcpy(hardware, fakeHardware, std::strlen(fakeHardware));
  if (fakeSoftware) std::memcpy(software, fakeSoftware, std::strlen(fakeSoftware) + 1);
  return fakeSoftware ? 0 : 62;
}

// Every blank goes, inner ones too: " V2. 07 " becomes V2.07, and HW 1.0 followed by the buffer's
// blanks becomes HW1.0. When nothing is written, both read empty.
TEST(DeviceVersions, BlanksAreRemovedAndAModuleThatSaysNothingShowsNothing) {
  app::LibraryTable lib;
  lib.getDeviceVersion = fakeVersion;
  fakeHardware = "HW 1.0";  // no terminator of its own: the buffer's blanks follow
  fakeSoftware = " V2. 07 ";
  app::DeviceVersions versions = app::readDeviceVersions(lib, 0);
  EXPECT_EQ(versions.status, 0);
  EXPECT_EQ(versions.hardware, "HW1.0");
  EXPECT_EQ(versions.firmware, "V2.07");
  fakeHardware = fakeSoftware = nullptr;
  versions = app::readDeviceVersions(lib, 0);
  EXPECT_EQ(versions.status, 62);
  EXPECT_EQ(versions.hardware, "");
  EXPECT_EQ(versions.firmware, "");
}

}  // namespace
}  // namespace orvx::tools
