/*
 * Builds a device's CoE object dictionary. buildDictionary first adds the standard and
 * process-data objects derived from the DeviceModel. It then runs every catalog function whose
 * name equals model.model, and last passes the dictionary to extendModuleDictionary. The catalog
 * functions work on the dictionary that is already built, so they can look up, overwrite or remove
 * what the standard step created (0x1C00, 0x1C12/0x1C13, 0x6000/0x7000, the mapping objects).
 * buildDrives and catalogModels serve the SoE drives and the list of names the catalog knows.
 */
#include "sim/dictionary_catalog.h"

#include <algorithm>

#include "sim/modules/module_definition.h"

namespace orvx::sim {
namespace {

using namespace coe_access;
using coe_type::kBoolean;
using coe_type::kDomain;
using coe_type::kInteger32;
using coe_type::kOctetString;
using coe_type::kUnsigned16;
using coe_type::kUnsigned32;
using coe_type::kUnsigned8;
using coe_type::kVisibleString;

// The visible string at 0x2004 is 200 bytes, so its bit length is 1600. The domain at 0x2005 holds
// 64 KiB.
constexpr size_t kTextSize = 200;
constexpr size_t kDomainSize = 64 * 1024;
constexpr uint16_t kFirstParameter = 0x3000;
// Parameters span 0x3000 to 0x305F, and each starts with its own number as its value.
constexpr uint16_t kParameterCount = 96;

// Encodes `value` little-endian in (bits + 7) / 8 bytes, so a 1-bit BOOL takes 1 byte and a 16-bit
// entry 2 bytes. Higher value bits are dropped.
Entry number(uint8_t sub, std::string name, uint16_t type, uint16_t bits, uint16_t access,
             uint64_t value) {
  return makeEntry(sub, std::move(name), type, bits, access, littleEndian(value, (bits + 7u) / 8u));
}

// Byte i is first + step * i, wrapping at 256. For example, first 3 and step 7 give 3, 10, 17,
// ...; the octets at 0x200B run 0xF0 to 0xFF.
std::vector<uint8_t> pattern(size_t size, uint8_t first, uint8_t step) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + step * i);
  return bytes;
}

// Cycles through A to Z. The 200 bytes of 0x2004 are 7 full alphabets followed by A to R (7 * 26 +
// 18).
std::vector<uint8_t> text(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>('A' + i % 26);
  return bytes;
}

void addRecords(ObjectDictionary& d) {
  // The S32 value 0xFFFFFFFC is -4 in two's complement.
  d.add(listObject(
      0x2008, ObjectCode::kRecord, 0, "Record", 4, kRO,
      {number(1, "U8", kUnsigned8, 8, kRW, 0x11), number(2, "U16", kUnsigned16, 16, kRW, 0x2222),
       number(3, "U32", kUnsigned32, 32, kRW, 0x33333333),
       number(4, "S32", kInteger32, 32, kRW, 0xFFFFFFFC)}));
  // Eight single bits ahead of byte-wide entries: complete access packs them into one byte.
  std::vector<Entry> flags;
  for (uint8_t bit = 1; bit <= 8; ++bit) {
    // bit % 2 makes the odd sub-indexes 1 and the even ones 0.
    flags.push_back(number(bit, "Flag " + std::to_string(bit), kBoolean, 1, kRW, bit % 2));
  }
  flags.push_back(number(9, "U8", kUnsigned8, 8, kRW, 0x99));
  flags.push_back(number(10, "U16", kUnsigned16, 16, kRW, 0xAAAA));
  d.add(listObject(0x2009, ObjectCode::kRecord, 0, "Flags", 10, kRO, std::move(flags)));
  std::vector<Entry> elements;
  for (uint8_t i = 1; i <= 8; ++i) {
    // Element i holds i * 0x101, so both bytes repeat the index: 0x0101, 0x0202, ... 0x0808.
    elements.push_back(number(i, "Element " + std::to_string(i), kUnsigned16, 16, kRW, i * 0x101u));
  }
  d.add(listObject(0x200A, ObjectCode::kArray, kUnsigned16, "Array", 8, kRO, std::move(elements)));
}

// Spare PDOs a master may assign in PRE-OP in place of (or beside) the default ones.
void addSparePdos(ObjectDictionary& d) {
  // These records exist only if addProcessDataObjects found model PDOs mapping entries at 0x6000
  // and 0x7000.
  Object* outputs = d.find(0x7000);
  Object* inputs = d.find(0x6000);
  // Process data sized to more than one PDO (in=/out=) already uses these PDO indexes.
  if (!outputs || !inputs || d.find(0x1601) || d.find(0x1A01)) return;
  // The new entries get sub-index 0x11. Sub-index 0, the front entry that listObject puts first,
  // is then raised to 0x11 so the count covers them.
  outputs->entries.push_back(number(0x11, "Value 2", kUnsigned32, 32, kRW | kRxPdo, 0));
  inputs->entries.push_back(number(0x11, "Status 2", kUnsigned16, 16, kRO | kTxPdo, 0));
  outputs->entries.front().value = {0x11};
  inputs->entries.front().value = {0x11};
  // Mapping value layout is index << 16 | sub << 8 | bits: 0x70001120 maps 0x7000:11 with 32 bits,
  // and 0x60001110 maps 0x6000:11 with 16 bits. Count 1, and the remaining slots are 0.
  d.add(listObject(0x1601, ObjectCode::kRecord, coe_type::kPdoMapping, "Outputs 2", 1, kRWPreOp,
                   {number(1, "SubIndex 1", kUnsigned32, 32, kRWPreOp, 0x70001120),
                    number(2, "SubIndex 2", kUnsigned32, 32, kRWPreOp, 0),
                    number(3, "SubIndex 3", kUnsigned32, 32, kRWPreOp, 0)}));
  d.add(listObject(0x1A01, ObjectCode::kRecord, coe_type::kPdoMapping, "Inputs 2", 1, kRWPreOp,
                   {number(1, "SubIndex 1", kUnsigned32, 32, kRWPreOp, 0x60001110),
                    number(2, "SubIndex 2", kUnsigned32, 32, kRWPreOp, 0)}));
  // For each assignment object present, adds one for the same index with two slots. The current
  // first PDO goes in slot 1 and slot 2 is left 0, writable in PRE-OP, for 0x1601/0x1A01.
  for (const uint16_t index : {uint16_t{0x1C12}, uint16_t{0x1C13}}) {
    const Object* assignment = d.find(index);
    if (!assignment) continue;
    // Only sub-index 1, the first assigned PDO, is carried over.
    const auto inUse = static_cast<uint16_t>(d.number(index, 1));
    d.add(assignmentObject(index, {inUse}, 2, kRWPreOp));
  }
}

// Does not read the model. It relies on buildDictionary having run the standard steps first, which
// addSparePdos needs.
void addTestObjects(ObjectDictionary& d, const DeviceModel&) {
  d.add(varObject(0x2000, "U8 value", number(0, "", kUnsigned8, 8, kRW, 0x12)));
  d.add(varObject(0x2001, "U16 value", number(0, "", kUnsigned16, 16, kRW, 0x3456)));
  d.add(varObject(0x2002, "U32 value", number(0, "", kUnsigned32, 32, kRW, 0x789ABCDE)));
  d.add(varObject(0x2003, "S32 value", number(0, "", kInteger32, 32, kRW, 0xFFFFFFFE)));
  d.add(varObject(0x2004, "Text",
                  makeEntry(0, "", kVisibleString, kTextSize * 8, kRW, text(kTextSize))));
  // A domain has no fixed bit length; what it may hold is its capacity.
  Entry domain = makeEntry(0, "", kDomain, 0, kRW, pattern(kDomainSize, 3, 7));
  domain.capacity = kDomainSize;
  d.add(varObject(0x2005, "Domain", std::move(domain)));
  d.add(varObject(0x2006, "Read only", number(0, "", kUnsigned32, 32, kRO, 0xCAFEF00D)));
  d.add(varObject(0x2007, "Write only", number(0, "", kUnsigned32, 32, kWO, 0)));
  addRecords(d);
  d.add(varObject(0x200B, "Octets",
                  makeEntry(0, "", kOctetString, 16 * 8, kRO, pattern(16, 0xF0, 1))));
  // Writable only in PRE-OP, per kRWPreOp.
  d.add(varObject(0x200C, "PRE-OP setting", number(0, "", kUnsigned16, 16, kRWPreOp, 7)));
  for (uint16_t i = 0; i < kParameterCount; ++i) {
    d.add(varObject(static_cast<uint16_t>(kFirstParameter + i), "Parameter " + std::to_string(i),
                    number(0, "", kUnsigned16, 16, kRW | kBackup | kSetting, i)));
  }
  addSparePdos(d);
}

// Overwrites 0x1C00 sub-indexes 3 and 4 (SM2, SM3) with SmType values 2 (mailbox in) and 3
// (outputs), whatever the model's layout says.
void sm2Type2(ObjectDictionary& d, const DeviceModel&) {
  d.setValue(0x1C00, 3, {2});
  d.setValue(0x1C00, 4, {3});
}

// Removes every assignment index 0x1C10 to 0x1C2F (up to 32 sync managers) and each mapping object
// the model's PDOs name. The mapped objects 0x6000/0x7000 stay.
void noMapping(ObjectDictionary& d, const DeviceModel& model) {
  for (uint16_t index = 0x1C10; index <= 0x1C2F; ++index) d.remove(index);
  for (const Pdo& pdo : model.rxPdos) d.remove(pdo.index);
  for (const Pdo& pdo : model.txPdos) d.remove(pdo.index);
}

void absurdCounts(ObjectDictionary& d, const DeviceModel&) {
  std::vector<Entry> types;
  // The first four sub-indexes report types 1 to 4 and the other sixteen report 0 (unused).
  for (uint8_t sm = 1; sm <= 20; ++sm) {
    types.push_back(
        number(sm, "SubIndex " + std::to_string(sm), kUnsigned8, 8, kRO, sm <= 4 ? sm : 0));
  }
  d.add(listObject(0x1C00, ObjectCode::kArray, kUnsigned8, "Sync manager type", 20, kRO,
                   std::move(types)));
  // 255 copies of one PDO fill the largest count a u8 sub-index 0 can hold.
  d.add(assignmentObject(0x1C12, std::vector<uint16_t>(255, 0x1600), 255, kRO));
  d.add(assignmentObject(0x1C13, std::vector<uint16_t>(255, 0x1A00), 255, kRO));
}

struct CatalogEntry {
  std::string_view model;
  void (*extend)(ObjectDictionary&, const DeviceModel&);
};

// Matching is by exact name. Every matching entry runs in table order, and a name not listed gets
// no catalog additions.
constexpr CatalogEntry kCatalog[] = {
    {"coe", &addTestObjects},
    {"coe-sm2-type2", &sm2Type2},
    {"coe-no-mapping", &noMapping},
    {"coe-absurd-counts", &absurdCounts},
};

}  // namespace

std::unique_ptr<ObjectDictionary> buildDictionary(const DeviceModel& model) {
  auto dictionary = std::make_unique<ObjectDictionary>();
  addStandardObjects(*dictionary, model);
  addProcessDataObjects(*dictionary, model);
  // Catalog additions run after the standard objects they modify.
  for (const CatalogEntry& entry : kCatalog) {
    if (entry.model == model.model) entry.extend(*dictionary, model);
  }
  // Module extension comes last, so it sees the catalog's changes.
  extendModuleDictionary(*dictionary, model);
  return dictionary;
}

std::vector<IdnTable> buildDrives(const DeviceModel& model) {
  // soeChannels is clamped to 1..8, so 0 gives one drive and 12 gives eight. Each drive is a copy
  // of standardDrive().
  return std::vector<IdnTable>(std::clamp<size_t>(model.soeChannels, 1, 8), standardDrive());
}

std::vector<std::string_view> catalogModels() {
  std::vector<std::string_view> names;
  for (const CatalogEntry& entry : kCatalog) names.push_back(entry.model);
  // "soe-drive" has no kCatalog entry; it names the SoE drive that buildDrives provides.
  names.push_back("soe-drive");
  return names;
}

}  // namespace orvx::sim
