// The settings window's description files and settings files.
#include "sdo_files.h"

#include <gtest/gtest.h>

#include <random>

#include "temp_folder.h"

namespace orvx::utility {
namespace {

// Gives each test its own folder through the path, write and read helpers of TempFolderTest.
class SdoFilesTest : public orvx::testing::TempFolderTest {};

// The product is printed in hex without leading zeros, and the revision's top 12 bits follow. For
// example, 0x00100000 gives 001, 0x01000000 gives 010, 0x00A00000 gives A and 0xABC00000 gives
// ABC.
TEST(SdoFiles, DescriptionFilesAreNamedByProductAndRevisionMajor) {
  const struct {
    uint32_t product, revision;
    const char* name;
  } cases[] = {
      {0x00001BC3, 0x00100000, "1BC3001.ini"},   {0x40F10001, 0x00000001, "40F10001000.ini"},
      {0x00E10006, 0x00000000, "E10006000.ini"}, {0x00001BC3, 0x01000000, "1BC3010.ini"},
      {0x00001BC3, 0x00A00000, "1BC3A.ini"},     {0x00001BC3, 0xABC00000, "1BC3ABC.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(descriptionFileName(c.product, c.revision), c.name);
  // Flag 1 reads R and 3 reads R/W, while 0 shows a question mark. flagOfText turns the text back,
  // W into 2 and ? into 0.
  EXPECT_EQ(flagText(1), "R");
  EXPECT_EQ(flagText(3), "R/W");
  EXPECT_EQ(flagText(0), "?");
  EXPECT_EQ(flagOfText("W"), 2);
  EXPECT_EQ(flagOfText("?"), 0);
}

// TOTAL counts the [SDOn] sections to read. Numbers in them are hex, and an object without SIZE
// gets size 4.
TEST_F(SdoFilesTest, ADescriptionFileIsReadWithItsDefaults) {
  const SdoFile file = readDescriptionFile(
      write("d.ini",
            "[INFO]\nTYPE=INIT\nTOTAL=3\n"
            "[SDO0]\nNAME=Ch0 Output Range\nINDEX=8000\nSUB=9\nFLAG=3\nCOMMENT=range\n"
            "[SDO1]\nNAME=" +
                std::string(50, 'n') +
                "\nINDEX=18010\nSUB=1FF\nFLAG=0\nSIZE=1\n"
                "[SDO2]\n"));
  ASSERT_EQ(file.status, SdoFile::Status::kOk);
  ASSERT_EQ(file.objects.size(), 3u);
  EXPECT_EQ(file.objects[0].name, "Ch0 Output Range");
  EXPECT_EQ(file.objects[0].index, 0x8000);
  EXPECT_EQ(file.objects[0].subIndex, 9);
  EXPECT_EQ(file.objects[0].flag, 3);
  EXPECT_EQ(file.objects[0].size, 4);
  EXPECT_EQ(file.objects[1].name, std::string(kSdoTextLength, 'n'));
  // INDEX 18010 is cut to its low 16 bits and SUB 1FF to its low 8, whereas a settings file
  // refuses such numbers.
  EXPECT_EQ(file.objects[1].index, 0x8010);   // 16 bits
  EXPECT_EQ(file.objects[1].subIndex, 0xFF);  // 8 bits
  EXPECT_EQ(file.objects[1].size, 1);
  EXPECT_EQ(file.objects[2].name, "0");  // a missing key reads as "0"
  EXPECT_EQ(file.objects[2].comment, "0");
}

TEST_F(SdoFilesTest, DescriptionFilesOfAnotherKindOrTooManyObjects) {
  SdoFile file = readDescriptionFile(write("b.ini", "[INFO]\nTYPE=BACKUP\nTOTAL=1\n"));
  EXPECT_EQ(file.status, SdoFile::Status::kTypeError);
  EXPECT_EQ(file.detail, "BACKUP");
  // The explicit length 27 keeps the NUL inside the string; the reader skips it, so the type still
  // reads as INIT.
  file = readDescriptionFile(write("n.ini", std::string("[INFO]\nTYPE=IN\0IT\nTOTAL=1\n", 27)));
  EXPECT_EQ(file.status, SdoFile::Status::kOk);  // NULs in the type are ignored
  // A TOTAL above kMaxSdoObjects is reported with its own text, yet the objects are still filled
  // up to that limit.
  file = readDescriptionFile(write("o.ini", "[INFO]\nTYPE=INIT\nTOTAL=721\n"));
  EXPECT_EQ(file.status, SdoFile::Status::kOverflow);
  EXPECT_EQ(file.detail, "721");
  EXPECT_EQ(file.objects.size(), size_t{kMaxSdoObjects});  // the grid stays usable
  file = readDescriptionFile(path("missing.ini"));
  EXPECT_EQ(file.status, SdoFile::Status::kUnreadable);
}

// Each row is index, subindex, name, flag text, comment and value. The file is written with CRLF
// line ends and the INFO section first, and the flag texts R/W and ? are stored as 3 and 0.
TEST_F(SdoFilesTest, ExportedSettingsReadBack) {
  const std::vector<SettingsRow> rows = {{"8000", "9", "Ch0 Output Range", "R/W", "c0", "2"},
                                         {"8010", "9", "Ch1 Output Range", "?", "c1", "-7"}};
  ASSERT_TRUE(writeSettingsFile(path("s.ini"), "0x1BC1/0x0", rows));
  EXPECT_EQ(read("s.ini"),
            "[INFO]\r\nTOTAL=2\r\nDEVICEID=0x1BC1/0x0\r\nTYPE=BACKUP\r\n"
            "[SDO0]\r\nNAME=Ch0 Output Range\r\nINDEX=8000\r\nSUB=9\r\nFLAG=3\r\nCOMMENT=c0\r\n"
            "VALUE=2\r\n"
            "[SDO1]\r\nNAME=Ch1 Output Range\r\nINDEX=8010\r\nSUB=9\r\nFLAG=0\r\nCOMMENT=c1\r\n"
            "VALUE=-7\r\n");
  // The second argument is the device ID the file must carry.
  const SdoFile file = readSettingsFile(path("s.ini"), "0x1BC1/0x0");
  ASSERT_EQ(file.status, SdoFile::Status::kOk);
  ASSERT_EQ(file.objects.size(), 2u);
  EXPECT_EQ(file.objects[1].index, 0x8010);
  EXPECT_EQ(file.objects[1].value, -7);
  EXPECT_EQ(file.objects[1].flag, 0);
  EXPECT_FALSE(writeSettingsFile(path("no-folder/s.ini"), "x", rows));
}

// Any refusal leaves objects empty. The type is checked before the device ID: the first case has
// no DEVICEID at all yet reports kTypeError.
TEST_F(SdoFilesTest, SettingsFilesAreCheckedBeforeAnythingIsTaken) {
  const std::string good =
      "[INFO]\nTOTAL=1\nDEVICEID=0x1BC1/0x0\nTYPE=BACKUP\n[SDO0]\nINDEX=8000\nSUB=9\nVALUE=1\n";
  const struct {
    std::string text;
    SdoFile::Status status;
    const char* detail;
  } cases[] = {
      {"[INFO]\nTYPE=INIT\n", SdoFile::Status::kTypeError, "INIT"},
      {"[INFO]\nTYPE=BACKUP\nDEVICEID=0xF10003/0x0\n", SdoFile::Status::kIdError, "0xF10003/0x0"},
      {"[INFO]\nTYPE=BACKUP\nDEVICEID=0x1BC1/0x0\nTOTAL=721\n", SdoFile::Status::kOverflow, "721"},
      // Save writes what the file says: a value, index or subindex that is not one is refused.
      {good + "[SDO0]\n", SdoFile::Status::kOk, ""},
      {std::string(good).replace(good.find("VALUE=1"), 7, "VALUE=Err(63)"),
       SdoFile::Status::kBadValue, "SDO0"},
      {std::string(good).replace(good.find("VALUE=1"), 7, "VALUE=4294967296"),
       SdoFile::Status::kBadValue, "SDO0"},
      {std::string(good).replace(good.find("INDEX=8000"), 10, "INDEX=10000"),
       SdoFile::Status::kBadValue, "SDO0"},
      {std::string(good).replace(good.find("SUB=9"), 5, "SUB=x"), SdoFile::Status::kBadValue,
       "SDO0"},
  };
  // A repeated, empty [SDO0] header is accepted. The refused files carry a value that is not a
  // number, 4294967296 which is beyond 32 bits, a five-digit index beyond 16 bits, and a subindex
  // that is not hex, each reported by its section name.
  for (const auto& c : cases) {
    const SdoFile file = readSettingsFile(write("c.ini", c.text), "0x1BC1/0x0");
    EXPECT_EQ(file.status, c.status) << c.text;
    EXPECT_EQ(file.detail, c.detail) << c.text;
    if (c.status != SdoFile::Status::kOk) {
      EXPECT_TRUE(file.objects.empty()) << c.text;
    }
  }
}

// Mangled settings and description files (run in the address-sanitizer build): refused or read,
// never more objects than the tables hold, and nothing but numbers of their kind taken.
TEST_F(SdoFilesTest, SurvivesMangledFiles) {
  // The seed holds the extremes: the lowest and highest 32-bit values, index FFFF, subindex FF and
  // a SIZE of 1.
  const std::string seed =
      "[INFO]\r\nTYPE=BACKUP\r\nDEVICEID=0x1\r\nTOTAL=2\r\n[SDO0]\r\nINDEX=8000\r\nSUB=9\r\n"
      "VALUE=-2147483648\r\n[SDO1]\r\nINDEX=FFFF\r\nSUB=FF\r\nVALUE=2147483647\r\nSIZE=1\r\n";
  const std::string pieces[] = {"9", "F", "-", "=", "[", "]", "\n", "7", "\0", "INIT"};
  // A fixed seed makes every run mangle the same 300 files.
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::string text = seed;
    for (int edit = 0; edit < 6; ++edit) {
      // Taking the modulus of size plus one lets a piece land at the very end as well.
      text.insert(random() % (text.size() + 1), pieces[random() % std::size(pieces)]);
    }
    const std::string file = write("m.ini", text);
    const SdoFile settings = readSettingsFile(file, "0x1");
    EXPECT_LE(settings.objects.size(), size_t{kMaxSdoObjects});
    for (const SdoDescription& object : settings.objects) {
      // Whatever the file says, a taken object's size is 1, 2 or 4 bytes.
      EXPECT_TRUE(object.size == 1 || object.size == 2 || object.size == 4);
    }
    // The same mangled file also goes through the description reader, which has no device ID to
    // check.
    EXPECT_LE(readDescriptionFile(file).objects.size(), size_t{kMaxSdoObjects});
  }
}

}  // namespace
}  // namespace orvx::utility
