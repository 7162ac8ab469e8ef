/*
 * Checks how readDriveList turns CSV text into a DriveList and how its entries are then used.
 * driveKindOf derives a kind from the three flags, the block-size functions map that kind to
 * sizes, and findDrive looks a drive up by vendor and product. Most tests go through parse; the
 * axis-count test also passes an ErrorRing to check what readDriveList reports, and the last test
 * reads a real temporary file.
 */
#include "api/drive_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace orvx {
namespace {

DriveList parse(const std::string& text) {
  std::istringstream in(text);
  DriveList list;
  list.count = 77;  // a list is replaced, not appended to
  readDriveList(in, list);
  return list;
}

// The header line adds no drive. Hex fields need 0x in either case, spaces around a field and a
// CRLF ending are tolerated, and -1 wraps to 0xFFFFFFFF in the unsigned product code.
TEST(DriveList, HeaderIsSkippedAndFieldsAreHexOrDecimal) {
  DriveList list = parse(
      "VendorID,ProductCode,Axes,Spare,TorqueActual,Velocity,Torque\n"
      "0x000000AB,1234,2,0x7,0,0,0\n"
      "  0xabcDEF01, 0x10 ,3,9,1,1,0\r\n"
      "x0x1F,-1,1,0,0,0,1\n");
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.entries[0].vendorId, 0xABu);
  EXPECT_EQ(list.entries[0].productCode, 1234u);
  EXPECT_EQ(list.entries[0].axisCount, 2);
  EXPECT_EQ(list.entries[0].spare, 7);
  EXPECT_EQ(list.entries[1].vendorId, 0xABCDEF01u);
  EXPECT_EQ(list.entries[1].productCode, 0x10u);
  EXPECT_EQ(list.entries[1].velocityFlag, 1);
  EXPECT_EQ(list.entries[1].actualTorqueFlag, 1);
  EXPECT_EQ(list.entries[2].vendorId, 0x1Fu);  // "0x" anywhere in the field
  EXPECT_EQ(list.entries[2].productCode, 0xFFFFFFFFu);
  EXPECT_EQ(list.entries[2].torqueFlag, 1);
}

// A drive without axes, or with a count that is no byte at all, cannot be set up: its line is
// ignored; more than four axes are limited to four. Both say so on the error list.
TEST(DriveList, AxisCountsOutsideOneToFourAreIgnoredOrLimitedAndReported) {
  // Counts are taken as 32-bit values before the byte check. 0x102 is 258, and 99999999999 minus
  // 23 times 4294967296 leaves 1215752191, so both exceed 255 and their lines are ignored.
  const struct {
    const char* field;
    uint8_t axes;  // 0: the line adds no drive
    const char* report;
  } cases[] = {
      {"1", 1, nullptr},
      {"4", 4, nullptr},
      {"6", 4, "DRIVE LIST line:2 axis count:6 limited to 4\n"},
      {"255", 4, "DRIVE LIST line:2 axis count:255 limited to 4\n"},
      {"0", 0, "DRIVE LIST line:2 axis count:0 line ignored\n"},
      {"256", 0, "DRIVE LIST line:2 axis count:256 line ignored\n"},
      {"0x102", 0, "DRIVE LIST line:2 axis count:258 line ignored\n"},
      {"4294967296", 0, "DRIVE LIST line:2 axis count:0 line ignored\n"},  // wraps to 0
      {"99999999999", 0, "DRIVE LIST line:2 axis count:1215752191 line ignored\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::istringstream in(std::string("VendorID\n1,2,") + c.field + ",0,0,0,0\n3,4,1,0,0,0,0\n");
    DriveList list;
    ErrorRing errors;
    readDriveList(in, list, &errors);
    // An ignored line leaves only the line-3 drive; otherwise the case's drive is entry 0.
    ASSERT_EQ(list.count, c.axes != 0 ? 2 : 1);
    EXPECT_EQ(list.entries[0].axisCount, c.axes != 0 ? c.axes : 1);
    EXPECT_EQ(list.entries[list.count - 1].vendorId, 3u) << "the next line is read as before";
    ErrorRecord record;
    if (c.report == nullptr) {
      EXPECT_FALSE(errors.popError(record));
      continue;
    }
    ASSERT_TRUE(errors.popError(record));
    const std::string text = errorToText(record);
    // The text is cut at DRIVE so that the time prefix errorToText adds does not matter.
    EXPECT_EQ(text.substr(text.find("DRIVE")), c.report);
  }
}

// The torque flag overrides the other two. Otherwise velocity picks the velocity kinds, and actual
// torque picks the TorqueActual variants. Output blocks are 19, 23 or 29 by base mode. Input
// blocks are 19 whenever torque is read back and 17 otherwise.
TEST(DriveList, FlagsGiveTheDriveKind) {
  const struct {
    const char* flags;  // actual torque, velocity, torque
    DriveKind kind;
    uint16_t outputBlock, inputBlock;
  } cases[] = {
      {"0,0,0", DriveKind::Position, 19, 17},   {"1,0,0", DriveKind::PositionTorqueActual, 19, 19},
      {"0,1,0", DriveKind::Velocity, 23, 17},   {"1,1,0", DriveKind::VelocityTorqueActual, 23, 19},
      {"0,0,1", DriveKind::Torque, 29, 19},     {"1,1,1", DriveKind::Torque, 29, 19},
      {"2,0x1,0", DriveKind::Velocity, 23, 17},  // only the value 1 sets a flag
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    DriveList list = parse(std::string("0x100,0x200,6,0,") + c.flags + "\n");
    ASSERT_EQ(list.count, 1);
    DriveKind kind = driveKindOf(list.entries[0]);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(axisOutputBlockSize(kind), c.outputBlock);
    EXPECT_EQ(axisInputBlockSize(kind), c.inputBlock);
  }
}

// A line needs all seven fields. The first and last lines are short and the blank line has none.
// Fields past the seventh are ignored, and an empty field still counts as present.
TEST(DriveList, IncompleteLineAddsNoDrive) {
  DriveList list = parse(
      "0x10,0x20,1\n"
      "0x30,0x40,2,0,1,0,0,extra,fields\n"
      "\n"
      "0x50,,3,0,0,0,1\n"
      "0x60,0x70\n");
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.entries[0].vendorId, 0x30u);
  EXPECT_EQ(list.entries[0].axisCount, 2);
  EXPECT_EQ(list.entries[1].vendorId, 0x50u);
  EXPECT_EQ(list.entries[1].productCode, 0u);  // an empty field reads as 0
  EXPECT_EQ(list.entries[1].torqueFlag, 1);
  // The unfinished last line leaves nothing behind the count.
  EXPECT_EQ(list.entries[2].vendorId, 0u);
}

TEST(DriveList, OnlyTheFirst127CharactersOfALineCount) {
  // What follows character 127 would read as a complete drive if it were taken as a line.
  std::string overlong = "0x11,0x22,1,0,0,0,0," + std::string(107, ' ') + "0x99,0x98,1,0,0,0,0";
  // The torque flag is the 127th character; one more digit would make it 12.
  std::string full = "0x33,0x44,1,0,0,0," + std::string(108, ' ') + "1";
  // 18 characters of fields, 108 spaces and the flag make 127. In the overlong line, 20 characters
  // and 107 spaces reach 127 just before the second drive.
  ASSERT_EQ(full.size(), 127u);
  // Three lines give three drives. Characters from the 128th on are discarded, not read as a new
  // line or as more of the last field.
  DriveList list = parse(overlong + "\n" + full + "\n" + full + "2\n");
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.entries[0].vendorId, 0x11u);
  EXPECT_EQ(list.entries[1].vendorId, 0x33u);
  EXPECT_EQ(list.entries[1].torqueFlag, 1);
  EXPECT_EQ(list.entries[2].vendorId, 0x33u);
  EXPECT_EQ(list.entries[2].torqueFlag, 1);
  EXPECT_EQ(findDrive(list, 0x99, 0x98), nullptr);
}

// Of 101 lines, the one with vendor 100 exceeds the capacity and is dropped without displacing
// earlier entries.
TEST(DriveList, KeepsTheFirstHundredEntries) {
  std::string text;
  for (int i = 0; i < 101; ++i) text += std::to_string(i) + ",7,1,0,0,0,0\n";
  DriveList list = parse(text);
  ASSERT_EQ(list.count, kMaxDriveEntries);
  EXPECT_EQ(list.entries[99].vendorId, 99u);
  EXPECT_EQ(findDrive(list, 100, 7), nullptr);
}

TEST(DriveList, LookupFindsTheFirstMatch) {
  // Two entries match vendor 1, product 2, and the first one, with one axis, must win. Arguments
  // are vendor then product, so the swapped lookup finds nothing.
  DriveList list = parse("1,2,1,0,0,0,0\n1,3,2,0,0,0,0\n1,2,3,0,0,0,0\n");
  const DriveEntry* drive = findDrive(list, 1, 2);
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(drive->axisCount, 1);
  EXPECT_EQ(findDrive(list, 2, 1), nullptr);
}

// A missing file returns false and leaves an empty list. The written file, with a two-field header
// and CRLF endings, gives one position drive with actual torque.
TEST(DriveList, ReadsAFileAndReportsAMissingOne) {
  char dir[] = "/tmp/orvx-drives-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/DriveInfo.csv";
  DriveList list;
  EXPECT_FALSE(readDriveListFile(path, list));
  EXPECT_EQ(list.count, 0);
  std::ofstream(path) << "VendorID,ProductCode\r\n0x00000AAA,0x3,2,0,1,0,0\r\n";
  EXPECT_TRUE(readDriveListFile(path, list));
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(driveKindOf(list.entries[0]), DriveKind::PositionTorqueActual);
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace orvx
