/*
 * Builds device models and dictionary pieces for the maker's modules. makerModule fills in
 * identity, SII strings, mailbox and FMMU fields, then lets setupMailbox derive the CoE details
 * from the PdoConfig. The PDO helpers turn tables and counts into entries, gaps and channel
 * references. The dictionary helpers add version text objects and settings records, and rebuild an
 * assignment object with a new slot count while keeping its assigned PDOs.
 */
#include "sim/modules/module_builder.h"

#include <algorithm>
#include <cstdio>

#include "master/ethercat_protocol.h"
#include "sim/dictionary_catalog.h"

namespace orvx::sim::module {
namespace {

constexpr uint16_t kMailboxSize = 128;
// CoE details (SII general category): SDO 0x01, SDO information 0x02, PDO assignment 0x04, PDO
// configuration 0x08, complete access 0x20.
constexpr uint8_t kCoeBase = 0x23;
constexpr uint8_t kCoeAssign = 0x04;
constexpr uint8_t kCoeConfigure = 0x08;
// The low word of every module's revision: its firmware build.
constexpr uint32_t kFirmwareBuild = 0x0001;

Object textObject(uint16_t index, std::string name, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // The size is taken from the text's bytes with no terminator stored: "V2.0" is 4 bytes, so 32
  // bits.
  const auto bits = static_cast<uint16_t>(bytes.size() * 8);
  return varObject(index, std::move(name),
                   makeEntry(0, "", coe_type::kVisibleString, bits, coe_access::kRO, bytes));
}

}  // namespace

DeviceModel makerModule(std::string_view name, uint32_t product, uint32_t revisionMajor,
                        std::string group, PdoConfig config) {
  DeviceModel m;
  m.vendorId = kMakerVendor;
  m.productCode = product;
  // For example, major 2 gives 0x00200001.
  m.revision = revisionMajor << 20 | kFirmwareBuild;
  m.deviceName = std::string(name);
  m.orderNumber = std::string(name);
  m.groupName = std::move(group);
  m.boot = true;
  m.mailbox.protocols = ecat::mbx::kProtocolCoe | ecat::mbx::kProtocolFoe;
  m.foeDetails = 1;
  m.fmmus = {1, 2, 3};
  m.ebusCurrentMa = 120;
  setupMailbox(m, config);
  return m;
}

void setupMailbox(DeviceModel& m, PdoConfig config) {
  m.coeDetails = kCoeBase;
  // kAssignable adds only the assignment bit, while kMappable adds both the assignment and
  // configuration bits.
  if (config != PdoConfig::kFixed) m.coeDetails |= kCoeAssign;
  if (config == PdoConfig::kMappable) m.coeDetails |= kCoeConfigure;
  setMailboxSize(m, kMailboxSize);
}

PdoEntry pdoEntry(uint16_t index, uint8_t subIndex, uint8_t type, uint8_t bits, std::string name) {
  return PdoEntry{index, subIndex, type, bits, std::move(name), 0};
}

PdoEntry gapEntry(uint8_t bits) {
  return PdoEntry{0, 0, 0, bits, "", 0};
}

Pdo pdo(uint16_t index, uint8_t sm, std::string name, std::vector<PdoEntry> entries) {
  return Pdo{index, sm, 0, 0, std::move(name), std::move(entries)};
}

Pdo fieldPdo(uint16_t index, uint8_t sm, const PdoPart& part, uint16_t object) {
  std::vector<PdoEntry> entries;
  for (const PdoField& f : part.fields) {
    // The first zero-width field ends the table, so fields after it are ignored. A full table ends
    // after its eight fields.
    if (f.bits == 0) break;
    // A gap takes only the width; its subindex and name are not used.
    entries.push_back(f.type == 0 ? gapEntry(f.bits)
                                  : pdoEntry(object, f.subIndex, f.type, f.bits, f.name));
  }
  return pdo(index, sm, part.name, std::move(entries));
}

std::vector<PdoEntry> packedBits(uint16_t object, size_t count, const std::string& name) {
  std::vector<PdoEntry> entries;
  for (size_t c = 0; c < count; ++c) {
    entries.push_back(pdoEntry(object, static_cast<uint8_t>(c + 1), kBool, 1,
                               name + " " + std::to_string(c + 1)));
  }
  // Pads to a byte boundary: 3 bits get a 5-bit gap, and 8 or 16 bits get none.
  if (count % 8 != 0) entries.push_back(gapEntry(static_cast<uint8_t>(8 - count % 8)));
  return entries;
}

std::vector<ObjectRef> subIndexRange(uint16_t object, uint8_t first, size_t count) {
  std::vector<ObjectRef> refs;
  for (size_t c = 0; c < count; ++c) refs.push_back({object, static_cast<uint8_t>(first + c)});
  return refs;
}

std::vector<ObjectRef> objectRange(uint16_t object, uint16_t step, uint8_t subIndex, size_t count) {
  std::vector<ObjectRef> refs;
  for (size_t c = 0; c < count; ++c) {
    // For example, object 0x6000 with step 0x10 and count 3 gives 0x6000, 0x6010 and 0x6020, all
    // at the same subindex.
    refs.push_back({static_cast<uint16_t>(object + step * c), subIndex});
  }
  return refs;
}

void setVersionObjects(ObjectDictionary& dictionary, const DeviceModel& model) {
  char hardware[24];
  char software[24];
  // Major comes from bits 20 and up and minor from the next four bits. Revision 0x00200001 gives
  // "V2.0" here and "V1.01" from the low word below.
  std::snprintf(hardware, sizeof hardware, "V%u.%u", model.revision >> 20,
                (model.revision >> 16) & 0xF);
  std::snprintf(software, sizeof software, "V1.%02u", model.revision & 0xFFFF);
  dictionary.add(textObject(0x1009, "Manufacturer hardware version", hardware));
  dictionary.add(textObject(0x100A, "Manufacturer software version", software));
}

Entry settingEntry(uint8_t subIndex, std::string name, uint16_t dataType, uint16_t bits,
                   uint64_t value) {
  // The initial value fills whole bytes: 12 bits give 2 bytes.
  return makeEntry(subIndex, std::move(name), dataType, bits, coe_access::kRW,
                   littleEndian(value, (bits + 7u) / 8u));
}

void addSettings(ObjectDictionary& dictionary, uint16_t index, std::string name,
                 std::vector<Entry> entries) {
  uint8_t highest = 0;
  // Subindex 0 gets the highest subindex, not the entry count: entries 1, 2 and 5 give 5.
  for (const Entry& e : entries) highest = std::max(highest, e.subIndex);
  dictionary.add(listObject(index, ObjectCode::kRecord, 0, std::move(name), highest,
                            coe_access::kRO, std::move(entries)));
}

void resizeAssignment(ObjectDictionary& dictionary, uint16_t index, size_t slots) {
  const Object* old = dictionary.find(index);
  // Without an existing object, nothing is added.
  if (!old) return;
  std::vector<uint16_t> assigned;
  // The existing count from subindex 0 is truncated to 8 bits, and each assigned PDO index is read
  // from subindexes 1 to count.
  const auto count = static_cast<uint8_t>(dictionary.number(index, 0));
  for (uint8_t i = 1; i <= count; ++i) {
    assigned.push_back(static_cast<uint16_t>(dictionary.number(index, i)));
  }
  // The rebuilt object keeps the access of the existing one, taken from its first entry.
  const uint16_t access = old->entries.front().access;
  dictionary.add(assignmentObject(index, assigned, slots, access));
}

}  // namespace orvx::sim::module
