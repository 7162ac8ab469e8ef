// Process data: sizes chosen per slave (in=/out=) reaching the SII, the CoE mapping and the sync
// managers alike; the catalog's fault variants as models; and process data through sync managers
// and FMMUs set up as a master does it, with the standard's working counters.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/control.h"
#include "sim/dictionary_catalog.h"
#include "sim/segment.h"
#include "sim/sii_image.h"
#include "tests/sim/frames.h"

namespace orvx::sim::test {
namespace {

using namespace ecat;

SlaveConfig slaveOf(const std::string& spec) {
  SlaveConfig slave;
  std::string error;
  // A failed parse records a test failure and still returns the default config.
  EXPECT_TRUE(parseSlaveSpec(spec, slave, error)) << error;
  return slave;
}

// The bits a PDO category of the SII lists (walked as a master walks it); nullopt without one.
std::optional<uint32_t> siiPdoBits(const std::vector<uint16_t>& words, uint16_t type) {
  // Categories follow each other as a type word, a length in words, then the data, up to a 0xFFFF
  // type or the image's end.
  for (size_t at = sii::kFirstCategoryWord; at + 1 < words.size() && words[at] != 0xFFFF;) {
    const size_t length = words[at + 1];
    std::vector<uint8_t> b;
    // The category's words as bytes, low first, cut short at the image's end.
    for (size_t i = 0; i < length && at + 2 + i < words.size(); ++i) {
      b.push_back(static_cast<uint8_t>(words[at + 2 + i]));
      b.push_back(static_cast<uint8_t>(words[at + 2 + i] >> 8));
    }
    // Only the first category of the type is counted. A category listing no PDOs gives 0; nullopt
    // comes only when no category of the type exists.
    if (words[at] == type) {
      uint32_t bits = 0;
      // Each PDO is an 8-byte header with its entry count at byte 2, then 8 bytes per entry with
      // the bit length at byte 5. A PDO of two 1-bit entries takes 24 bytes and adds 2.
      for (size_t pdo = 0; pdo + 8 <= b.size(); pdo += 8 + 8 * b[pdo + 2]) {
        for (size_t e = 0; e < b[pdo + 2] && pdo + 16 + 8 * e <= b.size(); ++e) {
          bits += b[pdo + 8 + 8 * e + 5];
        }
      }
      return bits;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

TEST(ProcessDataSize, ReachesSiiMappingSyncManagersAndAlChecks) {
  struct Case {
    const char* spec;
    uint32_t in;
    uint32_t out;
    uint8_t ramKiB;  // grown to hold the sync managers
  };
  // in and out are bits. 65535 bits each need two sync managers of 8192 bytes, 16384 bytes in all,
  // which 8 KiB cannot hold.
  const Case cases[] = {
      {"plain in=2 out=0", 2, 0, 8},
      {"plain in=0 out=16", 0, 16, 8},
      {"plain in=6400 out=4", 6400, 4, 8},
      {"plain in=65535 out=65535", 65535, 65535, 16},
      {"coe in=40 out=9", 40, 9, 8},
      {"coe in=20000 out=1", 20000, 1, 8},  // more than one TxPDO
      {"coe-no-mapping in=24 out=24", 24, 24, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    const SlaveConfig slave = slaveOf(c.spec);
    const DeviceModel m = deviceModelOf(slave);
    EXPECT_EQ(slave.ramKiB, c.ramKiB);
    const std::vector<uint16_t> sii = buildSiiImage(m);
    // The SII words, 2 bytes each, must fit the EEPROM size the model states.
    EXPECT_LE(sii.size() * 2, m.eepromBytes);
    EXPECT_EQ(siiPdoBits(sii, sii::kCategoryTxPdo).value_or(0), c.in);
    EXPECT_EQ(siiPdoBits(sii, sii::kCategoryRxPdo).value_or(0), c.out);
    ASSERT_GE(m.syncManagers.size(), 4u);
    // Lengths are bits rounded up to bytes: 9 bits give 2, 20000 give 2500, and 0 gives 0.
    EXPECT_EQ(m.syncManagers[2].length, (c.out + 7) / 8);
    EXPECT_EQ(m.syncManagers[3].length, (c.in + 7) / 8);
    // The input SM is enabled only when there are inputs.
    EXPECT_EQ(m.syncManagers[3].enable, c.in > 0 ? 1 : 0);
    const AlRequirements al = alRequirementsOf(m);
    // The AL check expects the same lengths as the sync managers.
    EXPECT_EQ(al.processData[2].length, static_cast<int32_t>((c.out + 7) / 8));
    EXPECT_EQ(al.processData[3].length, static_cast<int32_t>((c.in + 7) / 8));
    if (m.mailbox.protocols & mbx::kProtocolCoe) {
      const auto dictionary = buildDictionary(m);
      // 0x1C12 is present unless the variant leaves the mapping out.
      const bool mapped = dictionary->find(0x1C12) != nullptr;
      EXPECT_EQ(mapped, m.model != "coe-no-mapping");
      if (mapped) {
        EXPECT_EQ(dictionary->smMappedBits(2), c.out);
        EXPECT_EQ(dictionary->smMappedBits(3), c.in);
      }
    }
  }
  EXPECT_EQ(deviceModelOf(slaveOf("plain")).eepromBytes, 2048u);
  // The EEPROM grows from 2048 bytes to 32768 for the largest image.
  EXPECT_EQ(deviceModelOf(slaveOf("plain in=65535 out=65535")).eepromBytes, 32768u);
}

TEST(ProcessDataSize, SmallSizesAreBitsAndWords) {
  // Two input bits become two 1-bit entries, the second at sub-index 2.
  const DeviceModel bits = deviceModelOf(slaveOf("plain in=2"));
  ASSERT_EQ(bits.txPdos.size(), 1u);
  ASSERT_EQ(bits.txPdos[0].entries.size(), 2u);
  EXPECT_EQ(bits.txPdos[0].entries[1].bitLength, 1);
  EXPECT_EQ(bits.txPdos[0].entries[1].subIndex, 2);
  // Sixteen output bits become one 16-bit entry at 0x7000.
  const DeviceModel word = deviceModelOf(slaveOf("plain out=16"));
  ASSERT_EQ(word.rxPdos[0].entries.size(), 1u);
  EXPECT_EQ(word.rxPdos[0].entries[0].bitLength, 16);
  EXPECT_EQ(word.rxPdos[0].entries[0].index, 0x7000);
}

TEST(FaultVariants, AreModelsWithTheSiiAMasterFallsBackOn) {
  struct Case {
    const char* model;
    bool siiPdos;
    uint16_t sm2;
    uint16_t sm3;
  };
  // The SoE drive: control word + IDN 47 and 36 (4 bytes each) out, status word + IDN 51, 40
  // (4 bytes) and 84 (2 bytes) in.
  const Case cases[] = {
      {"coe-sm2-type2", true, 2, 6},
      {"coe-no-mapping", true, 2, 6},
      {"coe-absurd-counts", true, 2, 6},
      {"soe-drive", false, 10, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const DeviceModel* m = findDeviceModel(c.model);
    ASSERT_NE(m, nullptr);
    const std::vector<uint16_t> sii = buildSiiImage(*m);
    // The CoE variants list PDOs in the SII; the SoE drive lists none.
    EXPECT_EQ(siiPdoBits(sii, sii::kCategoryTxPdo).has_value(), c.siiPdos);
    EXPECT_EQ(siiPdoBits(sii, sii::kCategoryRxPdo).has_value(), c.siiPdos);
    EXPECT_EQ(m->syncManagers.at(2).length, c.sm2);
    EXPECT_EQ(m->syncManagers.at(3).length, c.sm3);
    // The AL check expects SM3 at the variant's own length.
    EXPECT_EQ(alRequirementsOf(*m).processData[3].length, c.sm3);
  }
  EXPECT_EQ(findDeviceModel("soe-drive")->mailbox.protocols, mbx::kProtocolSoe);
  EXPECT_EQ(buildDictionary(*findDeviceModel("coe-sm2-type2"))->smType(2), 2);
}

// The base of the logical image both slaves map into.
constexpr uint32_t kLogical = 0x00020000;

// Two slaves set up as a master maps them: SM2/SM3 from the SII, FMMU 0 writes the outputs, FMMU
// 1 reads the inputs. Image: outputs of 1 (2 bytes), of 2 (1), inputs of 1 (2), of 2 (1).
class ProcessDataPath : public ::testing::Test {
 protected:
  void SetUp() override {
    SegmentConfig config;
    std::string error;
    ASSERT_TRUE(parseSegmentConfig("slave plain in=16 out=16\nslave plain in=8 out=8 nolrw=1\n",
                                   config, error))
        << error;
    segment = std::make_unique<Segment>(config);
    setUp(0, 0, 3);
    setUp(1, 2, 5);
  }
  void setUp(uint16_t slave, uint32_t outAt, uint32_t inAt) {
    // Auto-increment addressing by negated position: slave 0 is 0, slave 1 is 0xFFFF.
    const auto adp = static_cast<uint16_t>(-slave);
    const DeviceModel& m = segment->model(slave);
    for (int sm = 2; sm <= 3; ++sm) {
      const SyncManagerSpec& s = m.syncManagers[sm];
      // The SM register block: start at byte 0, length at 2, control at 4, enable at 6.
      std::vector<uint8_t> block = {0, 0, 0, 0, s.control, 0, s.enable, 0};
      put16(&block[0], s.start);
      put16(&block[2], s.length);
      const auto address = static_cast<uint16_t>(reg::kSmBase + reg::kSmStride * sm);
      // Each APWR reaches exactly one slave, so the working counter must be 1.
      ASSERT_EQ(single(*segment, {kApwr, adp, address, block}).wkc, 1);
      const uint32_t at = sm == 2 ? outAt : inAt;
      const uint8_t type = sm == 2 ? fmmu::kTypeWrite : fmmu::kTypeRead;
      std::vector<uint8_t> f(16, 0);
      put32(&f[fmmu::kLogicalStart], kLogical + at);
      put16(&f[fmmu::kLength], s.length);
      // End bit 7 maps the whole last byte.
      f[fmmu::kLogicalEndBit] = 7;
      // The FMMU points at the SM's own buffer, so logical access goes through the sync manager.
      put16(&f[fmmu::kPhysicalStart], s.start);
      f[fmmu::kType] = type;
      f[fmmu::kActivate] = 1;
      // FMMU 0 serves SM2 and FMMU 1 serves SM3.
      const auto fmmu = static_cast<uint16_t>(reg::kFmmuBase + reg::kFmmuStride * (sm - 2));
      ASSERT_EQ(single(*segment, {kApwr, adp, fmmu, f}).wkc, 1);
    }
    // Two AL requests, PRE-OP then SAFE-OP. Only the final state is checked.
    for (const uint16_t state : {al::kPreOp, al::kSafeOp}) {
      single(*segment, {kApwr, adp, reg::kAlControl, {static_cast<uint8_t>(state), 0}});
    }
    ASSERT_EQ(segment->esc(slave).alState(), al::kSafeOp);
  }
  std::string run(const std::string& line) {
    Capture sink;
    // A fresh Control with a capturing sink for each line; only the reply string is returned.
    return Control(*segment, sink).execute(line);
  }
  std::string sm(int slave, int n) {
    // Slave numbers here count from 1, as the control commands take them. The result is the SM's
    // start address in decimal.
    return std::to_string(segment->model(static_cast<size_t>(slave - 1)).syncManagers[n].start);
  }
  std::unique_ptr<Segment> segment;
};

TEST_F(ProcessDataPath, OutputsLandInSm2AndInputsComeFromSm3) {
  // These writes play the part of each slave's own inputs: AB CD into slave 1's SM3, EF into slave
  // 2's.
  ASSERT_EQ(run("write 1 " + sm(1, 3) + " abcd").rfind("ok", 0), 0u);
  ASSERT_EQ(run("write 2 " + sm(2, 3) + " ef").rfind("ok", 0), 0u);
  // The second slave cannot take LRW: the first reads and writes (3), the second does nothing.
  const Datagram lrw = single(*segment, logical(kLrw, kLogical, {0x12, 0x34, 0x56, 0, 0, 0}));
  // 3 is slave 1's read (1) plus its write (2); slave 2 adds nothing.
  EXPECT_EQ(lrw.wkc, 3);
  // Bytes 0 to 2 come back as sent, bytes 3 and 4 carry slave 1's inputs, and byte 5 stays 0
  // because slave 2 ignored the LRW.
  EXPECT_EQ(lrw.data, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0xAB, 0xCD, 0}));
  EXPECT_EQ(run("read 1 " + sm(1, 2) + " 2"), "ok 12 34");
  // Slave 2's outputs were not written by the LRW.
  EXPECT_EQ(run("read 2 " + sm(2, 2) + " 1"), "ok 00");
  // LRD and LWR: one from each slave that has a reading, or a writing, FMMU in the range.
  const Datagram lrd = single(*segment, logical(kLrd, kLogical, std::vector<uint8_t>(6, 0)));
  // One count per reading FMMU the 6 bytes reach: both slaves' input ranges lie inside them.
  EXPECT_EQ(lrd.wkc, 2);
  // The output bytes return as sent, since no FMMU reads there, and slave 2's EF now appears.
  EXPECT_EQ(lrd.data, (std::vector<uint8_t>{0, 0, 0, 0xAB, 0xCD, 0xEF}));
  // One count per writing FMMU. Bytes 3 to 5 lie only under reading FMMUs and write nothing.
  EXPECT_EQ(single(*segment, logical(kLwr, kLogical, {0x9A, 0xBC, 0xDE, 1, 1, 1})).wkc, 2);
  // Slave 2's output byte sits at logical offset 2, so it now holds DE.
  EXPECT_EQ(run("read 2 " + sm(2, 2) + " 1"), "ok de");
  EXPECT_EQ(run("read 1 " + sm(1, 3) + " 2"), "ok ab cd") << "inputs untouched by LWR";
  EXPECT_EQ(single(*segment, logical(kLrd, kLogical, std::vector<uint8_t>(3, 0))).wkc, 0)
      << "the outputs' range has no reading FMMU";
}

}  // namespace
}  // namespace orvx::sim::test
