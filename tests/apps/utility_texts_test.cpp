// The utility's texts, ranges and report, by the rules its windows show them.
#include <gtest/gtest.h>

#include <cmath>

#include "analog_ranges.h"
#include "device_texts.h"
#include "report_file.h"

namespace orvx::utility {
namespace {

// lastTwoDigits keeps the value modulo 100 with a leading zero. A line is two digits, two blanks,
// the name padded to 17 characters, the [ID], then blanks up to 40 characters, so 4 + 6 + 11 = 21
// characters come before [00].
TEST(DeviceTexts, ListLinesCarryTheIdAfterTheTwentyFirstCharacter) {
  EXPECT_EQ(lastTwoDigits(5), "05");
  EXPECT_EQ(lastTwoDigits(123), "23");
  EXPECT_EQ(lastTwoDigits(0), "00");
  EXPECT_EQ(deviceListItem(5, "QN4-05", 0),
            "05  QN4-05" + std::string(11, ' ') + "[00]" + std::string(15, ' '));
  // A 17-character name ends where the ID starts; a longer one has the ID put into it.
  EXPECT_EQ(deviceListItem(0, "QM-7107-32(Rev.C)", 123),
            "00  QM-7107-32(Rev.C)[23]" + std::string(15, ' '));
  // The 20-character name is split after its 17th character: ABCDEFGHIJKLMNOPQ, then [01], then
  // RST, and 12 blanks keep the line at 40 characters.
  EXPECT_EQ(deviceListItem(0, "ABCDEFGHIJKLMNOPQRST", 1),
            "00  ABCDEFGHIJKLMNOPQ[01]RST" + std::string(12, ' '));
}

// The integer part has at least two digits, with the sign before them. Two rounded decimals follow
// with trailing zeros dropped, so 9.999 becomes 10.00 and shows as 10., and NaN shows as 00..
TEST(DeviceTexts, PowerValuesHaveTwoIntegerDigitsAndAtMostTwoDecimals) {
  const std::pair<double, const char*> cases[] = {
      {5, "05."},      {24.5, "24.5"}, {3.3f, "03.3"}, {0, "00."},         {123.456, "123.46"},
      {-1.5, "-01.5"}, {0.004, "00."}, {9.999, "10."}, {1.25003, "01.25"}, {NAN, "00."},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(powerText(value), text) << value;
}

// For 0x1bc0 the revision's top 12 bits decide: 0x00100001 has major 1 and a 0.6 full scale, while
// 0x00200001 falls to the four-item list.
TEST(AnalogRanges, TheDeviceChoosesTheInputRangeList) {
  const struct {
    uint32_t product;
    uint32_t revision;
    size_t items;
    size_t position;
    float fullScale;
  } cases[] = {
      {0x1bbd, 0x00000001, 6, 2, 5},       // QM-7101: "02:Bipolar ± 2.5V" scales with 5
      {0x1bbe, 0, 6, 5, 20},               // QM-7102
      {0xf10002, 0, 4, 3, 10},             // QN-02
      {0x1bc0, 0x00000001, 6, 5, 0.312f},  // QM-7104, revision major 0
      {0x1bc0, 0x00100001, 6, 1, 0.6f},    // QM-7104, revision major 1
      {0x1bc0, 0x00200001, 4, 2, 2.5f},    // QM-7104, another revision major
      {0xe10009, 0, 2, 1, 20},             // QM-7209
      {0x40f10002, 0, 4, 2, 2.5f},         // any other device
  };
  for (const auto& c : cases) {
    const auto ranges = analogInputRanges(c.product, c.revision);
    ASSERT_EQ(ranges.size(), c.items) << std::hex << c.product;
    EXPECT_EQ(ranges[c.position].fullScale, c.fullScale) << std::hex << c.product;
  }
  EXPECT_STREQ(analogInputRanges(0x1bbd, 0)[0].text, "00:Bipolar \u00B110V");
}

// The code is value / full scale * 32767, rounded half to even and held in the 16-bit range. For
// example, 12/20*32767 = 19660.2 gives 19660, and 20/10 gives 65534, which is held at 32767. A
// full scale of 0 gives no code.
TEST(AnalogRanges, OutputCodesRoundHalvesToEvenAndNeedARange) {
  EXPECT_EQ(analogOutputCode(2.5, 5), 16384);  // 16383.5
  EXPECT_EQ(analogOutputCode(1, 65534), 0);    // 0.5
  EXPECT_EQ(analogOutputCode(0, 5), 0);
  EXPECT_EQ(analogOutputCode(-5, 5), -32767);
  EXPECT_EQ(analogOutputCode(12, 20), 19660);
  EXPECT_EQ(analogOutputCode(20, 10), 32767);  // beyond the range: held, not wrapped
  EXPECT_EQ(analogOutputCode(-30, 10), -32768);
  EXPECT_EQ(analogOutputCode(2.5, 0), std::nullopt);  // no range chosen yet
  EXPECT_EQ(voltageOutputRanges().size(), 4u);
  EXPECT_EQ(currentOutputRanges()[4].minimum, 4);
}

TEST(AnalogRanges, InputCodesShowScaledOrInHexadecimal) {
  EXPECT_EQ(scaledInputText(5, 32767), "5");
  EXPECT_EQ(scaledInputText(10, 12345), "3.76751");
  EXPECT_EQ(scaledInputText(10, -32767), "-10");
  EXPECT_EQ(scaledInputText(2.5, 1), "0.00008");
  EXPECT_EQ(scaledInputText(10, 0), "0");
  EXPECT_EQ(scaledInputText(0.06f, -1), "0");
  EXPECT_EQ(hexInputText(-1), "FFFF");
  EXPECT_EQ(hexInputText(0x12345), "2345");
  EXPECT_EQ(hexInputText(0x1a), "001A");
  EXPECT_EQ(portCount(12), 2u);
  EXPECT_EQ(portCount(16), 2u);
  EXPECT_EQ(portCount(0), 0u);
}

// Each line is a label followed by the values joined by commas. The seventh line is empty, and the
// hexadecimal flag renames the values line.
TEST(Report, HasItsEightLines) {
  AnalogInputReport report{"02  QM-7101            [04]",
                           "SW",
                           "10",
                           "00:Bipolar \u00B110V",
                           false,
                           {"0", "1"},
                           {"1.5", "OFF"},
                           "2024-03-05 07:08:09"};
  EXPECT_EQ(reportLines(report),
            (std::vector<std::string>{"Device,02  QM-7101            [04]", "Trigger Mode ,SW",
                                      "Sampling Rate(Hz) ,10", "Range,00:Bipolar \u00B110V",
                                      "Input Channel,0,1", "Voltage,1.5,OFF", "",
                                      "Report Time,2024-03-05 07:08:09"}));
  report.hexadecimal = true;
  EXPECT_EQ(reportLines(report)[5], "Hexadecimal,1.5,OFF");
  EXPECT_FALSE(writeReport("/nonexistent/folder/Report.csv", reportLines(report)));
}

}  // namespace
}  // namespace orvx::utility
