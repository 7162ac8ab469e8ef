// Any bytes as a slave's SII EEPROM image (its first 4 KiB, as the master caches them) through
// the category readers: category search, strings, FMMUs, sync managers and both PDO categories.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "master/sii.h"

namespace {

using namespace orvx;

constexpr uint16_t kSlave = 1;
constexpr uint16_t kCategories[] = {ecat::sii::kCategoryStrings, ecat::sii::kCategoryGeneral,
                                    ecat::sii::kCategoryFmmu,    ecat::sii::kCategorySyncManager,
                                    ecat::sii::kCategoryTxPdo,   ecat::sii::kCategoryRxPdo,
                                    ecat::sii::kCategoryDc,      ecat::sii::kCategoryEnd};

MasterContext& context() {
  static MasterContext* made = new MasterContext{};
  return *made;
}

// The image, wholly in the cache: the readers never reach for the EEPROM itself.
void cacheImage(MasterContext& c, const uint8_t* data, size_t size) {
  c.eepromCache.images[kSlave] = std::make_unique<SiiImage>();
  SiiImage& cache = *c.eepromCache.images[kSlave];
  std::memset(cache.bytes, 0xFF, sizeof cache.bytes);
  std::memcpy(cache.bytes, data, std::min(size, sizeof cache.bytes));
  std::memset(cache.valid, 0xFF, sizeof cache.valid);
  c.slaves[kSlave] = SlaveRecord{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MasterContext& c = context();
  cacheImage(c, data, size);
  for (const uint16_t type : kCategories) siiFindCategory(c, kSlave, type);
  char name[kMaxNameLength + 1];
  for (uint16_t number = 0; number < 4; ++number) {
    if (siiString(c, name, kSlave, number) && std::strlen(name) > kMaxNameLength) __builtin_trap();
  }
  siiFmmu(c, kSlave, c.fmmuScratch);
  const int count = siiSm(c, kSlave, c.smScratch);
  for (int n = 1; n < kMaxSm && n < count; ++n) siiSmNext(c, kSlave, c.smScratch, n);
  PdoScratch pdo{};
  siiPdo(c, kSlave, pdo, 0);
  siiPdo(c, kSlave, pdo, 1);
  return 0;
}
