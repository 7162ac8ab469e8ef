// A motion module's load default (0xF008) driven over the wire the way the library's sequence
// drives it: to PRE-OP, unlock, value, load counter, trigger, wait, failure flag and counter,
// back to OP. Each fault of the module makes the sequence end with its own status; the settings
// come back to their factory values only when a load really ran.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/bytes.h"
#include "tests/sim/motion_bench.h"

namespace orvx::sim::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kLoadDefault = 0xF008;
constexpr uint32_t kUnlock = 0x3C5AE19D;
constexpr uint64_t kSecond = 1'000'000'000;
constexpr int kTries = 10;

uint64_t number(const Bytes& bytes) {
  uint64_t n = 0;
  for (size_t i = bytes.size(); i-- > 0;) n = n << 8 | bytes[i];
  return n;
}

Bytes le(uint64_t value, size_t bytes) {
  Bytes out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  return out;
}

// Writes until the value reads back (at most kTries times).
bool writeReadBack(MotionBench& b, uint8_t subIndex, uint64_t value, size_t bytes) {
  for (int i = 0; i < kTries; ++i) {
    b.download(kLoadDefault, subIndex, le(value, bytes));
    if (number(b.upload(kLoadDefault, subIndex).data) == value) return true;
  }
  return false;
}

// The library's sequence from the master's side, with the status it ends in.
uint16_t runLoadDefault(MotionBench& b, uint8_t value) {
  if ((b.requestState(ecat::al::kPreOp) & 0x0F) != ecat::al::kPreOp) return 0xFF94;
  uint16_t status = 0;
  if (!writeReadBack(b, 1, kUnlock, 4) || !writeReadBack(b, 3, value, 1)) status = 0xFF90;
  if (status == 0 && value != 1) {
    const uint64_t counter = number(b.upload(kLoadDefault, 2).data);
    b.download(kLoadDefault, 4, {0});
    b.download(kLoadDefault, 4, {1});
    b.pass(10 * kSecond);
    if (number(b.upload(kLoadDefault, 5).data) != 0) {
      status = 0xFF92;
    } else if (number(b.upload(kLoadDefault, 2).data) != counter + 1) {
      status = 0xFF91;
    }
  }
  b.requestState(ecat::al::kSafeOp);
  if (b.requestState(ecat::al::kOp) != ecat::al::kOp) return 0xFF93;
  return status;
}

struct Case {
  const char* fault;
  uint8_t value;
  uint16_t status;
  bool restored;  // the micro-step changed before is back at its factory value
  uint64_t counted;
};

TEST(LoadDefault, SequenceEndsWithTheStatusOfEachFault) {
  const Case cases[] = {
      {"off", 2, 0, true, 1},          {"off", 1, 0, true, 0},
      {"off", 0, 0xFF92, false, 0},    {"preop", 2, 0xFF94, false, 0},
      {"unlock", 2, 0xFF90, false, 0}, {"value", 2, 0xFF90, false, 0},
      {"fail", 2, 0xFF92, false, 0},   {"count", 2, 0xFF91, true, 0},
      {"op", 2, 0xFF93, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " value " + std::to_string(c.value));
    MotionBench b("QM-7206S");
    b.startOp();
    ASSERT_EQ(b.download(0x8210, 7, {2, 0}).abort, 0u);
    ASSERT_EQ(b.command("load-default-fault", c.fault).substr(0, 2), "ok");
    EXPECT_EQ(runLoadDefault(b, c.value), c.status);
    EXPECT_EQ(b.upload(0x8210, 7).data, (c.restored ? Bytes{4, 0} : Bytes{2, 0}));
    EXPECT_EQ(number(b.upload(kLoadDefault, 2).data), c.counted);
  }
}

TEST(LoadDefault, RegistersTakeWritesInPreOpOnlyAndLockWhenItIsLeft) {
  MotionBench b("QM-7203S");
  b.startOp();
  EXPECT_EQ(b.download(kLoadDefault, 1, le(kUnlock, 4)).abort, 0x08000022u) << "not in OP";
  ASSERT_EQ(b.requestState(ecat::al::kPreOp), ecat::al::kPreOp);
  ASSERT_TRUE(writeReadBack(b, 1, kUnlock, 4));
  EXPECT_EQ(b.download(kLoadDefault, 2, {5, 0}).abort, 0x06010002u) << "the counter is read-only";
  ASSERT_EQ(b.requestState(ecat::al::kSafeOp), ecat::al::kSafeOp);
  EXPECT_EQ(number(b.upload(kLoadDefault, 1).data), 0u) << "locked again";
}

TEST(LoadDefault, TriggeredLoadTakesTimeAndThePreOpRoundTripStopsTheAxes) {
  MotionBench b("QM-7203S");
  b.startOp();
  b.setBit(10, 0, true);  // servo on
  b.cycle();
  ASSERT_EQ(b.inputs.at(6) & 0x02, 0x02);
  ASSERT_EQ(b.requestState(ecat::al::kPreOp), ecat::al::kPreOp);
  EXPECT_TRUE(b.readInputs().empty()) << "no process data below SAFE-OP";
  EXPECT_NE(b.command("axis", "0").find(" servo=off "), std::string::npos)
      << "outputs count as off outside OP";
  ASSERT_TRUE(writeReadBack(b, 1, kUnlock, 4));
  ASSERT_TRUE(writeReadBack(b, 3, 7, 1));
  b.download(kLoadDefault, 4, {0});
  b.download(kLoadDefault, 4, {1});
  b.pass(kSecond);
  EXPECT_EQ(number(b.upload(kLoadDefault, 2).data), 0u) << "still loading after 1 s";
  b.pass(kSecond);
  EXPECT_EQ(number(b.upload(kLoadDefault, 2).data), 1u);
  b.requestState(ecat::al::kSafeOp);
  ASSERT_EQ(b.requestState(ecat::al::kOp), ecat::al::kOp);
  b.cycle();
  EXPECT_EQ(b.inputs.at(6) & 0x02, 0x02) << "the servo bit counts again in OP";
}

}  // namespace
}  // namespace orvx::sim::test
