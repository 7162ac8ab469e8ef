// The module models under the project's master: what it reads from their SII and dictionaries,
// the process data it maps for them (the AL checks accepting its sync managers), values through
// the process-data cycle, a drive whose PDO assignment a PRE-OP hook rewrites, and axes that
// move on the segment clock the test holds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "integration/master_fixture.h"
#include "master/coe_sdo.h"
#include "master/config_map.h"
#include "master/process_data.h"
#include "master/scan.h"
#include "master/state.h"
#include "sim/segment.h"

namespace orvx::testing {
namespace {

constexpr uint32_t kTimeout = 2'000'000;

class ModulesUnderMaster : public MasterFixture {
 protected:
  // Scans, maps group 0 and brings the segment to OP.
  void operate(const std::string& segment, int slaves) {
    start(segment);
    ASSERT_EQ(configInit(*context, false), slaves);
    used = configMapGroup(*context, image, sizeof image, 0);
    ASSERT_GT(used, 0);
    ASSERT_EQ(stateCheck(*context, 0, ecat::al::kSafeOp, kTimeout), ecat::al::kSafeOp);
    writeState(*context, 0, ecat::al::kOp);
    ASSERT_EQ(stateCheck(*context, 0, ecat::al::kOp, kTimeout), ecat::al::kOp);
  }
  int cycle() {
    sendProcessData(*context, 0, false);
    return receiveProcessData(*context, 0, kTimeout);
  }

  uint8_t image[4096] = {};
  int used = 0;
};

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ModulesUnderMaster, ExampleSegmentIsMappedAsDescribedAndCarriesValues) {
  operate(fileText(std::string(ORVX_SOURCE_DIR) + "/sim/segments/modules.seg"), 9);
  struct Expect {
    const char* name;
    uint16_t outputBits;
    uint16_t inputBits;
  };
  const Expect expected[] = {
      {"QN4-05", 0, 48},    {"QM-7112-32", 16, 16}, {"QM-7108", 104, 392},
      {"QM-7101", 0, 512},  {"QM-7105", 112, 0},    {"QN-03", 72, 264},
      {"QM-7119", 48, 240}, {"QM-7203S", 240, 288}, {"cia402-k4-a2", 464, 304}};
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE(i);
    const SlaveRecord& s = context->slaves[i];
    EXPECT_STREQ(s.name, expected[i - 1].name);
    EXPECT_EQ(s.aliasAddress, i);
    EXPECT_EQ(s.outputBits, expected[i - 1].outputBits);
    EXPECT_EQ(s.inputBits, expected[i - 1].inputBits);
  }

  context->slaves[2].outputs[0] = 0x34;
  context->slaves[2].outputs[1] = 0x12;
  context->slaves[5].outputs[12] = 0xCD;  // QM-7105 channel 3
  context->slaves[5].outputs[13] = 0xAB;
  control("set-power 1 24 0 2.5");
  control("set-di 3 12 1");
  control("set-ai 4 15 -1");
  ASSERT_GT(cycle(), 0);
  ASSERT_GT(cycle(), 0);
  EXPECT_EQ(bus->command("get-do 2"), "ok do=0x1234 count=16");
  EXPECT_EQ(bus->command("get-ao 5 3"), "ok code=0xABCD range=0x00000000");
  const uint8_t* power = context->slaves[1].inputs;
  EXPECT_EQ(power[0] | power[1] << 8, 7864);  // 24 V of 100 V in 32767
  EXPECT_EQ(power[4] | power[5] << 8, 8192);  // 2.5 A of 10 A
  EXPECT_EQ(context->slaves[3].inputs[48], 1);
  EXPECT_EQ(context->slaves[4].inputs[62], 0xFF);
  EXPECT_EQ(context->slaves[4].inputs[63], 0xFF);
}

// The assignment a drive hook writes: two axes of kind 4, starting from a drive whose default is
// kind 0 (19 output and 17 input bytes per axis).
int twoAxesOfKind4(MasterContext& context, uint16_t slave) {
  auto write = [&](uint16_t index, uint8_t sub, uint32_t value, int size) {
    sdoWrite(context, slave, index, sub, false, size, &value, 700'000);
  };
  write(0x1C12, 0, 0, 1);
  const uint16_t rx[] = {0x1600, 0x1601, 0x1610, 0x1611};
  for (uint8_t n = 0; n < 4; ++n) write(0x1C12, n + 1, rx[n], 2);
  write(0x1C12, 0, 4, 1);
  write(0x1C13, 0, 0, 1);
  write(0x1C13, 1, 0x1A00, 2);
  write(0x1C13, 2, 0x1A10, 2);
  write(0x1C13, 0, 2, 1);
  for (uint32_t axis = 0; axis < 2; ++axis) {
    const uint32_t o = axis * 0x800 << 16;
    const auto pdo = static_cast<uint16_t>(0x10 * axis);
    const uint32_t first[] = {0x60400010, 0x60600008, 0x607A0020,
                              0x60810020, 0x60830020, 0x60840020};
    const uint32_t second[] = {0x60FF0020, 0x60710010, 0x60870020};
    const uint32_t inputs[] = {0x60410010, 0x603F0010, 0x60610008, 0x60640020,
                               0x606C0020, 0x60FD0020, 0x60770010};
    auto map = [&](uint16_t index, const uint32_t* entries, uint8_t count) {
      write(index, 0, 0, 1);
      for (uint8_t n = 0; n < count; ++n) write(index, n + 1, entries[n] + o, 4);
      write(index, 0, count, 1);
    };
    map(0x1600 + pdo, first, 6);
    map(0x1601 + pdo, second, 3);
    map(0x1A00 + pdo, inputs, 7);
  }
  return 1;
}

TEST_F(ModulesUnderMaster, DriveProcessDataFollowsTheAssignmentAHookWrites) {
  start("slave QM-7109\nslave cia402-k0-a2\n");
  ASSERT_EQ(configInit(*context, false), 2);
  context->slaves[2].preOpToSafeOpHookEx = &twoAxesOfKind4;
  ASSERT_GT(configMapGroup(*context, image, sizeof image, 0), 0);
  EXPECT_EQ(context->slaves[2].outputBits, 2 * 29 * 8);
  EXPECT_EQ(context->slaves[2].inputBits, 2 * 19 * 8);
  ASSERT_EQ(stateCheck(*context, 0, ecat::al::kSafeOp, kTimeout), ecat::al::kSafeOp);
  writeState(*context, 0, ecat::al::kOp);
  ASSERT_EQ(stateCheck(*context, 0, ecat::al::kOp, kTimeout), ecat::al::kOp);
  uint8_t* axis1 = context->slaves[2].outputs + 29;
  axis1[23] = 0x34;  // target torque, after the controlword block and the target velocity
  axis1[24] = 0x12;
  ASSERT_GT(cycle(), 0);
  EXPECT_EQ(bus->command("od-read 2 0x6871 0"), "ok 34 12");
}

void put(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

int32_t get32(const uint8_t* at) {
  return static_cast<int32_t>(at[0] | at[1] << 8 | at[2] << 16 | uint32_t{at[3]} << 24);
}

TEST_F(ModulesUnderMaster, MotionSegmentMovesOnTheSegmentClock) {
  operate(fileText(std::string(ORVX_SOURCE_DIR) + "/sim/segments/motion.seg"), 4);
  uint64_t now = bus->withSegment([](sim::Segment& s) { return s.now(); });
  bus->withSegment([&now](sim::Segment& s) { s.setClock([&now] { return now; }); });
  const auto step = [&] {
    ASSERT_GT(cycle(), 0);
    now += 1'000'000;
  };
  step();  // the first image in OP: outputs off
  // Axis 1 of the drive (slave 4, kind 4 blocks of 29 and 19 bytes): enabled in profile
  // position, one set-point.
  uint8_t* drive = context->slaves[4].outputs + 29;
  const uint8_t* driveIn = context->slaves[4].inputs + 19;
  drive[2] = 1;
  put(drive + 3, 5000, 4);
  put(drive + 7, 50000, 4);
  put(drive + 11, 500000, 4);
  put(drive + 15, 500000, 4);
  // The one-axis motion module (slave 1): servo on, absolute move to -3000.
  uint8_t* module = context->slaves[1].outputs;
  const uint8_t* moduleIn = context->slaves[1].inputs;
  module[10] = 0x01;
  put(module + 14, static_cast<uint32_t>(-3000), 4);
  put(module + 18, 30000, 4);
  put(module + 22, 1, 2);
  put(module + 24, 2000, 2);
  put(module + 26, 2000, 2);
  for (const uint32_t controlword : {0x06u, 0x07u, 0x0Fu, 0x1Fu, 0x0Fu}) {
    put(drive, controlword, 2);
    module[12] = 0x01;
    step();
  }
  ASSERT_EQ(moduleIn[16] & 0x01, 0x01) << "busy";
  for (int i = 0; i < 1000 && ((driveIn[1] & 0x04) == 0 || (moduleIn[16] & 0x01) != 0); ++i) {
    step();
  }
  EXPECT_EQ(get32(driveIn + 5), 5000);
  EXPECT_EQ(driveIn[1] & 0x04, 0x04) << "target reached";
  EXPECT_EQ(get32(moduleIn + 18), -3000);
  EXPECT_EQ(moduleIn[16] & 0x01, 0) << "not busy";
  EXPECT_EQ(bus->command("axis 4 1").substr(0, 40), "ok pos=5000 vel=0 torque=0 travel=5000.0");
}

// A counter channel whose encoder sits on a motion module's axis counts what the axis travels.
TEST_F(ModulesUnderMaster, CounterFollowsAMotionAxis) {
  operate("slave QM-7203S\nslave QM-7204\n", 2);
  uint64_t now = bus->withSegment([](sim::Segment& s) { return s.now(); });
  bus->withSegment([&now](sim::Segment& s) { s.setClock([&now] { return now; }); });
  EXPECT_EQ(bus->command("enc-follow 2 0 2 0"), "error slave 2 (QM-7204) has no axis '0'");
  control("enc-follow 2 1 1 0");
  ASSERT_GT(cycle(), 0);  // the first image in OP: outputs off
  uint8_t* module = context->slaves[1].outputs;
  module[10] = 0x01;
  put(module + 14, static_cast<uint32_t>(-3000), 4);
  put(module + 18, 30000, 4);
  put(module + 22, 1, 2);
  put(module + 24, 2000, 2);
  put(module + 26, 2000, 2);
  module[12] = 0x01;
  for (int i = 0; i < 1000 && (i < 2 || (context->slaves[1].inputs[16] & 0x01) != 0); ++i) {
    ASSERT_GT(cycle(), 0);
    now += 1'000'000;
  }
  EXPECT_EQ(get32(context->slaves[1].inputs + 18), -3000);
  EXPECT_EQ(bus->command("enc-status 2 1").substr(0, 45),
            "ok slave 2 (QM-7204) channel 1 signal=axis 0 ");
  EXPECT_NE(bus->command("enc-status 2 1").find(" count=-3000 "), std::string::npos);
}

}  // namespace
}  // namespace orvx::testing
