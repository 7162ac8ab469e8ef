// The dictionary's process-data side and the catalog: standard objects agree with the device
// description, PDO assignment and mapping follow the standard's rules (over SDO, as a master
// changes them), the mapping query follows, and the catalog's fault variants look as intended.
#include <gtest/gtest.h>

#include "sim/dictionary_catalog.h"
#include "sim/mailbox_device.h"
#include "tests/sim/mailbox_bench.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;
using V = std::vector<uint8_t>;

// Two bytes, low first, as SDO data carries them.
V u16(uint16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

// Four bytes, low first.
V u32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

TEST(StandardObjects, AgreeWithTheDeviceDescription) {
  MailboxBench b(coeModel());
  const DeviceModel& m = b.segment.model(1);
  EXPECT_EQ(b.upload(0x1018, 1).data, u32(m.vendorId));
  EXPECT_EQ(b.upload(0x1018, 2).data, u32(m.productCode));
  EXPECT_EQ(b.upload(0x1018, 3).data, u32(m.revision));
  const V name = b.upload(0x1008, 0).data;
  EXPECT_EQ(std::string(name.begin(), name.end()), m.deviceName);
  EXPECT_FALSE(b.upload(0x1009, 0).data.empty());
  EXPECT_FALSE(b.upload(0x100A, 0).data.empty());
  // 0x1C00: sub-index n + 1 is the type of SM n.
  EXPECT_EQ(b.upload(0x1C00, 0, true).data, (V{4, 0, 1, 2, 3, 4}));
  const ObjectDictionary& d = *dictionaryOf(b.esc());
  // The mapped bits, rounded up to whole bytes, must equal the SM's process data size; 33 bits
  // would need 5 bytes.
  for (int sm = 2; sm <= 3; ++sm) {
    SCOPED_TRACE(sm);
    ASSERT_TRUE(d.smMappedBits(sm).has_value());
    EXPECT_EQ((*d.smMappedBits(sm) + 7) / 8, m.processDataBytes(sm));
  }
  // Entry 1 is SM3's second mapped entry: 0x6000:2, 32 bits, in PDO 0x1A00.
  const std::vector<MappedEntry> inputs = *d.smMapping(3);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[1].pdo, 0x1A00);
  EXPECT_EQ(inputs[1].index, 0x6000);
  EXPECT_EQ(inputs[1].subIndex, 2);
  EXPECT_EQ(inputs[1].bits, 32);
}

// Some slave stacks send sub-index 0 of a complete access unpadded before byte-wide entries;
// they then follow one byte earlier. Wider entries keep the padding, and a complete access
// from sub-index 1 has no sub-index 0 to differ in.
TEST(StandardObjects, CompleteAccessWithAnUnpaddedSubIndexZero) {
  DeviceModel quirky = coeModel();
  // With 8 bits, sub-index 0 of a complete access loses its pad byte.
  quirky.completeSubIndex0Bits = 8;
  MailboxBench b(quirky);
  // Sub-index 0 takes one byte here, where the padded form is {4, 0, 1, 2, 3, 4}. From sub-index
  // 1, and in a single access, nothing differs.
  EXPECT_EQ(b.upload(0x1C00, 0, true).data, (V{4, 1, 2, 3, 4}));
  EXPECT_EQ(b.upload(0x1C00, 1, true).data, (V{1, 2, 3, 4}));
  EXPECT_EQ(b.upload(0x1C00, 0).data, (V{4}));
  const V assigned = b.upload(0x1C13, 0, true).data;
  ASSERT_GE(assigned.size(), 4u);
  // 0x1C13's entries are 16 bits wide, so the pad byte stays and the first entry's high byte 0x1A
  // sits at index 3.
  EXPECT_EQ(assigned[1], 0);
  EXPECT_EQ(assigned[3], 0x1A);
}

TEST(PdoAssignment, ChangesOnlyWithSubIndexZeroAtZeroAndOnlyToValidPdos) {
  MailboxBench b(coeModel());
  struct Step {
    const char* name;
    uint16_t index;
    uint8_t subIndex;
    V value;
    uint32_t abort;
  };
  // The steps run in order on one bench, each on the state the last one left. Entries change only
  // while sub-index 0 is 0, and setting the count checks every counted entry. Mapping values are
  // index << 16 | sub-index << 8 | bits, so 0x70001120 is 0x7000:0x11 with 32 bits, and index 0
  // with 8 bits is a gap.
  const Step steps[] = {
      {"entry while in use", 0x1C12, 1, u16(0x1601), sdo_abort::kSubIndex0NotZero},
      {"clear the count", 0x1C12, 0, {0}, 0},
      {"set the entries", 0x1C12, 1, u16(0x1601), 0},
      {"", 0x1C12, 2, u16(0x1600), 0},
      {"more than the entries", 0x1C12, 0, {3}, sdo_abort::kValueTooHigh},
      {"use them", 0x1C12, 0, {2}, 0},
      {"an RxPDO into the input SM", 0x1C13, 0, {0}, 0},
      {"", 0x1C13, 1, u16(0x1600), 0},
      {"refused when counted", 0x1C13, 0, {1}, sdo_abort::kIncompatible},
      {"a missing PDO", 0x1C13, 1, u16(0x1A07), 0},
      {"", 0x1C13, 0, {1}, sdo_abort::kIncompatible},
      {"mapping: clear", 0x1601, 0, {0}, 0},
      {"an entry that is no output", 0x1601, 1, u32(0x60000110), 0},
      {"", 0x1601, 0, {1}, sdo_abort::kCannotMap},
      {"a bit length that differs", 0x1601, 1, u32(0x70001110), 0},
      {"", 0x1601, 0, {1}, sdo_abort::kCannotMap},
      {"a gap and a real entry", 0x1601, 1, u32(0x00000008), 0},
      {"", 0x1601, 2, u32(0x70001120), 0},
      {"", 0x1601, 0, {2}, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(b.download(s.index, s.subIndex, s.value).abort, s.abort);
  }
  const ObjectDictionary& d = *dictionaryOf(b.esc());
  // SM2 now holds 0x1601 (an 8-bit gap plus 32 bits) and 0x1600 (16 bits).
  EXPECT_EQ(d.smMappedBits(2), 8u + 32u + 16u);
  EXPECT_EQ(d.smMappedBits(3), 0u) << "nothing assigned to SM3 any more";
}

TEST(PdoAssignment, CompleteAccessWritesCountAndEntriesTogether) {
  MailboxBench b(coeModel());
  // Sub-index 0 with its pad byte, then each entry low byte first.
  V all = {2, 0};
  for (uint16_t pdo : {0x1A00, 0x1A01}) {
    const V e = u16(pdo);
    all.insert(all.end(), e.begin(), e.end());
  }
  EXPECT_EQ(b.download(0x1C13, 0, all, true).abort, 0u);
  // 0x1A00 maps 48 bits and 0x1A01 maps 16.
  EXPECT_EQ(dictionaryOf(b.esc())->smMappedBits(3), 48u + 16u);
  EXPECT_EQ(b.upload(0x1C13, 0, true).data, all);
  // The second entry is 0x1600, an RxPDO, so the whole write is refused.
  V wrong = {2, 0, 0x00, 0x1A, 0x00, 0x16};
  EXPECT_EQ(b.download(0x1C13, 0, wrong, true).abort, sdo_abort::kIncompatible);
  EXPECT_EQ(b.upload(0x1C13, 0, true).data, all) << "nothing changed";
}

// A new assignment is what SAFE-OP then expects of the process-data sync manager.
TEST(PdoAssignment, TheAlCheckFollowsANewAssignment) {
  MailboxBench b(coeModel());
  ASSERT_EQ(b.download(0x1C12, 0, {0}).abort, 0u);
  ASSERT_EQ(b.download(0x1C12, 1, u16(0x1601)).abort, 0u);
  // SM2 is left with 0x1601 alone.
  ASSERT_EQ(b.download(0x1C12, 0, {1}).abort, 0u);
  const DeviceModel& m = b.segment.model(1);
  const SyncManagerSpec& out = m.syncManagers[2];
  const SyncManagerSpec& in = m.syncManagers[3];
  b.setSm(2, out.start, out.length, out.control, 1);  // the old 2 bytes
  b.setSm(3, in.start, in.length, in.control, 1);
  // SAFE-OP is refused: the slave stays in PRE-OP with the error bit set.
  EXPECT_EQ(b.requestState(al::kSafeOp) & 0x1F, al::kPreOp | al::kError);
  EXPECT_EQ(get16(b.fprd(reg::kAlStatusCode, 2).data.data()), 0x001D);
  // Writing PRE-OP with the error bit acknowledges the error before the next request.
  b.fpwr(reg::kAlControl, {al::kPreOp | al::kError, 0});  // acknowledge
  // 4 bytes is the length the new assignment asks of SM2.
  b.setSm(2, out.start, 4, out.control, 1);
  EXPECT_EQ(b.requestState(al::kSafeOp), al::kSafeOp);
  EXPECT_EQ(b.download(0x1C12, 0, {0}).abort, sdo_abort::kDeviceState) << "PRE-OP only";
}

TEST(Catalog, FaultVariantsShowWhatTheyAreFor) {
  const ObjectDictionary shifted = *buildDictionary(coeModel("coe-sm2-type2"));
  // The variant reports type 2 for SM2, while SM3 keeps type 3.
  EXPECT_EQ(shifted.smType(2), 2);
  EXPECT_EQ(shifted.smType(3), 3);

  MailboxBench missing(coeModel("coe-no-mapping"));
  EXPECT_EQ(missing.upload(0x1C12, 0).abort, sdo_abort::kObjectMissing);
  EXPECT_EQ(missing.upload(0x1A00, 0).abort, sdo_abort::kObjectMissing);
  // 0x1C00 still lists four SMs.
  EXPECT_EQ(missing.upload(0x1C00, 0).data, V{4});

  MailboxBench absurd(coeModel("coe-absurd-counts"));
  EXPECT_EQ(absurd.upload(0x1C00, 0).data, V{20});
  EXPECT_EQ(absurd.upload(0x1C12, 0).data, V{255});
  const Transfer all = absurd.upload(0x1C12, 0, true);
  // The 2-byte padded count plus 255 two-byte entries. The last entry starts at 2 + 2 × 254, and
  // every entry counts as 16 mapped bits.
  ASSERT_EQ(all.data.size(), 2u + 2 * 255);
  EXPECT_EQ(get16(&all.data[2 + 2 * 254]), 0x1600);
  EXPECT_EQ(dictionaryOf(absurd.esc())->smMappedBits(2), 255u * 16);

  DeviceModel noCompleteAccess = coeModel();
  // Clearing bit 0x20 of coeDetails takes complete access away; single sub-index access still
  // works.
  noCompleteAccess.coeDetails &= ~0x20;
  MailboxBench plain(noCompleteAccess);
  EXPECT_EQ(plain.upload(0x1018, 0, true).abort, sdo_abort::kCompleteAccess);
  EXPECT_EQ(plain.upload(0x1018, 1).abort, 0u);
}

TEST(Catalog, ProtocolsFollowTheDevice) {
  DeviceModel coeOnly = coeModel();
  // Of this mask only CoE is kept: EoE is dropped, and no FoE handler is attached.
  coeOnly.mailbox.protocols = mbx::kProtocolCoe | mbx::kProtocolEoe;
  Segment segment(lineOf(1));
  ASSERT_NE(attachMailbox(segment.esc(0), coeOnly), nullptr);
  EXPECT_EQ(mailboxOf(segment.esc(0))->protocols(), mbx::kProtocolCoe);
  EXPECT_EQ(foeOf(segment.esc(0)), nullptr);
  DeviceModel none = coeModel();
  none.mailbox.protocols = mbx::kProtocolEoe;
  Segment other(lineOf(1));
  // EoE alone leaves nothing to attach: no mailbox and no access hook on the ESC.
  EXPECT_EQ(attachMailbox(other.esc(0), none), nullptr);
  EXPECT_EQ(other.esc(0).accessHook(), nullptr);
}

}  // namespace
}  // namespace orvx::sim::test
