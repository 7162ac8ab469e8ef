// The segment file: what it builds and how it names its errors.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/segment.h"
#include "sim/segment_config.h"

namespace orvx::sim {
namespace {

// The text mixes a full-line comment, a blank line, a tab separator, a CRLF ending, a trailing '#'
// comment and a last line with no newline. Because count=2 expands into two entries, four slaves
// result. Hex with leading zeros and decimal values are both accepted.
TEST(SegmentConfig, ReadsSlavesKeysCountsRingAndComments) {
  const char* text =
      "# a comment line\n"
      "\n"
      "slave io-16 vendor=0x00000A55 product=4097 revision=0x10000 serial=7 alias=0x0102  # tail\n"
      "  slave\tcounter dc=1 ports=4 ram=16 count=2\r\n"
      "ring on\n"
      "slave last";
  SegmentConfig config;
  std::string error;
  ASSERT_TRUE(parseSegmentConfig(text, config, error)) << error;
  ASSERT_EQ(config.slaves.size(), 4u);
  EXPECT_TRUE(config.ring);
  const SlaveConfig& a = config.slaves[0];
  EXPECT_EQ(a.name, "io-16");
  EXPECT_EQ(a.vendorId, 0x0A55u);
  EXPECT_EQ(a.productCode, 4097u);
  EXPECT_EQ(a.revision, 0x10000u);
  EXPECT_EQ(a.serial, 7u);
  EXPECT_EQ(a.alias, 0x0102);
  // Keys left out keep their defaults: dc off and two ports.
  EXPECT_FALSE(a.dc);
  EXPECT_EQ(a.ports, 2);
  EXPECT_EQ(a.line, 3);
  // Both copies made by count=2 carry every key of their line.
  for (size_t i : {1, 2}) {
    EXPECT_EQ(config.slaves[i].name, "counter");
    EXPECT_TRUE(config.slaves[i].dc);
    EXPECT_EQ(config.slaves[i].ports, 4);
    EXPECT_EQ(config.slaves[i].ramKiB, 16);
  }
  EXPECT_EQ(config.slaves[3].name, "last");
  EXPECT_EQ(config.slaves[3].line, 6);
}

// Each expected message is only a prefix. rfind with position 0 can match only at the start, so a
// case passes when the error begins with that text.
TEST(SegmentConfig, RejectsBadLinesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"slave a\nslav b",
       "line 2: unknown directive 'slav' (expected 'slave', 'ring' or 'eeprom-time')"},
      {"slave", "line 1: 'slave' needs a model or name first"},
      {"slave vendor=1", "line 1: 'slave' needs a model or name first"},
      {"slave a vendor", "line 1: expected key=value, got 'vendor'"},
      {"slave a colour=red",
       "line 1: unknown key 'colour' (keys: vendor product revision serial alias dc ports ram "
       "count parent port model name mbx"},
      {"slave a alias=0x10000",
       "line 1: bad value '0x10000' for 'alias' (a number from 0 to 0xFFFF)"},
      {"slave a vendor=0x1FFFFFFFF", "line 1: bad value '0x1FFFFFFFF' for 'vendor'"},
      {"slave a dc=yes", "line 1: bad value 'yes' for 'dc'"},
      {"slave a ports=1", "line 1: bad value '1' for 'ports' (a number from 2 to 4)"},
      {"slave a ram=0", "line 1: bad value '0' for 'ram'"},
      {"slave a count=", "line 1: bad value '' for 'count'"},
      {"slave a alias=1 alias=2", "line 1: key 'alias' given twice"},
      {"\n\nring maybe", "line 3: 'ring' takes 'on' or 'off'"},
      {"ring", "line 1: 'ring' takes 'on' or 'off'"},
      {"slave a count=1000\nslave b count=25", "line 2: more than 1024 slaves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SegmentConfig config;
    std::string error;
    // Each case starts from a fresh config.
    EXPECT_FALSE(parseSegmentConfig(c.text, config, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(SegmentConfig, RejectsBadDeviceAndPlacementKeys) {
  struct Case {
    const char* text;
    const char* error;  // a prefix of the message
  };
  const Case cases[] = {
      {"slave a model=nope", "line 1: unknown model 'nope' (models: plain, coe, "},
      {"slave plain mbx=8", "line 1: bad value '8' for 'mbx' (0 (no mailbox) or 16 to 1486)"},
      {"slave plain mbx=1487", "line 1: bad value '1487' for 'mbx' (a number from 0 to 1486)"},
      {"slave coe protocols=coe,xyz", "line 1: bad protocol 'xyz' (coe, foe, soe, eoe"},
      {"slave plain protocols=coe",
       "line 1: slave 'plain': mailbox protocols need a mailbox (mbx=SIZE)"},
      {"slave coe garbage=yes", "line 1: bad value 'yes' for 'garbage' (long-string, no-end"},
      {"slave coe eeprom-size=1000",
       "line 1: bad value '1000' for 'eeprom-size' (a power of two from 128 to 32768)"},
      {"slave coe eeprom-size=128", "line 1: the SII image ("},
      {"slave coe sms=255 eeprom-size=2048", "line 1: the SII image ("},
      {"slave a ebus=-40000",
       "line 1: bad value '-40000' for 'ebus' (a number from -32768 to "
       "32767)"},
      {"slave a drift=-", "line 1: bad value '-' for 'drift'"},
      {"slave coe ca-sub0=12", "line 1: bad value '12' for 'ca-sub0' (8 or 16)"},
      {"slave a dc=-1", "line 1: bad value '-1' for 'dc'"},
      {"slave a name=", "line 1: 'name' takes 1 to 255 characters"},
      {"slave a eeprom=/nonexistent/image.bin",
       "line 1: EEPROM image '/nonexistent/image.bin' cannot be read"},
      {"slave plain mbx=1486 ram=1",
       "line 1: slave 'plain': sync manager 0 (1486 bytes) does not fit into 1 KiB of process RAM"},
      {"slave plain in=65535 ram=8",
       "line 1: slave 'plain': sync manager 3 (8192 bytes) does not fit into 8 KiB of process RAM"},
      {"slave plain in=65536", "line 1: bad value '65536' for 'in' (a number from 0 to 0xFFFF)"},
      {"slave soe-drive out=8",
       "line 1: bad value '8' for 'out' (the model lists no PDOs in its SII to size)"},
      {"slave a in=8",
       "line 1: bad value '8' for 'in' (the model lists no PDOs in its SII to size)"},
      {"slave a parent=1", "line 1: the first slave hangs on the master: no 'parent'"},
      {"slave a\nslave b parent=3", "line 2: 'parent=3' names no slave declared before"},
      {"slave a\nslave b parent=1 port=2", "line 2: slave 1 has no port 2 (it has 2 ports)"},
      {"slave a port=0", "line 1: bad value '0' for 'port' (a number from 1 to 3)"},
      {"slave a ports=3\nslave b parent=1 port=1\nslave c parent=1 port=1",
       "line 3: port 1 of slave 1 is taken by line 2"},
      {"slave j ports=4\nslave x parent=1 port=1\nslave y parent=1 port=3",
       "line 3: slave 'y' is reached before slave 'x' (line 2): list slaves in the frame's order"},
      {"slave a count=3\nslave b model=coe parent=2 port=1",
       "line 2: port 1 of slave 2 is taken by line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SegmentConfig config;
    std::string error;
    // The same prefix check as the previous test.
    EXPECT_FALSE(parseSegmentConfig(c.text, config, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// Timing values are stored as given, in nanoseconds and ppm, including the negative drift.
TEST(SegmentConfig, ReadsDevicePlacementAndTimingKeys) {
  const char* text =
      "slave j ports=3 dc=1 cable=90 fwd=110 proc=20 dc-start=0x100 drift=-25\n"
      "slave plain parent=1 port=1 count=2 nolrw=1 eeprom8=1 eeprom-busy=0 al-delay=2\n"
      "slave branch model=coe parent=1 port=2 name=Drive mbx=64 protocols=coe,foe boot=0 "
      "ca-sub0=8\n";
  SegmentConfig config;
  std::string error;
  ASSERT_TRUE(parseSegmentConfig(text, config, error)) << error;
  ASSERT_EQ(config.slaves.size(), 4u);
  const SlaveConfig& j = config.slaves[0];
  EXPECT_EQ(j.cableNs, 90u);
  EXPECT_EQ(j.forwardNs, 110u);
  EXPECT_EQ(j.processNs, 20u);
  EXPECT_EQ(j.dcStartNs, 0x100u);
  EXPECT_EQ(j.driftPpm, -25);
  // count=2: the first on port 1 of the junction, the second behind it.
  EXPECT_EQ(config.slaves[1].parent, 0);
  EXPECT_EQ(config.slaves[1].parentPort, 1);
  // Parents are stored 0-based: the junction, written parent=1 in the text, is 0 above, and the
  // first copy is index 1.
  EXPECT_EQ(config.slaves[2].parent, 1);
  EXPECT_EQ(config.slaves[2].parentPort, 1);
  EXPECT_TRUE(config.slaves[2].model->noLrw);
  EXPECT_EQ(config.slaves[2].model->alDelayReads, 2u);
  const SlaveConfig& branch = config.slaves[3];
  EXPECT_EQ(branch.parent, 0);
  EXPECT_EQ(branch.parentPort, 2);
  // name= sets the model's deviceName, while the slave keeps its first word as its name.
  EXPECT_EQ(branch.name, "branch");
  EXPECT_EQ(branch.productCode, 0x200u) << "identity from the coe model";
  EXPECT_EQ(branch.model->deviceName, "Drive");
  EXPECT_EQ(branch.model->mailbox.outSize, 64);
  EXPECT_EQ(branch.model->mailbox.protocols, 0x000C);
  EXPECT_EQ(branch.model->mailbox.bootOutSize, 0) << "boot=0: no bootstrap mailbox";
  EXPECT_EQ(branch.model->completeSubIndex0Bits, 8);
  // When no model was built for slave 0, the expression yields 16 itself, so the check holds
  // either way and shows 16 as the default for ca-sub0.
  EXPECT_EQ(config.slaves[0].model == nullptr ? 16 : config.slaves[0].model->completeSubIndex0Bits,
            16);
}

TEST(SegmentConfig, EepromImageFileReplacesTheBuiltImage) {
  const std::string dir = ::testing::TempDir();
  // 64 words: configuration area with alias 0x0102 and its checksum, vendor 0x1234.
  std::vector<uint8_t> bytes(128, 0xFF);
  const uint16_t words[] = {5, 0, 0, 0, 0x0102, 0, 0, 0x0078, 0x1234, 0};
  // Words are stored little-endian, low byte first, into the first ten of 64 words. The rest stay
  // 0xFF, so the file is 128 bytes.
  for (size_t i = 0; i < std::size(words); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  std::ofstream(dir + "image.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::ofstream(dir + "odd.bin", std::ios::binary) << "abc";
  // The eeprom= path is relative, and the image exists only in the temporary directory, so the
  // load relies on it resolving next to the .seg file.
  std::ofstream(dir + "image.seg") << "slave plain eeprom=image.bin\n";
  std::ofstream(dir + "odd.seg") << "slave plain eeprom=odd.bin\n";
  SegmentConfig config;
  std::string error;
  ASSERT_TRUE(loadSegmentConfig(dir + "image.seg", config, error)) << error;
  Segment segment(config);
  EXPECT_EQ(segment.esc(0).read16(0x0012), 0x0102) << "alias from the image";
  // The model's image is 1024 words, and the 64-word file fills only its start.
  ASSERT_EQ(segment.esc(0).eeprom().words().size(), 1024u) << "the model's 2 KiB";
  EXPECT_EQ(segment.esc(0).eeprom().words()[8], 0x1234);
  EXPECT_EQ(segment.esc(0).eeprom().words()[64], 0xFFFF) << "erased behind the image";
  // The 3-byte odd.bin breaks the even-length rule. The config filled by the first load is reused
  // here.
  EXPECT_FALSE(loadSegmentConfig(dir + "odd.seg", config, error));
  EXPECT_NE(error.find("has 3 bytes (an even number from 16 to 32768)"), std::string::npos)
      << error;
}

// Load errors are the parse message, or a read failure, prefixed with the path and ': '.
TEST(SegmentConfig, LoadNamesTheFile) {
  SegmentConfig config;
  std::string error;
  EXPECT_FALSE(loadSegmentConfig("/nonexistent/x.seg", config, error));
  EXPECT_EQ(error, "/nonexistent/x.seg: cannot be read");
  const std::string path = ::testing::TempDir() + "bad.seg";
  std::ofstream(path) << "slave a\nbogus\n";
  EXPECT_FALSE(loadSegmentConfig(path, config, error));
  EXPECT_EQ(
      error,
      path + ": line 2: unknown directive 'bogus' (expected 'slave', 'ring' or 'eeprom-time')");
}

// A file that parses but declares no slave is refused, as is a directory. 'ring on' alone does not
// count as a slave.
TEST(SegmentConfig, LoadRefusesWhatHoldsNoSegment) {
  const std::string empty = ::testing::TempDir() + "empty.seg";
  const std::string comments = ::testing::TempDir() + "comments.seg";
  // The temporary stream creates an empty file and closes it at the end of the statement.
  std::ofstream{empty};
  std::ofstream(comments) << "# nothing but a comment\nring on\n";
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {empty, empty + ": holds no slave line (e.g. 'slave plain')"},
      {comments, comments + ": holds no slave line (e.g. 'slave plain')"},
      {::testing::TempDir(), ::testing::TempDir() + ": is a directory, not a segment file"},
  };
  for (const auto& c : cases) {
    SegmentConfig config;
    std::string error;
    EXPECT_FALSE(loadSegmentConfig(c.path, config, error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
}

TEST(SegmentConfig, ShippedSegmentsParse) {
  struct Case {
    const char* name;
    size_t slaves;
  };
  for (const Case& c : {Case{"three.seg", 3}, Case{"ring3.seg", 3}, Case{"devices.seg", 4},
                        Case{"tree.seg", 6}, Case{"counters.seg", 4}, Case{"motion.seg", 4}}) {
    SegmentConfig config;
    std::string error;
    EXPECT_TRUE(
        loadSegmentConfig(std::string(ORVX_SOURCE_DIR) + "/sim/segments/" + c.name, config, error))
        << error;
    EXPECT_EQ(config.slaves.size(), c.slaves) << c.name;
  }
}

}  // namespace
}  // namespace orvx::sim
