// SII images built from device models: configuration area and checksum, identity and mailbox
// words, the categories as a master reads them, and what the slave keys change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "master/ethercat_protocol.h"
#include "sim/segment_config.h"
#include "sim/sii_image.h"

namespace orvx::sim {
namespace {

using namespace ecat::sii;
using Words = std::vector<uint16_t>;

// Parses one slave spec and builds the image from its device model; a bad spec fails the test and
// builds from the default slave.
Words image(const std::string& spec) {
  SlaveConfig slave;
  std::string error;
  EXPECT_TRUE(parseSlaveSpec(spec, slave, error)) << error;
  return buildSiiImage(deviceModelOf(slave));
}

// A category as a master finds it walking from word 0x0040.
struct Category {
  // Category type as read from the header word.
  uint16_t type;
  uint16_t length;  // words
  // The payload as little-endian bytes, two per word, cut short if the image ends first.
  std::vector<uint8_t> bytes;
};

// Each header is a type word and a length in words; the next header follows at 2 + length words
// on, so a category at 0x40 with length 2 puts the next one at 0x44. The walk stops at
// kCategoryEnd or when no full header fits.
std::vector<Category> categories(const Words& w) {
  std::vector<Category> found;
  size_t at = kFirstCategoryWord;
  while (at + 1 < w.size() && w[at] != kCategoryEnd) {
    Category c{w[at], w[at + 1], {}};
    for (size_t i = 0; i < c.length && at + 2 + i < w.size(); ++i) {
      c.bytes.push_back(static_cast<uint8_t>(w[at + 2 + i]));
      c.bytes.push_back(static_cast<uint8_t>(w[at + 2 + i] >> 8));
    }
    found.push_back(c);
    // An oversized length such as 0x7FFF jumps past the image and ends the walk.
    at += 2u + c.length;
  }
  return found;
}

// First category of the type, or nullptr when the image has none.
const Category* find(const std::vector<Category>& all, uint16_t type) {
  for (const Category& c : all) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

// Byte 0 gives the number of strings; each string is a length byte followed by its characters,
// starting at byte 1.
std::vector<std::string> strings(const Category& c) {
  std::vector<std::string> out;
  size_t at = 1;
  for (int i = 0; i < c.bytes[0] && at < c.bytes.size(); ++i) {
    const size_t length = c.bytes[at];
    out.emplace_back(c.bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     c.bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
    at += 1 + length;
  }
  return out;
}

TEST(SiiImage, ChecksumIsTheStandardCrc8OverWordsZeroToSix) {
  struct Case {
    Words area;
    uint8_t crc;
  };
  // Words 0-6 with their CRC-8; the fourth case is the area of a plain slave with alias 7.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0}, 0x30},
      {{5, 0, 0, 0, 0, 0, 0}, 0x48},
      {{5, 0, 100, 0, 0x1234, 0, 0}, 0x7D},
      {{5, 0, 0, 0, 7, 0, 0}, 0x97},
  };
  for (const Case& c : cases) EXPECT_EQ(siiChecksum(c.area.data()), c.crc);
  // The image carries it in word 7.
  const Words w = image("plain alias=7");
  // Word 0 is 5 and word 4 holds alias 7, the fourth case above, so word 7 is 0x0097.
  EXPECT_EQ(w[kWordChecksum], 0x0097);
}

TEST(SiiImage, HeaderWordsOfThePlainDevice) {
  const Words w = image("plain alias=7 serial=0x12345678 revision=0x00020003");
  struct Case {
    uint16_t word;
    uint16_t value;
  };
  // Serial 0x12345678 is split low word first into words 0x0E and 0x0F, revision 0x00020003 into
  // 0x0C and 0x0D; size 15 is 16 Kbit (2048 bytes) minus 1, and 4096 bytes give 31.
  const Case cases[] = {
      {0x0000, 0x0005}, {0x0002, 0x0000},           {kWordAlias, 7},       {kWordVendorId, 0x0A55},
      {0x0009, 0x0000}, {0x000A, 0x0100},           {0x000B, 0x0000},      {kWordRevision, 0x0003},
      {0x000D, 0x0002}, {0x000E, 0x5678},           {0x000F, 0x1234},      {kWordRxMailbox, 0},
      {0x0019, 0},      {kWordMailboxProtocols, 0}, {kWordEepromSize, 15}, {kWordVersion, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(w[c.word], c.value) << "word 0x" << std::hex << c.word;

  const std::vector<Category> all = categories(w);
  ASSERT_EQ(all.size(), 6u);
  const uint16_t order[] = {kCategoryStrings,     kCategoryGeneral, kCategoryFmmu,
                            kCategorySyncManager, kCategoryTxPdo,   kCategoryRxPdo};
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].type, order[i]) << i;
  EXPECT_EQ(find(all, kCategoryFmmu)->bytes, (std::vector<uint8_t>{1, 2}));
  const std::vector<uint8_t> general = find(all, kCategoryGeneral)->bytes;
  ASSERT_EQ(general.size(), 32u);
  const std::vector<std::string> texts = strings(*find(all, kCategoryStrings));
  // String indices in the general category count from 1, hence the subtraction.
  EXPECT_EQ(texts.at(general[3] - 1), "plain device") << "name index";
  EXPECT_EQ(texts.at(general[0] - 1), "sim i/o") << "group index";
  EXPECT_EQ(texts.at(general[2] - 1), "SIM-PLAIN") << "order index";
  EXPECT_EQ(general[16], 0x11) << "ports 0 and 1: MII";
}

TEST(SiiImage, PlainDeviceMapsOneByteEachWayOnSm2AndSm3) {
  const std::vector<Category> all = categories(image("plain"));
  // SM category: SM0/SM1 unused, SM2 outputs (1 byte), SM3 inputs (1 byte).
  const std::vector<uint8_t> sms = find(all, kCategorySyncManager)->bytes;
  // Four sync manager entries of 8 bytes each.
  ASSERT_EQ(sms.size(), 32u);
  EXPECT_EQ(std::vector<uint8_t>(sms.begin(), sms.begin() + 16), std::vector<uint8_t>(16, 0));
  // Each entry begins with start address and length, little-endian: SM2 at 0x1000, SM3 at 0x1080,
  // one byte each; the last byte is 3 for the output and 4 for the input manager.
  EXPECT_EQ(std::vector<uint8_t>(sms.begin() + 16, sms.end()),
            (std::vector<uint8_t>{0x00, 0x10, 1, 0, 0x64, 0, 1, 3,  //
                                  0x80, 0x10, 1, 0, 0x20, 0, 1, 4}));
  // TxPDO 0x1A00: 8 entries of 1 bit at 0x6000:01..08 on SM3; RxPDO 0x1600 likewise on SM2.
  struct Case {
    uint16_t type;
    uint16_t pdo;
    uint8_t sm;
    uint16_t object;
  };
  for (const Case& c :
       {Case{kCategoryTxPdo, 0x1A00, 3, 0x6000}, Case{kCategoryRxPdo, 0x1600, 2, 0x7000}}) {
    const std::vector<uint8_t>& b = find(all, c.type)->bytes;
    // An 8-byte PDO header followed by eight 8-byte entries.
    ASSERT_EQ(b.size(), 8u + 8 * 8);
    EXPECT_EQ(b[0] | (b[1] << 8), c.pdo);
    EXPECT_EQ(b[2], 8) << "entries";
    EXPECT_EQ(b[3], c.sm);
    for (int e = 0; e < 8; ++e) {
      const uint8_t* entry = &b[8 + 8 * e];
      EXPECT_EQ(entry[0] | (entry[1] << 8), c.object);
      EXPECT_EQ(entry[2], e + 1) << "sub-index";
      EXPECT_EQ(entry[5], 1) << "bit length";
    }
  }
}

TEST(SiiImage, CoeDeviceDescribesItsMailbox) {
  const Words w = image("coe");
  // From the boot receive mailbox word through the protocols word inclusive: nine words, offsets
  // and sizes in pairs.
  const Words mailbox(w.begin() + kWordBootRxMailbox, w.begin() + kWordMailboxProtocols + 1);
  EXPECT_EQ(mailbox, (Words{0x1000, 128, 0x1080, 128, 0x1000, 128, 0x1080, 128, 0x001C}));
  const std::vector<Category> all = categories(w);
  const std::vector<uint8_t> general = find(all, kCategoryGeneral)->bytes;
  EXPECT_EQ(general[5], 0x2F) << "CoE: SDO, SDO info, PDO assign/config, complete access";
  EXPECT_EQ(general[6], 1) << "FoE";
  EXPECT_EQ(general[8], 1) << "SoE channels";
  EXPECT_EQ(strings(*find(all, kCategoryStrings)).at(general[3] - 1), "coe device");
  EXPECT_EQ(find(all, kCategoryFmmu)->bytes, (std::vector<uint8_t>{1, 2, 3, 0}));
  const std::vector<uint8_t> sms = find(all, kCategorySyncManager)->bytes;
  ASSERT_EQ(sms.size(), 32u);
  EXPECT_EQ(std::vector<uint8_t>(sms.begin(), sms.begin() + 16),
            (std::vector<uint8_t>{0x00, 0x10, 128, 0, 0x26, 0, 1, 1,  //
                                  0x80, 0x10, 128, 0, 0x22, 0, 1, 2}));
  // Behind the mailboxes: 0x1080 + 128 = 0x1100.
  EXPECT_EQ(sms[16] | (sms[17] << 8), 0x1100) << "outputs behind the mailboxes";
  EXPECT_EQ(sms[18], 2) << "one UINT16 output";
  EXPECT_EQ(sms[26], 6) << "UINT16 + UINT32 inputs";
}

TEST(SiiImage, SlaveKeysReshapeTheImage) {
  struct Case {
    const char* spec;
    uint16_t word;  // where the key shows in the header (0: check a category below)
    uint16_t value;
  };
  // mbx=64 shrinks both mailboxes, so the send mailbox starts at 0x1000 + 64 = 0x1040; with
  // protocols=coe the protocols word becomes 0x0004.
  const Case header[] = {
      {"coe mbx=64", kWordRxMailbox + 1, 64},
      {"coe mbx=64", kWordTxMailbox, 0x1040},
      {"coe protocols=coe", kWordMailboxProtocols, 0x0004},
      {"plain mbx=32", kWordMailboxProtocols, 0},
      {"plain eeprom-size=4096", kWordEepromSize, 31},
      {"plain dc=1", 0x0002, 100},
  };
  for (const Case& c : header) EXPECT_EQ(image(c.spec)[c.word], c.value) << c.spec;

  const std::vector<Category> named = categories(image("plain name=Gadget"));
  EXPECT_EQ(strings(*find(named, kCategoryStrings))[0], "Gadget");
  const std::vector<Category> bare = categories(image("coe nostrings=1"));
  EXPECT_EQ(find(bare, kCategoryStrings), nullptr);
  EXPECT_EQ(find(bare, kCategoryGeneral)->bytes[3], 0) << "no name index without strings";
  const std::vector<Category> many = categories(image("coe sms=20"));
  // 20 entries of 8 bytes are 160 bytes, 80 words.
  EXPECT_EQ(find(many, kCategorySyncManager)->length, 80) << "20 entries of 8 bytes";
  const std::vector<uint8_t> general =
      find(categories(image("plain ebus=-120 nolrw=1")), kCategoryGeneral)->bytes;
  // Bytes 12-13 read as a signed little-endian value keep the negative current.
  EXPECT_EQ(static_cast<int16_t>(general[12] | (general[13] << 8)), -120);
  EXPECT_EQ(general[11], 0x02) << "flag: cannot take LRW";
}

TEST(SiiImage, GarbageBreaksTheCategoriesAsAsked) {
  const std::vector<Category> longName = categories(image("plain garbage=long-string"));
  EXPECT_GT(strings(*find(longName, kCategoryStrings))[0].size(), 40u);

  const Words noEnd = image("plain garbage=no-end");
  // The image is padded to the full 1024 words.
  EXPECT_EQ(noEnd.size(), 1024u) << "fills the whole 2 KiB EEPROM";
  const std::vector<Category> walked = categories(noEnd);
  // The zero words after the last category walk as headers of type 0 and length 0 until the image
  // ends.
  EXPECT_EQ(walked.back().type, 0) << "after the last category: zero words, no end marker";
  for (uint16_t word : noEnd) EXPECT_NE(word, kCategoryEnd);

  const Words overrun = image("plain garbage=overrun");
  const std::vector<Category> last = categories(overrun);
  EXPECT_EQ(last.back().type, kCategoryTxPdo);
  // categories() clips the payload at the image end, so bytes holds only what fits.
  EXPECT_EQ(last.back().length, 0x7FFF) << "runs past the end of the EEPROM";
  // Byte 2 of the PDO header is the entry count.
  EXPECT_EQ(last.back().bytes[2], 255) << "a PDO claiming 255 entries";
}

}  // namespace
}  // namespace orvx::sim
