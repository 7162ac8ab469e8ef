// Feeds the drive list reader random and mutated files. Run it in the address-sanitizer build,
// where an out-of-bounds access or undefined arithmetic fails the test.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "api/drive_list.h"

namespace orvx {
namespace {

// The seeds are a header line, a valid row, numbers out of range with a negative count, bare hex
// prefixes, and a long run of empty fields.
const char* const kSeeds[] = {
    "VendorID,ProductCode,Axes,Spare,TorqueActual,Velocity,Torque\n",
    "0x00000AAA,0x00000003,2,0,1,0,0\n",
    "4294967295,99999999999999999999,-6,0x,1,1,1\r\n",
    "0x,0x0x0x,,,,,\n",
    ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n",
};

// Applies one to eight random edits: insert one byte, erase up to 16, insert up to 299 copies of
// one character, copy a piece of the text, or insert a whole seed.
std::string mutate(std::string text, std::mt19937& random) {
  std::uniform_int_distribution<int> op(0, 4);
  int edits = std::uniform_int_distribution<int>(1, 8)(random);
  for (int i = 0; i < edits; ++i) {
    // at may equal the size, so inserts can append; the erase case checks at first because erasing
    // at the end does nothing.
    size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    switch (op(random)) {
      case 0:
        text.insert(at, 1, static_cast<char>(random() & 0xFF));
        break;
      case 1:
        if (at < text.size()) text.erase(at, 1 + random() % 16);
        break;
      case 2:
        // The literal has seven characters, so the index stays off the terminator.
        text.insert(at, random() % 300, static_cast<char>("0x9,\n f"[random() % 7]));
        break;
      case 3:
        // at / 2 never exceeds the size, so substr always has a valid start, and a length past the
        // end is cut short.
        text.insert(at, text.substr(at / 2, random() % 200));
        break;
      case 4:
        text.insert(at, kSeeds[random() % std::size(kSeeds)]);
        break;
    }
  }
  return text;
}

// Whatever the input, the count stays within the table, flags are 0 or 1, and every stored entry
// is found by its own vendor and product code.
void expectSane(const DriveList& list) {
  ASSERT_LE(list.count, kMaxDriveEntries);
  for (size_t i = 0; i < list.count; ++i) {
    const DriveEntry& entry = list.entries[i];
    EXPECT_LE(entry.axisCount, kMaxAxesPerDrive);
    EXPECT_LE(entry.actualTorqueFlag, 1);
    EXPECT_LE(entry.velocityFlag, 1);
    EXPECT_LE(entry.torqueFlag, 1);
    EXPECT_NE(findDrive(list, entry.vendorId, entry.productCode), nullptr);
  }
  if (list.count < kMaxDriveEntries) {
    // When the table is not full, the slot after the last entry has vendor 0.
    EXPECT_EQ(list.entries[list.count].vendorId, 0u);
  }
}

TEST(DriveListFuzz, RandomAndMutatedFilesKeepTheListSane) {
  // The fixed seed makes every run feed the same inputs, so a failing round can be run again.
  std::mt19937 random(20240611);
  std::string corpus;
  for (const char* seed : kSeeds) corpus += seed;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // One round in four is up to 1999 random bytes; the rest mutate the seeds joined together.
    if (round % 4 == 0) {
      text.resize(random() % 2000);
      for (char& c : text) c = static_cast<char>(random() & 0xFF);
    } else {
      text = mutate(corpus, random);
    }
    std::istringstream in(text);
    DriveList list;
    readDriveList(in, list);
    expectSane(list);
    // The first failing round stops the test and prints its input escaped, so it can be turned
    // into a fixed case.
    if (HasFailure())
      FAIL() << "input of round " << round << ": " << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace orvx
