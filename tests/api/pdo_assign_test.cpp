// The PDO assignment sequences, as the writes they put on the mailbox.
#include <gtest/gtest.h>

#include <vector>

#include "api/pdo_assign.h"
#include "api/product_codes.h"
#include "api_fixture.h"
#include "master/byte_order.h"
#include "sdo_recorder.h"

namespace orvx::testing {
namespace {

using namespace product;
using Bytes = std::vector<uint8_t>;

// One single-subindex write as the drive sequence makes it.
struct Write {
  uint16_t index;
  uint8_t subIndex;
  uint32_t value;
  // Length of the download in bytes, kept even when value holds fewer of them.
  int size;
  bool operator==(const Write&) const = default;
};

// Lets gtest print a mismatching write in hex as index:subindex=value/size.
std::ostream& operator<<(std::ostream& out, const Write& w) {
  return out << std::hex << w.index << ":" << int(w.subIndex) << "=" << w.value << "/" << w.size;
}

// Each recorded download becomes a Write. Up to four data bytes are read little-endian with zero
// padding, so a two-byte download of 00 16 gives 0x1600 with size 2.
std::vector<Write> writesOf(const SdoRecorder& sdo) {
  std::vector<Write> writes;
  for (const SdoCall& call : sdo.downloads()) {
    uint8_t bytes[4] = {};
    std::copy_n(call.data.begin(), std::min<size_t>(4, call.data.size()), bytes);
    writes.push_back({call.index, call.subIndex, readLe32(bytes), int(call.data.size())});
  }
  return writes;
}

// A mapping object cleared, filled and counted.
void mapping(std::vector<Write>& writes, uint16_t pdo, std::vector<uint32_t> entries) {
  // The clear and the count are one-byte writes to subindex 0, and each entry is a four-byte write
  // to subindices 1 to n.
  writes.push_back({pdo, 0, 0, 1});
  for (size_t n = 0; n < entries.size(); ++n) {
    writes.push_back({pdo, static_cast<uint8_t>(n + 1), entries[n], 4});
  }
  writes.push_back({pdo, 0, static_cast<uint32_t>(entries.size()), 1});
}

class PdoAssign : public LibraryTest {
 protected:
  // Two default devices, so slaves 1 and 2 exist for the sequences.
  void SetUp() override { scanDevices(library, {{}, {}}); }
  SdoRecorder sdo{library};
};

TEST_F(PdoAssign, TorqueDriveWithTwoAxes) {
  MasterContext& context = library.master.context;
  context.slaves[2].preOpToSafeOpHookEx = driveAssignHook;
  EXPECT_EQ(assignDrivePdos(library, 2, 2, DriveKind::Torque), 0);
  // Two axes give four RxPDOs, 0x1600/0x1601 for the first axis and 0x1610/0x1611 for the second,
  // plus one TxPDO per axis. Each assignment is cleared, filled with two-byte indices and counted.
  std::vector<Write> expected = {
      {0x1C12, 0, 0, 1},      {0x1C12, 1, 0x1600, 2}, {0x1C12, 2, 0x1601, 2},
      {0x1C12, 3, 0x1610, 2}, {0x1C12, 4, 0x1611, 2}, {0x1C12, 0, 4, 1},
      {0x1C13, 0, 0, 1},      {0x1C13, 1, 0x1A00, 2}, {0x1C13, 2, 0x1A10, 2},
      {0x1C13, 0, 2, 1},
  };
  // An entry packs object index, subindex and bit length, so 0x60400010 is 0x6040 sub 0, 16 bits.
  // The second axis uses the same objects shifted by 0x800, as in 0x6840.
  mapping(expected, 0x1600,
          {0x60400010, 0x60600008, 0x607A0020, 0x60810020, 0x60830020, 0x60840020});
  mapping(expected, 0x1601, {0x60FF0020, 0x60710010, 0x60870020});
  mapping(expected, 0x1610,
          {0x68400010, 0x68600008, 0x687A0020, 0x68810020, 0x68830020, 0x68840020});
  mapping(expected, 0x1611, {0x68FF0020, 0x68710010, 0x68870020});
  mapping(expected, 0x1A00,
          {0x60410010, 0x603F0010, 0x60610008, 0x60640020, 0x606C0020, 0x60FD0020, 0x60770010});
  mapping(expected, 0x1A10,
          {0x68410010, 0x683F0010, 0x68610008, 0x68640020, 0x686C0020, 0x68FD0020, 0x68770010});
  // After all mappings, one two-byte write per axis goes to 0x6040 and 0x6840.
  expected.push_back({0x6040, 0, 0x0080, 2});
  expected.push_back({0x6840, 0, 0x0080, 2});
  EXPECT_EQ(writesOf(sdo), expected);
  for (const SdoCall& call : sdo.downloads()) {
    EXPECT_EQ(call.slave, 2);
    EXPECT_FALSE(call.completeAccess);
    // Every download goes to slave 2, by single subindex, with a 700000 timeout.
    EXPECT_EQ(call.timeout, 700000u);
  }
  // Runs once, and the group must use separate logical reads and writes.
  EXPECT_EQ(context.slaves[2].preOpToSafeOpHookEx, nullptr);
  EXPECT_EQ(context.slaves[2].blockLrw, 1);
}

TEST_F(PdoAssign, PositionDriveMapsOneRxPdoPerAxisAndSixInputs) {
  EXPECT_EQ(assignDrivePdos(library, 1, 1, DriveKind::Position), 0);
  const std::vector<Write> writes = writesOf(sdo);
  // The first six writes are the two assignments, with one PDO each for a single position axis.
  const std::vector<Write> assignment(writes.begin(), writes.begin() + 6);
  EXPECT_EQ(assignment, (std::vector<Write>{{0x1C12, 0, 0, 1},
                                            {0x1C12, 1, 0x1600, 2},
                                            {0x1C12, 0, 1, 1},
                                            {0x1C13, 0, 0, 1},
                                            {0x1C13, 1, 0x1A00, 2},
                                            {0x1C13, 0, 1, 1}}));
  for (const Write& w : writes) EXPECT_NE(w.index, 0x1601) << w;
  // end()[-2] is the count written into 0x1A00 just before the single trailing write, so six input
  // objects are mapped.
  EXPECT_EQ(writes.end()[-2], (Write{0x1A00, 0, 6, 1}));
}

TEST_F(PdoAssign, DriveWriteFailuresAreSummed) {
  // With a working counter of 0 every download fails.
  sdo.workingCounter = 0;
  const int sum = assignDrivePdos(library, 1, 1, DriveKind::Position);
  EXPECT_FALSE(sdo.calls.empty());
  // Each failure adds 62 and the sequence keeps going, so 20 downloads would sum to 1240.
  EXPECT_EQ(sum, 62 * static_cast<int>(sdo.downloads().size()));
}

// Builds the complete-access image: a count byte, a zero byte, then `slots` little-endian 16-bit
// indices, with unused slots zeroed. Four slots give 2 + 8 = 10 bytes.
Bytes completeAccessData(uint8_t count, std::vector<uint16_t> entries, size_t slots) {
  Bytes data = {count, 0};
  entries.resize(slots, 0);
  for (uint16_t entry : entries) {
    data.push_back(static_cast<uint8_t>(entry));
    data.push_back(static_cast<uint8_t>(entry >> 8));
  }
  return data;
}

TEST_F(PdoAssign, SingleAxisMotionModule) {
  MasterContext& context = library.master.context;
  // Set so the call can be seen to clear the 0x20 bit and leave 0x0F.
  context.slaves[1].coeDetails = 0x2F;
  assignModulePdos(library, 1, kQm7203);
  // Two complete-access assignments followed by two one-byte writes of 2 to 0x8020 sub 8.
  ASSERT_EQ(sdo.calls.size(), 4u);
  EXPECT_EQ(sdo.calls[0].index, 0x1C12);
  EXPECT_TRUE(sdo.calls[0].completeAccess);
  EXPECT_EQ(sdo.calls[0].subIndex, 0);
  EXPECT_EQ(sdo.calls[0].data, completeAccessData(4, {0x1601, 0x1602, 0x1606, 0x1607}, 4));
  EXPECT_EQ(sdo.calls[1].index, 0x1C13);
  EXPECT_EQ(sdo.calls[1].data, completeAccessData(5, {0x1A01, 0x1A03, 0x1A04, 0x1A06, 0x1A08}, 5));
  for (int n : {2, 3}) {
    EXPECT_EQ(sdo.calls[n].index, 0x8020);
    EXPECT_EQ(sdo.calls[n].subIndex, 8);
    EXPECT_EQ(sdo.calls[n].data, Bytes{2});
  }
  EXPECT_EQ(context.slaves[1].coeDetails, 0x0F);
}

TEST_F(PdoAssign, EncoderModulesPadTheirAssignment) {
  assignModulePdos(library, 2, kQm7119);
  ASSERT_EQ(sdo.calls.size(), 2u);
  // Twelve slots give 2 + 24 = 26 bytes; the sixteen below give 34.
  EXPECT_EQ(sdo.calls[0].data, completeAccessData(3, {0x1600, 0x1610, 0x1620}, 12));
  EXPECT_EQ(sdo.calls[0].data.size(), 26u);
  EXPECT_EQ(sdo.calls[1].data, completeAccessData(3, {0x1A00, 0x1A10, 0x1A20}, 16));
  EXPECT_EQ(sdo.calls[1].data.size(), 34u);
  sdo.calls.clear();
  assignModulePdos(library, 2, kQm7204);
  ASSERT_EQ(sdo.calls.size(), 2u);
  EXPECT_EQ(
      sdo.calls[1].data,
      completeAccessData(8, {0x1A00, 0x1A01, 0x1A02, 0x1A03, 0x1A10, 0x1A11, 0x1A12, 0x1A13}, 8));
}

TEST_F(PdoAssign, FourAxisMotionModuleSetsEveryAxisTwice) {
  assignModulePdos(library, 1, kQm7206);
  ASSERT_EQ(sdo.calls.size(), 10u);
  // 34 bytes are 16 slots and 42 bytes are 20 slots.
  EXPECT_EQ(sdo.calls[0].data.size(), 34u);
  EXPECT_EQ(sdo.calls[1].data.size(), 42u);
  std::vector<uint16_t> settings;
  for (size_t n = 2; n < sdo.calls.size(); ++n) settings.push_back(sdo.calls[n].index);
  // Each axis's settings object lies 0x100 above the previous one, and each is written twice.
  EXPECT_EQ(settings, (std::vector<uint16_t>{0x8020, 0x8020, 0x8120, 0x8120, 0x8220, 0x8220, 0x8320,
                                             0x8320}));
}

TEST_F(PdoAssign, OtherProductsGetNoModuleAssignment) {
  EXPECT_FALSE(hasModuleAssignment(kQm7201));
  EXPECT_FALSE(hasModuleAssignment(0x00001bbd));
  // A product without a module assignment puts nothing on the mailbox.
  assignModulePdos(library, 1, kQm7202);
  EXPECT_TRUE(sdo.calls.empty());
}

TEST_F(PdoAssign, ModuleHookRunsTheSequenceOfTheSlavesProductCode) {
  MasterContext& context = library.master.context;
  // The hook takes the product code from the slave record, so kQm7204 yields the same eight-entry
  // assignment as the direct call.
  context.slaves[2].productCode = kQm7204;
  moduleAssignHook(context, 2);
  ASSERT_EQ(sdo.calls.size(), 2u);
  EXPECT_EQ(sdo.calls[0].slave, 2);
  EXPECT_EQ(
      sdo.calls[0].data,
      completeAccessData(8, {0x1600, 0x1601, 0x1602, 0x1603, 0x1610, 0x1611, 0x1612, 0x1613}, 8));
}

}  // namespace
}  // namespace orvx::testing
