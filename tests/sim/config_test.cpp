// The segment file: what it builds and how it names its errors.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/segment_config.h"

namespace orvx::sim {
namespace {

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
  EXPECT_FALSE(a.dc);
  EXPECT_EQ(a.ports, 2);
  EXPECT_EQ(a.line, 3);
  for (size_t i : {1, 2}) {
    EXPECT_EQ(config.slaves[i].name, "counter");
    EXPECT_TRUE(config.slaves[i].dc);
    EXPECT_EQ(config.slaves[i].ports, 4);
    EXPECT_EQ(config.slaves[i].ramKiB, 16);
  }
  EXPECT_EQ(config.slaves[3].name, "last");
  EXPECT_EQ(config.slaves[3].line, 6);
}

TEST(SegmentConfig, RejectsBadLinesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"slave a\nslav b", "line 2: unknown directive 'slav' (expected 'slave' or 'ring')"},
      {"slave", "line 1: 'slave' needs a model or name first"},
      {"slave vendor=1", "line 1: 'slave' needs a model or name first"},
      {"slave a vendor", "line 1: expected key=value, got 'vendor'"},
      {"slave a colour=red",
       "line 1: unknown key 'colour' (keys: vendor product revision serial alias dc ports ram "
       "count)"},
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
    EXPECT_FALSE(parseSegmentConfig(c.text, config, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(SegmentConfig, LoadNamesTheFile) {
  SegmentConfig config;
  std::string error;
  EXPECT_FALSE(loadSegmentConfig("/nonexistent/x.seg", config, error));
  EXPECT_EQ(error, "/nonexistent/x.seg: cannot be read");
  const std::string path = ::testing::TempDir() + "bad.seg";
  std::ofstream(path) << "slave a\nbogus\n";
  EXPECT_FALSE(loadSegmentConfig(path, config, error));
  EXPECT_EQ(error, path + ": line 2: unknown directive 'bogus' (expected 'slave' or 'ring')");
}

TEST(SegmentConfig, ShippedSegmentsParse) {
  for (const char* name : {"three.seg", "ring3.seg"}) {
    SegmentConfig config;
    std::string error;
    EXPECT_TRUE(
        loadSegmentConfig(std::string(ORVX_SOURCE_DIR) + "/sim/segments/" + name, config, error))
        << error;
    EXPECT_EQ(config.slaves.size(), 3u) << name;
  }
}

}  // namespace
}  // namespace orvx::sim
