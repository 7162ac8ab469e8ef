/*
 * Checks returnCodeName, which names a code by its low 16 bits and gives Unknown for codes without
 * a name.
 */
#include "api/return_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvx {
namespace {

TEST(ReturnCodes, NamesFollowTheLow16Bits) {
  // -255 is 0xFFFFFF01, so it shares the name of 0xFF01. 0x10000 has low bits 0 and reads as Ok.
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {
      {0, "Ok"},
      {1, "VersionUnavailable"},
      {3, "AdapterOutOfRange"},
      {6, "NoAdapter"},
      {15, "FirmwareFileReadFailed"},
      {56, "InvalidArgument"},
      {63, "MailboxTransferError"},
      {65, "FirmwareTransferFailed"},
      {0xFF01, "LoadDefaultInProgress"},
      {-255, "LoadDefaultInProgress"},
      {0xFF90, "LoadDefaultNoReadback"},
      {0xFF94, "LoadDefaultNoPreOp"},
      {0xFF9B, "AxisBusy"},
      {8, "Unknown"},
      {0xFF96, "Unknown"},
      {0x10000, "Ok"},
  };
  for (const auto& c : cases) EXPECT_STREQ(returnCodeName(c.code), c.name) << c.code;
}

TEST(ReturnCodes, EveryCodeHasItsOwnName) {
  std::set<std::string> names;
  int named = 0;
  for (int32_t code = 0; code <= 0xFFFF; ++code) {
    std::string name = returnCodeName(code);
    if (name == "Unknown") continue;
    ++named;
    EXPECT_TRUE(names.insert(name).second) << name << " names two codes";
  }
  // Exactly 39 of the 65536 low values have names, each one different.
  EXPECT_EQ(named, 39);
}

}  // namespace
}  // namespace orvx
