// The module models as a master finds them before any process data flows: identity and device
// name in the SII, the process-data sizes of the default assignment, version texts and settings
// objects in the dictionary, and the shipped example segment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "master/ethercat_protocol.h"
#include "sim/dictionary_catalog.h"
#include "sim/modules/module_definition.h"
#include "sim/segment_config.h"
#include "sim/sii_image.h"

namespace orvx::sim {
namespace {

using namespace ecat::sii;

// One row per model: the vendor, product code and revision major the SII image must carry, and the
// default lengths of sync managers 2 and 3, in that order.
struct Expected {
  const char* model;
  uint32_t vendor;
  uint32_t product;
  // Compared with the 32-bit revision shifted right by 20, so only the top 12 bits count: a
  // revision of 0x00100002 gives 1.
  uint32_t revisionMajor;
  uint16_t outputBytes;
  uint16_t inputBytes;
};

// The vendor id the cia402 rows expect in place of kMakerVendor.
constexpr uint32_t kSim = 0x00000A55;

// clang-format off
constexpr Expected kModels[] = {
    {"QM-7101", kMakerVendor, 0x00001bbd, 0, 0, 64},
    {"QM-7102", kMakerVendor, 0x00001bbe, 0, 0, 64},
    {"QM-7103", kMakerVendor, 0x00001bbf, 0, 0, 64},
    {"QM-7104-3", kMakerVendor, 0x00001bc0, 0, 0, 12},
    {"QM-7104N", kMakerVendor, 0x00001bc0, 1, 0, 4},
    {"QM-7105", kMakerVendor, 0x00001bc1, 0, 14, 0},
    {"QM-7105C", kMakerVendor, 0x00001bc1, 1, 14, 0},
    {"QM-7106", kMakerVendor, 0x00001bc2, 0, 30, 0},
    {"QM-7106C", kMakerVendor, 0x00001bc2, 1, 30, 0},
    {"QM-7107", kMakerVendor, 0x00001bc3, 0, 2, 0},
    {"QM-7107-32", kMakerVendor, 0x00001bc3, 2, 4, 0},
    {"QM-7107-32(Rev.C)", kMakerVendor, 0x00001bc3, 3, 4, 0},
    {"QM-7108", kMakerVendor, 0x00001bc4, 0, 13, 49},
    {"QM-7109", kMakerVendor, 0x00001bc5, 0, 0, 2},
    {"QM-7109-32", kMakerVendor, 0x00001bc5, 2, 0, 4},
    {"QM-7109-32(Rev.C)", kMakerVendor, 0x00001bc5, 3, 0, 4},
    {"QM-7110", kMakerVendor, 0x00001bc6, 0, 1, 1},
    {"QM-7111", kMakerVendor, 0x00001bc7, 0, 0, 2},
    {"QM-7112", kMakerVendor, 0x00001bc8, 0, 1, 1},
    {"QM-7112-32", kMakerVendor, 0x00001bc8, 2, 2, 2},
    {"QM-7112-32(Rev.C)", kMakerVendor, 0x00001bc8, 3, 2, 2},
    {"QM-7114", kMakerVendor, 0x00001bca, 0, 2, 0},
    {"QM-7115", kMakerVendor, 0x00001bcb, 0, 1, 1},
    {"QM-7116", kMakerVendor, 0x00001bcc, 0, 2, 0},
    {"QM-7119", kMakerVendor, 0x00001bcf, 0, 6, 30},
    {"QN-01", kMakerVendor, 0x00f10001, 0, 8, 0},
    {"QN-02", kMakerVendor, 0x00f10002, 0, 0, 32},
    {"QN-03", kMakerVendor, 0x00f10003, 0, 9, 33},
    {"QN-04", kMakerVendor, 0x00f10004, 0, 0, 32},
    {"QN-05", kMakerVendor, 0x00f10005, 0, 0, 64},
    {"QN-06", kMakerVendor, 0x00f10006, 0, 0, 32},
    {"QN-07", kMakerVendor, 0x00f10007, 0, 0, 64},
    {"QN-08", kMakerVendor, 0x00f10008, 0, 4, 0},
    {"QN-09", kMakerVendor, 0x00f10009, 0, 0, 4},
    {"QN-10", kMakerVendor, 0x00f1000a, 0, 2, 2},
    {"QN4-01", kMakerVendor, 0x40f10001, 0, 8, 0},
    {"QN4-02", kMakerVendor, 0x40f10002, 0, 0, 32},
    {"QN4-03", kMakerVendor, 0x40f10003, 0, 0, 32},
    {"QN4-04", kMakerVendor, 0x40f10004, 0, 0, 32},
    {"QN4-05", kMakerVendor, 0x40f10005, 0, 0, 6},
    {"QN4-06", kMakerVendor, 0x40f10006, 0, 2, 0},
    {"QN4-07", kMakerVendor, 0x40f10007, 0, 0, 2},
    {"QM-7201", kMakerVendor, 0x00e10001, 0, 0, 20},
    {"QM-7202", kMakerVendor, 0x00e10002, 0, 0, 40},
    {"QM-7203S", kMakerVendor, 0x00e10003, 0, 30, 36},
    {"QM-7204", kMakerVendor, 0x00e10004, 0, 40, 44},
    {"QM-7206S", kMakerVendor, 0x00e10006, 0, 120, 144},
    {"cia402", kSim, 0x04020001, 0, 19, 17},
    {"cia402-k1-a3", kSim, 0x04020103, 0, 57, 57},
    {"cia402-k2-a1", kSim, 0x04020201, 0, 23, 17},
    {"cia402-k3-a4", kSim, 0x04020304, 0, 92, 76},
    {"cia402-k4-a2", kSim, 0x04020402, 0, 58, 38},
    {"QM-7205", kMakerVendor, 0x00e10005, 0, 92, 68},
    {"RI-7207", kMakerVendor, 0x00e10007, 0, 46, 34},
    {"QM-7208", kMakerVendor, 0x00e10008, 0, 92, 68},
};
// clang-format on

uint32_t word32(const std::vector<uint16_t>& w, size_t at) {
  // Joins two consecutive SII words, low word first: 0x0002 then 0x0010 give 0x00100002. at()
  // throws on a short image instead of reading past it.
  return w.at(at) | uint32_t{w.at(at + 1)} << 16;
}

// The device name as a master finds it: the general category's name index into the strings.
std::string siiDeviceName(const std::vector<uint16_t>& w) {
  // Strings are kept in the order they appear, so that the 1-based name index can pick one.
  std::vector<std::string> strings;
  uint8_t nameIndex = 0;
  // Each category is a type word, a length in words, then its data, so the next header sits at at
  // + 2 + length. The walk stops at the end marker or when no full header fits.
  for (size_t at = kFirstCategoryWord; at + 1 < w.size() && w[at] != kCategoryEnd;
       at += 2u + w[at + 1]) {
    std::vector<uint8_t> bytes;
    // Unpacks the category words low byte first, so byte offsets inside the category follow the
    // byte order.
    for (size_t i = 0; i < w[at + 1]; ++i) {
      bytes.push_back(static_cast<uint8_t>(w.at(at + 2 + i)));
      bytes.push_back(static_cast<uint8_t>(w.at(at + 2 + i) >> 8));
    }
    // Byte 3 of the general category is the name index. If there were several general categories,
    // the last one would win.
    if (w[at] == kCategoryGeneral) nameIndex = bytes.at(3);
    if (w[at] != kCategoryStrings) continue;
    // The strings category is a count byte, then each string as a length byte and its characters.
    // For count 2 with bytes 3 A B C 1 X, this reads "ABC" at s = 1 and "X" at s = 5.
    for (size_t s = 1, n = 0; n < bytes.at(0); ++n, s += 1u + bytes.at(s)) {
      strings.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(s + 1),
                           bytes.begin() + static_cast<std::ptrdiff_t>(s + 1 + bytes.at(s)));
    }
  }
  // An index of 0, or one past the strings collected, gives an empty name, which then fails the
  // comparison with the model.
  return nameIndex > 0 && nameIndex <= strings.size() ? strings[nameIndex - 1] : "";
}

// Checks every table row against the model's built SII image and its default sync managers.
TEST(ModuleModels, SiiCarriesIdentityNameAndProcessDataSizes) {
  for (const Expected& e : kModels) {
    SCOPED_TRACE(e.model);
    const DeviceModel* m = findDeviceModel(e.model);
    ASSERT_NE(m, nullptr);
    const std::vector<uint16_t> w = buildSiiImage(*m);
    EXPECT_EQ(word32(w, kWordVendorId), e.vendor);
    EXPECT_EQ(word32(w, kWordProductCode), e.product);
    EXPECT_EQ(word32(w, kWordRevision) >> 20, e.revisionMajor);
    EXPECT_EQ(siiDeviceName(w), e.model);
    // At least four sync managers must exist before entries 2 and 3 are indexed as outputs and
    // inputs.
    ASSERT_GE(m->syncManagers.size(), 4u);
    EXPECT_EQ(m->syncManagers[2].length, e.outputBytes);
    EXPECT_EQ(m->syncManagers[3].length, e.inputBytes);
    // Every model must advertise CoE in its mailbox protocols word.
    EXPECT_NE(w.at(kWordMailboxProtocols) & ecat::mbx::kProtocolCoe, 0);
  }
}

// Every module model, also those the table above leaves out.
TEST(ModuleModels, EveryModelFitsItsEepromAndReportsShortVersionTexts) {
  // Walks every module definition, not the table, so a model missing from kModels is still
  // checked.
  for (const ModuleDefinition& definition : moduleDefinitions()) {
    SCOPED_TRACE(definition.name);
    const DeviceModel* m = findDeviceModel(definition.name);
    ASSERT_NE(m, nullptr);
    size_t bytes = 0;
    // On failure, siiImageFits leaves the image size in bytes, which is printed with the failure.
    EXPECT_TRUE(siiImageFits(*m, bytes)) << bytes << " bytes";
    std::string error;
    EXPECT_TRUE(checkDeviceModel(*m, error)) << error;
    const auto dictionary = buildDictionary(*m);
    // The version texts at 0x1009 and 0x100A must both exist, be non-empty and be no longer than
    // 20 bytes.
    for (const uint16_t index : {uint16_t{0x1009}, uint16_t{0x100A}}) {
      const auto text = dictionary->value(index, 0);
      ASSERT_TRUE(text.has_value()) << std::hex << index;
      EXPECT_GT(text->size(), 0u);
      EXPECT_LE(text->size(), 20u) << "the library reads at most 20 characters";
    }
  }
}

// The objects the library reads and writes over SDO beside the process data.
TEST(ModuleModels, SettingsObjectsExistWithTheirWidths) {
  // One object per case: the model, the index and subindex, and the width in bytes its value must
  // have.
  struct Case {
    const char* model;
    uint16_t index;
    uint8_t subIndex;
    size_t bytes;
  };
  for (const Case& c :
       {Case{"QM-7105", 0x8030, 9, 4}, Case{"QN4-01", 0x8030, 9, 4}, Case{"QN-01", 0x8000, 9, 4},
        Case{"QN-03", 0x8130, 9, 4}, Case{"QM-7119", 0x8020, 9, 1}, Case{"QM-7204", 0x8011, 11, 2},
        Case{"QM-7202", 0x8030, 8, 1}, Case{"QM-7206S", 0x8320, 8, 1},
        Case{"QM-7203S", 0x8020, 8, 1}, Case{"cia402-k0-a2", 0x6840, 0, 2}}) {
    // to_string prints the index in decimal, so 0x8030 shows as 32816 in the trace.
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.index));
    const auto dictionary = buildDictionary(*findDeviceModel(c.model));
    const auto value = dictionary->value(c.index, c.subIndex);
    ASSERT_TRUE(value.has_value());
    // Only the width is checked, not the stored value.
    EXPECT_EQ(value->size(), c.bytes);
  }
  // The QN-03 keeps its output ranges in its second block only.
  EXPECT_EQ(buildDictionary(*findDeviceModel("QN-03"))->find(0x8000), nullptr);
}

// Segment keys override what the model name alone would give, in the SII image and the dictionary
// alike.
TEST(ModuleModels, IdentityFollowsTheSegmentKeys) {
  SlaveConfig slave;
  std::string error;
  // A model name that several revisions share: the revision key selects the other one.
  ASSERT_TRUE(parseSlaveSpec("QM-7107 revision=0x00100002", slave, error)) << error;
  // 0x00100002 >> 20 is 1, the revision major this key selects.
  EXPECT_EQ(word32(buildSiiImage(deviceModelOf(slave)), kWordRevision) >> 20, 1u);
  const auto io = buildDictionary(deviceModelOf(slave));
  // The version texts must follow the selected revision too.
  EXPECT_EQ(io->value(0x1009, 0), (std::vector<uint8_t>{'V', '1', '.', '0'}));
  EXPECT_EQ(io->value(0x100A, 0), (std::vector<uint8_t>{'V', '1', '.', '0', '2'}));

  // Resets the config so that nothing from the first spec carries over into the second.
  slave = SlaveConfig{};
  ASSERT_TRUE(parseSlaveSpec("cia402-k4-a2 vendor=0x00ABCDEF product=0x1234", slave, error))
      << error;
  const DeviceModel m = deviceModelOf(slave);
  const std::vector<uint16_t> w = buildSiiImage(m);
  EXPECT_EQ(word32(w, kWordVendorId), 0x00ABCDEFu);
  EXPECT_EQ(word32(w, kWordProductCode), 0x1234u);
  const auto dictionary = buildDictionary(m);
  // The identity object 0x1018, subindexes 1 and 2, must agree with the overridden SII words.
  EXPECT_EQ(dictionary->number(0x1018, 1), 0x00ABCDEFu);
  EXPECT_EQ(dictionary->number(0x1018, 2), 0x1234u);
  // The overrides leave the device type at 0x1000 as the model's own value.
  EXPECT_EQ(dictionary->number(0x1000, 0), 0x00020192u);
}

// Loads the shipped example segment from the source tree, so the test reads that file as it is
// checked in.
TEST(ModuleModels, ExampleSegmentNamesModuleModels) {
  SegmentConfig config;
  std::string error;
  ASSERT_TRUE(
      loadSegmentConfig(std::string(ORVX_SOURCE_DIR) + "/sim/segments/modules.seg", config, error))
      << error;
  // Guards against an empty or truncated file passing the loop below trivially.
  ASSERT_GE(config.slaves.size(), 5u);
  for (const SlaveConfig& s : config.slaves) {
    // Each slave line must have resolved to a model before its definition is looked up.
    ASSERT_TRUE(s.model);
    EXPECT_NE(findModuleDefinition(s.model->model), nullptr) << s.name;
  }
}

}  // namespace
}  // namespace orvx::sim
