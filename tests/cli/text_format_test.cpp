// Number parsing and the output forms: tables, hex, AL state names and JSON.
#include "text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace orvx::cli {
namespace {

// Only plain decimal or 0x/0X hex is accepted, without sign, blanks or other prefixes, and above
// max fails; leading zeros are fine, and one past UINT64_MAX fails rather than wrapping.
TEST(Numbers, UnsignedDecimalAndHexWithinTheLimit) {
  struct Case {
    std::string text;
    uint64_t max;
    std::optional<uint64_t> expected;
  };
  const std::vector<Case> cases = {
      {"0", 10, 0},
      {"10", 10, 10},
      {"11", 10, std::nullopt},
      {"2", 1, std::nullopt},
      {"0xF", 9, std::nullopt},
      {"0x1A", 255, 26},
      {"0XfF", 255, 255},
      {"0x100", 255, std::nullopt},
      {"0x", 255, std::nullopt},
      {"", 255, std::nullopt},
      {"+1", 255, std::nullopt},
      {" 1", 255, std::nullopt},
      {"1 ", 255, std::nullopt},
      {"1a", 255, std::nullopt},
      {"0b1", 255, std::nullopt},
      {"0x0000000000000001", 1, 1},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"0x1FFFFFFFFFFFFFFFF", UINT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseUnsigned(c.text, c.max), c.expected) << c.text;
}

// An optional minus goes before either form and the result must lie in [min, max]: "-0x80" gives
// -128, "-0" gives 0, a lone "-" fails, and INT64_MIN parses while one below it fails.
TEST(Numbers, SignedKeepsToItsRange) {
  struct Case {
    std::string text;
    int64_t min, max;
    std::optional<int64_t> expected;
  };
  const std::vector<Case> cases = {
      {"-128", -128, 255, -128},
      {"-129", -128, 255, std::nullopt},
      {"255", -128, 255, 255},
      {"-0x80", -128, 255, -128},
      {"-0", -128, 255, 0},
      {"-", -128, 255, std::nullopt},
      {"-1", 0, 255, std::nullopt},
      {"5", 6, 9, std::nullopt},
      {"-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN},
      {"-9223372036854775809", INT64_MIN, INT64_MAX, std::nullopt},
      {"-3", -5, -2, -3},
      {"-1", -5, -2, std::nullopt},
      {"1", -5, -2, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseSigned(c.text, c.min, c.max), c.expected) << c.text << " in " << c.min;
  }
}

// hex pads to the digit count in upper case but never truncates, so 0x12345 at width 2 keeps five
// digits; hexBytes joins two-digit bytes with single blanks.
TEST(Hex, FixedWidthUpperCaseAndByteLists) {
  EXPECT_EQ(hex(0x1A, 2), "0x1A");
  EXPECT_EQ(hex(0x6000, 4), "0x6000");
  EXPECT_EQ(hex(0x715A3C, 8), "0x00715A3C");
  EXPECT_EQ(hex(0x12345, 2), "0x12345");
  const std::vector<uint8_t> bytes{0x01, 0x00, 0xFF, 0xa5};
  EXPECT_EQ(hexBytes(bytes), "01 00 FF A5");
  EXPECT_EQ(hexBytes({}), "");
}

// A known state gets its name, with the 0x10 bit shown as +ERROR; other values such as 0, 5 and
// 0x28 print as two-digit hex.
TEST(AlState, NamesWithErrorBitAndUnknownValues) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {1, "INIT"},
      {2, "PRE-OP"},
      {3, "BOOT"},
      {4, "SAFE-OP"},
      {8, "OP"},
      {0x14, "SAFE-OP+ERROR"},
      {0x12, "PRE-OP+ERROR"},
      {0, "0x00"},
      {5, "0x05"},
      {0x28, "0x28"},
  };
  for (const auto& [state, name] : cases) EXPECT_EQ(alStateName(state), name) << state;
}

// Each column is as wide as its widest cell or header, two blanks separate columns, and Right
// columns pad on the left, so "n" over "12" prints as " n".
TEST(TableOutput, ColumnsAlignAndRightColumnsPadOnTheLeft) {
  Table table({{"n", Table::Align::Right}, {"name"}, {"size", Table::Align::Right}});
  table.addRow({"0", "QN4-05", "6"});
  table.addRow({"12", "a much longer name", "1024"});
  table.addRow({"3", "", "0"});
  std::ostringstream out;
  table.print(out);
  EXPECT_EQ(out.str(),
            " n  name                size\n"
            " 0  QN4-05                 6\n"
            "12  a much longer name  1024\n"
            " 3                         0\n");
}

// With every header empty no header line is printed, and blanks a row would end with are dropped,
// so "name" with an empty value prints alone.
TEST(TableOutput, NoHeaderLineWhenHeadersAreEmptyAndNoTrailingBlanks) {
  Table table({{""}, {""}});
  table.addRow({"position", "1"});
  table.addRow({"name", ""});
  std::ostringstream out;
  table.print(out);
  EXPECT_EQ(out.str(), "position  1\nname\n");
}

// The Json object places commas between siblings and none after an opening bracket; NaN and
// infinity become null, and 4294967295 keeps all its digits.
TEST(JsonOutput, NestingSeparatorsAndValues) {
  Json json;
  json.beginObject().key("a").value(int64_t{-5}).key("list").beginArray();
  json.value(int64_t{1}).beginObject().endObject().beginArray().endArray().null().endArray();
  json.key("f").value(24.5).key("nan").value(double{NAN}).key("inf").value(double{INFINITY});
  json.key("big").value(int64_t{4294967295}).endObject();
  EXPECT_EQ(json.text(),
            R"({"a":-5,"list":[1,{},[],null],"f":24.5,"nan":null,"inf":null,"big":4294967295})");
}

TEST(JsonOutput, StringsAreEscapedIntoValidJson) {
  Json json;
  json.value("q\"b\\ \n\t\x01 \xE9\x7F");
  EXPECT_EQ(json.text(), R"("q\"b\\ \u000a\u0009\u0001 \u00e9\u007f")");
}

}  // namespace
}  // namespace orvx::cli
