// PDO assignment on the counter, motion and CiA 402 models as the library's hooks write it in
// PRE-OP: the complete-access writes of the module hooks with their exact lengths (and the
// abort a wrong length gets), process data sized by what was assigned, and the drive hook's
// single-subindex sequence giving the blocks of each drive kind, with the process data then
// following the new mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/mailbox_device.h"
#include "tests/sim/module_bench.h"

namespace orvx::sim::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A complete-access image of an assignment: sub-index 0 as 16 bits, then every slot.
Bytes assignment(uint16_t count, const std::vector<uint16_t>& slots) {
  Bytes bytes(2 + 2 * slots.size());
  put16(&bytes[0], count);
  for (size_t i = 0; i < slots.size(); ++i) put16(&bytes[2 + 2 * i], slots[i]);
  return bytes;
}

std::vector<uint16_t> perAxis(std::initializer_list<uint16_t> first, int axes) {
  std::vector<uint16_t> all;
  for (int a = 0; a < axes; ++a) {
    for (const uint16_t pdo : first) all.push_back(static_cast<uint16_t>(pdo + 0x10 * a));
  }
  return all;
}

struct HookCase {
  const char* model;
  Bytes rx;        // 0x1C12 as the hook writes it
  Bytes tx;        // 0x1C13
  size_t rxBytes;  // the lengths the hook sends
  size_t txBytes;
};

std::vector<HookCase> hookCases() {
  std::vector<uint16_t> rx7119 = {0x1600, 0x1610, 0x1620};
  std::vector<uint16_t> tx7119 = {0x1A00, 0x1A10, 0x1A20};
  rx7119.resize(12, 0);
  tx7119.resize(16, 0);
  const auto rx7206 = perAxis({0x1601, 0x1602, 0x1606, 0x1607}, 4);
  const auto tx7206 = perAxis({0x1A01, 0x1A03, 0x1A04, 0x1A06, 0x1A08}, 4);
  const auto rx7204 = perAxis({0x1600, 0x1601, 0x1602, 0x1603}, 2);
  const auto tx7204 = perAxis({0x1A00, 0x1A01, 0x1A02, 0x1A03}, 2);
  return {
      {"QM-7203S", assignment(4, perAxis({0x1601, 0x1602, 0x1606, 0x1607}, 1)),
       assignment(5, perAxis({0x1A01, 0x1A03, 0x1A04, 0x1A06, 0x1A08}, 1)), 10, 12},
      {"QM-7206S", assignment(16, rx7206), assignment(20, tx7206), 34, 42},
      {"QM-7204", assignment(8, rx7204), assignment(8, tx7204), 18, 18},
      {"QM-7119", assignment(3, rx7119), assignment(3, tx7119), 26, 34},
  };
}

TEST(ModuleHooks, CompleteAccessAssignmentsOfTheExactLengthAreTakenOthersAborted) {
  for (const HookCase& c : hookCases()) {
    SCOPED_TRACE(c.model);
    ModuleBench bench(c.model);
    ASSERT_EQ(c.rx.size(), c.rxBytes);
    ASSERT_EQ(c.tx.size(), c.txBytes);
    for (const auto& [index, image] :
         {std::pair<uint16_t, Bytes>{0x1C12, c.rx}, std::pair<uint16_t, Bytes>{0x1C13, c.tx}}) {
      Bytes shorter(image.begin(), image.end() - 2);
      Bytes longer = image;
      longer.insert(longer.end(), {0, 0});
      EXPECT_EQ(bench.download(index, 0, shorter, true).abort, sdo_abort::kLengthTooLow);
      EXPECT_EQ(bench.download(index, 0, longer, true).abort, sdo_abort::kLengthTooHigh);
      EXPECT_EQ(bench.download(index, 0, image, true).abort, 0u) << std::hex << index;
      EXPECT_EQ(bench.upload(index, 0, true).data, image) << std::hex << index;
    }
    EXPECT_EQ(bench.startDefault(), ecat::al::kOp) << "the sizes still fit the assignment";
  }
}

TEST(ModuleHooks, MotionModulesTakeTheAxisSettingTheHookWrites) {
  for (const auto& [model, axes] : {std::pair{"QM-7203S", 1}, std::pair{"QM-7206S", 4}}) {
    ModuleBench bench(model);
    for (int a = 0; a < axes; ++a) {
      const auto index = static_cast<uint16_t>(0x8020 + 0x100 * a);
      EXPECT_EQ(bench.download(index, 8, {2}).abort, 0u) << model << " axis " << a;
      EXPECT_EQ(bench.download(index, 8, {2}).abort, 0u);
      EXPECT_EQ(bench.upload(index, 8).data, Bytes{2});
    }
  }
}

// An assignment of channel 0 only: the sync managers must carry that channel, and its block
// is the start of the process data.
TEST(ModuleHooks, ProcessDataFollowsTheAssignment) {
  ModuleBench bench("QM-7119");
  std::vector<uint16_t> rx = {0x1610};
  std::vector<uint16_t> tx = {0x1A10};
  rx.resize(12, 0);
  tx.resize(16, 0);
  ASSERT_EQ(bench.download(0x1C12, 0, assignment(1, rx), true).abort, 0u);
  ASSERT_EQ(bench.download(0x1C13, 0, assignment(1, tx), true).abort, 0u);
  EXPECT_EQ(bench.start(6, 30, ecat::al::kSafeOp) & 0x1F, ecat::al::kPreOp | ecat::al::kError);
  bench.fpwr(ecat::reg::kAlControl, {ecat::al::kPreOp | ecat::al::kError, 0});
  ASSERT_EQ(bench.start(2, 10), ecat::al::kOp);
  ObjectDictionary& d = *dictionaryOf(bench.esc());
  EXPECT_EQ(bench.command("enc-move", "1 0x12345678").substr(0, 2), "ok");  // channel 1 counts
  const Bytes in = bench.readInputs();
  ASSERT_EQ(in.size(), 10u);
  EXPECT_EQ(get32(&in[2]), 0x12345678u);
  EXPECT_EQ(bench.writeOutputs({0x05, 0x00}), 1);
  EXPECT_EQ(d.number(0x7010, 1), 0x05u);
  EXPECT_EQ(d.number(0x7000, 1), 0x00u);
}

// The drive hook as the library runs it: every write single-subindex, counts zeroed first.
uint32_t runDriveHook(MailboxBench& bench, int axes, int kind) {
  uint32_t aborts = 0;
  auto u8 = [&](uint16_t i, uint8_t s, uint8_t v) { aborts |= bench.download(i, s, {v}).abort; };
  auto u16 = [&](uint16_t i, uint8_t s, uint16_t v) {
    aborts |= bench.download(i, s, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}).abort;
  };
  auto u32 = [&](uint16_t i, uint8_t s, uint32_t v) {
    Bytes b(4);
    put32(b.data(), v);
    aborts |= bench.download(i, s, b).abort;
  };
  const bool second = kind >= 2;
  u8(0x1C12, 0, 0);
  for (int i = 0; i < axes; ++i) {
    if (second) {
      u16(0x1C12, static_cast<uint8_t>(2 * i + 1), static_cast<uint16_t>(0x1600 + 0x10 * i));
      u16(0x1C12, static_cast<uint8_t>(2 * i + 2), static_cast<uint16_t>(0x1601 + 0x10 * i));
    } else {
      u16(0x1C12, static_cast<uint8_t>(i + 1), static_cast<uint16_t>(0x1600 + 0x10 * i));
    }
  }
  u8(0x1C12, 0, static_cast<uint8_t>(second ? 2 * axes : axes));
  u8(0x1C13, 0, 0);
  for (int i = 0; i < axes; ++i) u16(0x1C13, static_cast<uint8_t>(i + 1), 0x1A00 + 0x10 * i);
  u8(0x1C13, 0, static_cast<uint8_t>(axes));
  auto map = [&](uint16_t pdo, std::vector<uint32_t> entries, uint32_t offset) {
    u8(pdo, 0, 0);
    for (size_t n = 0; n < entries.size(); ++n) {
      u32(pdo, static_cast<uint8_t>(n + 1), entries[n] + (offset << 16));
    }
    u8(pdo, 0, static_cast<uint8_t>(entries.size()));
  };
  for (int i = 0; i < axes; ++i) {
    const auto o = static_cast<uint32_t>(0x800 * i);
    const auto pdo = static_cast<uint16_t>(0x10 * i);
    map(0x1600 + pdo, {0x60400010, 0x60600008, 0x607A0020, 0x60810020, 0x60830020, 0x60840020}, o);
    if (kind == 2 || kind == 3) map(0x1601 + pdo, {0x60FF0020}, o);
    if (kind == 4) map(0x1601 + pdo, {0x60FF0020, 0x60710010, 0x60870020}, o);
    std::vector<uint32_t> tx = {0x60410010, 0x603F0010, 0x60610008,
                                0x60640020, 0x606C0020, 0x60FD0020};
    if (kind == 1 || kind >= 3) tx.push_back(0x60770010);
    map(0x1A00 + pdo, tx, o);
  }
  for (int i = 0; i < axes; ++i) u16(static_cast<uint16_t>(0x6040 + 0x800 * i), 0, 0x0080);
  return aborts;
}

TEST(DriveHook, MappingWritesGiveTheBlocksOfEachKind) {
  struct Case {
    int kind;
    int axes;
    uint16_t outputBlock;
    uint16_t inputBlock;
  };
  for (const Case& c : {Case{0, 1, 19, 17}, Case{1, 2, 19, 19}, Case{2, 1, 23, 17},
                        Case{3, 3, 23, 19}, Case{4, 2, 29, 19}, Case{4, 4, 29, 19}}) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + ", " + std::to_string(c.axes) + " axes");
    // Drives of another default kind: the written mapping must decide.
    ModuleBench bench("cia402-k" + std::to_string(c.kind == 4 ? 0 : 4) + "-a" +
                      std::to_string(c.axes));
    ASSERT_EQ(runDriveHook(bench, c.axes, c.kind), 0u);
    const Bytes rx = bench.upload(0x1C12, 0, true).data;
    const size_t assigned = c.kind >= 2 ? 2u * c.axes : static_cast<size_t>(c.axes);
    ASSERT_EQ(get16(&rx[0]), assigned);
    if (c.kind == 4 && c.axes == 2) {
      EXPECT_EQ(Bytes(rx.begin() + 2, rx.begin() + 10),
                (Bytes{0x00, 0x16, 0x01, 0x16, 0x10, 0x16, 0x11, 0x16}));
    }
    EXPECT_EQ(bench.upload(0x6040 + 0x800 * (c.axes - 1), 0).data, (Bytes{0x80, 0x00}));
    const auto outputs = static_cast<uint16_t>(c.axes * c.outputBlock);
    const auto inputs = static_cast<uint16_t>(c.axes * c.inputBlock);
    EXPECT_NE(bench.start(outputs + 1, inputs, ecat::al::kSafeOp) & ecat::al::kError, 0);
    bench.fpwr(ecat::reg::kAlControl, {ecat::al::kPreOp | ecat::al::kError, 0});
    ASSERT_EQ(bench.start(outputs, inputs), ecat::al::kOp);
  }
}

// After the hook, the last axis's controlword travels at its block's start and its statusword
// comes back at its input block's start.
TEST(DriveHook, ProcessDataFollowsTheWrittenMapping) {
  ModuleBench bench("cia402-k0-a2");
  ASSERT_EQ(runDriveHook(bench, 2, 4), 0u);
  ASSERT_EQ(bench.start(58, 38), ecat::al::kOp);
  Bytes outputs(58, 0);
  put16(&outputs[29], 0x000F);           // axis 1 controlword
  put32(&outputs[29 + 19], 0xFFFFFF9C);  // axis 1 target velocity (first extra object)
  put16(&outputs[29 + 23], 0x0123);      // axis 1 target torque
  EXPECT_EQ(bench.writeOutputs(outputs), 1);
  ObjectDictionary& d = *dictionaryOf(bench.esc());
  EXPECT_EQ(d.number(0x6840, 0), 0x000Fu);
  EXPECT_EQ(d.number(0x68FF, 0), 0xFFFFFF9Cu);
  EXPECT_EQ(d.number(0x6871, 0), 0x0123u);
  EXPECT_EQ(d.number(0x6040, 0), 0x0000u) << "axis 0's controlword as the outputs carry it";
  // The drive's own inputs of axis 1: faulted, on its negative limit switch.
  ASSERT_EQ(bench.command("axis-set", "1 neg-limit=0").substr(0, 2), "ok");
  ASSERT_EQ(bench.command("axis-fault", "1 fault 0x5441").substr(0, 2), "ok");
  const Bytes in = bench.readInputs();
  ASSERT_EQ(in.size(), 38u);
  EXPECT_EQ(get16(&in[19]) & 0x084F, 0x0808) << "statusword: fault, internal limit";
  EXPECT_EQ(get16(&in[19 + 2]), 0x5441) << "error code";
  EXPECT_EQ(get32(&in[19 + 13]), 1u) << "digital inputs: negative limit switch";
  EXPECT_EQ(get16(&in[2]), 0u) << "axis 0 has no fault";
}

}  // namespace
}  // namespace orvx::sim::test
