// The description files that ship in DEVDATA name the modules of the model table whose
// settings a user changes, and list only objects those modules' models have, writable and of
// the size the file gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "sdo_files.h"
#include "sim/device_model.h"
#include "sim/dictionary_catalog.h"

namespace orvx::utility {
namespace {

// The modules with settings: analog output ranges, counting modes, motion output modes.
constexpr const char* kModelsWithSettings[] = {"QM-7105",  "QM-7105C", "QM-7106", "QM-7106C",
                                               "QN-01",    "QN-03",    "QN4-01",  "QM-7119",
                                               "QM-7203S", "QM-7206S"};

TEST(Devdata, EveryFileDescribesObjectsItsModelHas) {
  std::set<std::string> described;
  for (const char* name : kModelsWithSettings) {
    const sim::DeviceModel* found = sim::findDeviceModel(name);
    ASSERT_NE(found, nullptr) << name;
    const sim::DeviceModel& model = *found;
    const std::string file = descriptionFileName(model.productCode, model.revision);
    described.insert(file);
    const SdoFile read = readDescriptionFile(std::string(PELMO_DEVDATA_DIR) + "/" + file);
    ASSERT_EQ(read.status, SdoFile::Status::kOk) << name << ": " << file;
    ASSERT_FALSE(read.objects.empty()) << file;
    const auto dictionary = sim::buildDictionary(model);
    for (const SdoDescription& object : read.objects) {
      const sim::Object* held = dictionary->find(object.index);
      const sim::Entry* entry = held ? held->entry(object.subIndex) : nullptr;
      ASSERT_NE(entry, nullptr) << file << " " << object.name;
      EXPECT_EQ(entry->byteSize(), object.size) << file << " " << object.name;
      EXPECT_NE(entry->access & sim::coe_access::kWriteOp, 0) << file << " " << object.name;
      EXPECT_EQ(object.flag, 3) << file << " " << object.name;
    }
  }
  std::set<std::string> shipped;
  for (const auto& entry : std::filesystem::directory_iterator(PELMO_DEVDATA_DIR)) {
    shipped.insert(entry.path().filename().string());
  }
  EXPECT_EQ(shipped, described);
}

}  // namespace
}  // namespace orvx::utility
