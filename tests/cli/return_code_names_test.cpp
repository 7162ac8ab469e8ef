// orvx names the library's codes from the list in Orvxlib.h: by the low 16 bits, one name each.
#include "return_code_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Orvxlib.h"
#include "axis_session.h"

namespace orvx::cli {
namespace {

// Names follow the low 16 bits: -255 and 0xFF01 share a name, as do -101 and 0xFF9B, and 0x10000
// reads as 0.
TEST(ReturnCodeNames, NamesFollowTheLow16Bits) {
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {
      {0, "Ok"},
      {1, "VersionUnavailable"},
      {3, "AdapterOutOfRange"},
      {15, "FirmwareFileReadFailed"},
      {65, "FirmwareTransferFailed"},
      {0xFF01, "LoadDefaultInProgress"},
      {-255, "LoadDefaultInProgress"},
      {0xFF94, "LoadDefaultNoPreOp"},
      {0xFF9B, "AxisBusy"},
      {-101, "AxisBusy"},
      {10, "Unknown"},
      {0xFF96, "Unknown"},
      {0x10000, "Ok"},
  };
  for (const auto& c : cases) EXPECT_STREQ(returnCodeName(c.code), c.name) << c.code;
  // describeCode keeps the signed decimal value and adds the name, while returnCodeMeaning gives
  // an empty string for an unnamed code such as 10.
  EXPECT_EQ(describeCode(-255), "-255 (LoadDefaultInProgress)");
  EXPECT_EQ(describeCode(ORVX_NoDevice), "4 (NoDevice)");
  EXPECT_STREQ(returnCodeMeaning(ORVX_ImageFileReadFailed),
               "the EEPROM image file could not be read");
  EXPECT_STREQ(returnCodeMeaning(0xFF9B), "0xFF9B: axis busy (moving)");
  EXPECT_STREQ(returnCodeMeaning(10), "");
}

TEST(ReturnCodeNames, EveryCodeHasItsOwnName) {
  std::set<std::string> names;
  int named = 0;
  // All 65536 low-16-bit values are walked; each name other than Unknown may be met only once.
  for (int32_t code = 0; code <= 0xFFFF; ++code) {
    const std::string name = returnCodeName(code);
    if (name == "Unknown") continue;
    ++named;
    EXPECT_TRUE(names.insert(name).second) << name << " names two codes";
  }
// The macro expands to one "+1" per entry of ORVX_STATUS_CODES, so the expected count is 0 +1 +1
// ..., one per listed code.
#define ORVX_COUNT_CODE(name, code, meaning) +1
  EXPECT_EQ(named, 0 ORVX_STATUS_CODES(ORVX_COUNT_CODE));
#undef ORVX_COUNT_CODE
}

// orvx axis tells what a code means and, for each code a step can meet, what to do about it.
TEST(ReturnCodeNames, AxisFailuresSayWhatToDo) {
  EXPECT_EQ(explainCode(ORVX_AxisNotReady),
            "-102 (AxisNotReady): 0xFF9A: axis not ready; switch the servo on first ('servo on')");
  EXPECT_EQ(explainCode(12345), "12345 (Unknown)");
  const int16_t stepCodes[] = {
      ORVX_DeviceOutOfRange,  ORVX_NotInitialised,    ORVX_DeviceNotPresent,
      ORVX_ChannelOutOfRange, ORVX_InvalidArgument,   ORVX_TaskNotRunning,
      ORVX_WrongDeviceKind,   ORVX_BusFault,          ORVX_LoadDefaultInProgress,
      ORVX_AxisStateRejected, ORVX_InvalidHomingMode, ORVX_ZeroMotionArgument,
      ORVX_AxisOutOfRange,    ORVX_AxisInError,       ORVX_AxisFault,
      ORVX_AxisNotReady,      ORVX_AxisBusy};
  for (const int16_t code : stepCodes) {
    const std::string text = explainCode(code);
    const std::string meaning = codeMeaning(code);
    ASSERT_FALSE(meaning.empty()) << code;
    EXPECT_TRUE(text.starts_with(describeCode(code) + ": " + meaning + "; ")) << text;
    // The prefix is describeCode, ": ", the meaning and "; ", four characters beyond both parts,
    // so the size check needs at least three characters of advice after it.
    EXPECT_GT(text.size(), describeCode(code).size() + meaning.size() + 6) << text;
  }
}

}  // namespace
}  // namespace orvx::cli
