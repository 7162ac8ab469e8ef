/*
 * Serves SII bytes through a lazily allocated per-slave cache. siiGetByte loads a missing byte by
 * reading the EEPROM word that holds it, stores all 4 or 8 bytes the read returns, and marks each
 * one valid in a bitmap. siiFindCategory walks the category headers from the first one. The
 * string, FMMU, sync-manager and PDO readers locate their category through it and read fields at
 * fixed offsets into scratch structures. Each category reader hands the EEPROM back to the PDI on
 * return if it was there when the reader began; siiForget and siiForgetAll drop images so later
 * reads go to the EEPROM again.
 */
#include "master/sii.h"

#include <algorithm>
#include <memory>

#include "master/eeprom.h"
#include "master/master_timing.h"

namespace orvx {
namespace {

constexpr uint16_t kFirstCategory = ecat::sii::kFirstCategoryWord * 2;
constexpr uint32_t kCacheReadTimeout = timeoutSafe;
constexpr int kMaxSiiPdoWalk = kMaxSiiPdos - 1;

// SII readers leave the EEPROM where they found it: taken from the PDI, given back after.
class PdiRestore {
 public:
  PdiRestore(MasterContext& context, uint16_t slave)
      : context_(context), slave_(slave), wasWithPdi_(context.slaves[slave].eepromPdi != 0) {}
  ~PdiRestore() {
    if (wasWithPdi_) eepromToPdi(context_, slave_);
  }

 private:
  MasterContext& context_;
  uint16_t slave_;
  bool wasWithPdi_;
};

bool isCached(const SiiImage& image, uint32_t address) {
  // Each bitmap word covers 32 bytes: byte 70 is bit 6 of word 2.
  return (image.valid[address / 32] >> (address % 32)) & 1u;
}

SiiImage& imageOf(MasterContext& context, uint16_t slave) {
  std::unique_ptr<SiiImage>& image = context.eepromCache.images[slave];
  if (!image) image = std::make_unique<SiiImage>();
  return *image;
}

void loadIntoCache(MasterContext& context, uint16_t slave, uint32_t address) {
  SlaveRecord& record = context.slaves[slave];
  const SlaveGuard guard(context, slave);
  eepromToMaster(context, slave);
  // An EEPROM that cannot be read reads as erased (all ones), so that a walk over its
  // categories meets an end marker at once instead of crawling through zeros.
  const uint64_t value =
      eepromTryReadConfigured(context, record.configuredAddress, address / 2, kCacheReadTimeout)
          .value_or(~uint64_t{0});
  // The read targets word address / 2 and is stored from the even byte. For example, byte 0x21
  // reads word 0x10 and fills bytes 0x20..0x23, or 0x20..0x27 for 8-byte reads.
  siiStore(context, slave, (address / 2) * 2, value, record.eeprom8Byte ? 8 : 4);
}

uint16_t siiGetWord(MasterContext& context, uint16_t slave, uint32_t address) {
  // A word needs both of its bytes inside the cache; address 4095 would need byte 4096, so it
  // returns 0xFFFF.
  if (address + 1 >= kEepromCacheSize) return 0xFFFF;
  return static_cast<uint16_t>(siiGetByte(context, slave, static_cast<uint16_t>(address)) |
                               siiGetByte(context, slave, static_cast<uint16_t>(address + 1)) << 8);
}

uint8_t byteAt(MasterContext& context, uint16_t slave, uint32_t address) {
  return address >= kEepromCacheSize ? 0xFF
                                     : siiGetByte(context, slave, static_cast<uint16_t>(address));
}

void readSmEntry(MasterContext& context, uint16_t slave, SmScratch& sm, int n) {
  // Entries are 8 bytes each: the start and length words, then the control, status, activate and
  // PDI control bytes. Entry 2 begins at startPosition + 16.
  const uint32_t at = sm.startPosition + 8u * static_cast<uint32_t>(n);
  sm.startAddress[n] = siiGetWord(context, slave, at);
  sm.length[n] = siiGetWord(context, slave, at + 2);
  sm.control[n] = byteAt(context, slave, at + 4);
  sm.status[n] = byteAt(context, slave, at + 5);
  sm.activate[n] = byteAt(context, slave, at + 6);
  sm.pdiControl[n] = byteAt(context, slave, at + 7);
}

}  // namespace

uint8_t siiGetByte(MasterContext& context, uint16_t slave, uint16_t address) {
  if (address >= kEepromCacheSize || slave >= kMaxSlaves) return 0xFF;
  const SiiImage& image = imageOf(context, slave);
  // The reference stays valid across the load because imageOf returns the image already allocated.
  if (!isCached(image, address)) loadIntoCache(context, slave, address);
  return image.bytes[address];
}

void siiStore(MasterContext& context, uint16_t slave, uint32_t byteAddress, uint64_t value,
              uint32_t count) {
  if (slave >= kMaxSlaves || byteAddress >= kEepromCacheSize) return;
  SiiImage& image = imageOf(context, slave);
  count = std::min<uint32_t>(count, kEepromCacheSize - byteAddress);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = byteAddress + i;
    image.bytes[at] = static_cast<uint8_t>(value >> (8 * i));
    image.valid[at / 32] |= 1u << (at % 32);
  }
}

void siiForget(MasterContext& context, uint16_t slave) {
  if (slave < kMaxSlaves) context.eepromCache.images[slave].reset();
}

void siiForgetAll(MasterContext& context) {
  for (std::unique_ptr<SiiImage>& image : context.eepromCache.images) image.reset();
}

uint16_t siiFindCategory(MasterContext& context, uint16_t slave, uint16_t type) {
  PdiRestore restore(context, slave);
  uint32_t address = kFirstCategory;
  while (address + 4 <= kEepromCacheSize) {
    const uint16_t found = siiGetWord(context, slave, address);
    if (found == type) return static_cast<uint16_t>(address + 2);
    if (found == ecat::sii::kCategoryEnd) return 0;
    // The length word counts 16-bit words, so a header at 0x80 with length 10 puts the next header
    // at 0x80 + 4 + 20 = 0x98.
    address += 4 + 2u * siiGetWord(context, slave, address + 2);
  }
  return 0;
}

bool siiString(MasterContext& context, char* destination, uint16_t slave, uint16_t number) {
  PdiRestore restore(context, slave);
  const uint16_t category = siiFindCategory(context, slave, ecat::sii::kCategoryStrings);
  if (category == 0) return false;
  // Data begins after the length word: a count byte, then the strings, each prefixed by a length
  // byte.
  uint32_t address = category + 2u;
  const uint8_t count = byteAt(context, slave, address++);
  destination[0] = '\0';
  // Out-of-range numbers, 0 included, give an empty string yet still report the category as
  // present.
  if (number == 0 || number > count) return true;
  for (uint16_t skipped = 1; skipped < number; ++skipped) {
    address += 1u + byteAt(context, slave, address);
  }
  const uint8_t length = byteAt(context, slave, address++);
  const int kept = std::min<int>(length, kMaxNameLength);
  for (int i = 0; i < kept; ++i)
    destination[i] = static_cast<char>(byteAt(context, slave, address + i));
  destination[kept] = '\0';
  return true;
}

int siiFmmu(MasterContext& context, uint16_t slave, FmmuScratch& fmmu) {
  PdiRestore restore(context, slave);
  std::fill(std::begin(fmmu.function), std::end(fmmu.function), uint8_t{0xFF});
  fmmu.count = 0;
  const uint16_t category = siiFindCategory(context, slave, ecat::sii::kCategoryFmmu);
  if (category == 0) return 0;
  // Each length word holds two FMMU bytes, so 3 words give a count of 6, capped at 255; only the
  // first kMaxFmmu are copied.
  const int count = std::min(2 * siiGetWord(context, slave, category), 255);
  fmmu.count = static_cast<uint8_t>(count);
  fmmu.startPosition = static_cast<uint16_t>(category + 2);
  for (int i = 0; i < std::min(count, kMaxFmmu); ++i) {
    fmmu.function[i] = byteAt(context, slave, fmmu.startPosition + i);
  }
  return count;
}

int siiSm(MasterContext& context, uint16_t slave, SmScratch& sm) {
  PdiRestore restore(context, slave);
  sm.count = 0;
  const uint16_t category = siiFindCategory(context, slave, ecat::sii::kCategorySyncManager);
  if (category == 0) return 0;
  // An entry is 8 bytes, or 4 words, so a length of 16 words gives 4 sync managers.
  const int count = std::min(siiGetWord(context, slave, category) / 4, 255);
  sm.count = static_cast<uint8_t>(count);
  sm.startPosition = static_cast<uint16_t>(category + 2);
  if (count > 0) readSmEntry(context, slave, sm, 0);
  return count;
}

int siiSmNext(MasterContext& context, uint16_t slave, SmScratch& sm, int n) {
  if (n < 0 || n >= sm.count || n >= kMaxSm) return 0;
  PdiRestore restore(context, slave);
  readSmEntry(context, slave, sm, n);
  return 1;
}

uint32_t siiPdo(MasterContext& context, uint16_t slave, PdoScratch& pdo, int direction) {
  PdiRestore restore(context, slave);
  std::fill(std::begin(pdo.smBitSize), std::end(pdo.smBitSize), uint16_t{0});
  pdo.pdoCount = 0;
  const uint16_t type = direction == 0 ? ecat::sii::kCategoryTxPdo : ecat::sii::kCategoryRxPdo;
  const uint16_t category = siiFindCategory(context, slave, type);
  if (category == 0) return 0;
  pdo.length = siiGetWord(context, slave, category);
  pdo.startPosition = static_cast<uint16_t>(category + 2);
  uint32_t address = pdo.startPosition;
  uint32_t words = 0;
  uint32_t total = 0;
  // Each PDO has an 8-byte header (index, entry count, sync manager) followed by 8-byte entries,
  // and `words` tracks the walk against the category length. For example, a PDO with entries of 16
  // and 8 bits on sync manager 3 adds 24 to bitSize and smBitSize[3] and advances 24 bytes, or 12
  // words.
  while (words < pdo.length && pdo.pdoCount < kMaxSiiPdoWalk) {
    const uint16_t n = pdo.pdoCount++;
    pdo.index[n] = siiGetWord(context, slave, address);
    const uint8_t entries = byteAt(context, slave, address + 2);
    const uint8_t syncManager = byteAt(context, slave, address + 3);
    pdo.syncManager[n] = syncManager;
    pdo.bitSize[n] = 0;
    address += 8;
    words += 4;
    for (uint8_t e = 0; e < entries; ++e, address += 8, words += 4) {
      // PDOs on sync managers from kMaxSm on are walked past but add no bits.
      if (syncManager < kMaxSm) pdo.bitSize[n] += byteAt(context, slave, address + 5);
    }
    if (syncManager < kMaxSm) {
      pdo.smBitSize[syncManager] += pdo.bitSize[n];
      total += pdo.bitSize[n];
    }
  }
  return total;
}

}  // namespace orvx
