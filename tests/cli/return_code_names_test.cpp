// orvx names the library's codes from its own table, since the library exports no naming
// function; the table must agree with the library's own names for every 16-bit value.
#include "return_code_names.h"

#include "api/return_codes.h"

#include <gtest/gtest.h>

namespace orvx::cli {
namespace {

TEST(ReturnCodeNames, AgreeWithTheLibraryForEverySixteenBitValue) {
  for (int32_t code = INT16_MIN; code <= INT16_MAX; ++code) {
    ASSERT_STREQ(returnCodeName(code), orvx::returnCodeName(code)) << code;
  }
}

TEST(ReturnCodeNames, MotionCodesAreNamedSignedOrUnsigned) {
  EXPECT_STREQ(returnCodeName(0xFF9B), "AxisBusy");
  EXPECT_STREQ(returnCodeName(-101), "AxisBusy");
  EXPECT_EQ(describeCode(-255), "-255 (LoadDefaultInProgress)");
  EXPECT_EQ(describeCode(4), "4 (NoDevice)");
  EXPECT_EQ(describeCode(8), "8 (Unknown)");
}

}  // namespace
}  // namespace orvx::cli
