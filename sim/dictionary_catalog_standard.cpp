// The objects every CoE device has, derived from its description.
#include <algorithm>
#include <map>

#include "sim/dictionary_catalog.h"

namespace orvx::sim {
namespace {

using namespace coe_access;

// 0x1C00 lists the type of each sync manager. The assignment for SM n lives at 0x1C10 + n.
constexpr uint16_t kSmTypes = 0x1C00;
constexpr uint16_t kFirstAssignment = 0x1C10;
// CoE details (SII general category): the device lets the master change PDO assignment (0x04)
// and PDO mapping (0x08), and serves complete access (0x20).
constexpr uint8_t kDetailsAssign = 0x04;
constexpr uint8_t kDetailsConfigure = 0x08;
constexpr uint8_t kDetailsCompleteAccess = 0x20;

Entry u8Entry(uint8_t subIndex, std::string name, uint16_t access, uint8_t value) {
  return makeEntry(subIndex, std::move(name), coe_type::kUnsigned8, 8, access, {value});
}

Entry u32Entry(uint8_t subIndex, std::string name, uint16_t access, uint32_t value) {
  return makeEntry(subIndex, std::move(name), coe_type::kUnsigned32, 32, access,
                   littleEndian(value, 4));
}

// An empty string still declares 8 bits while its value holds no bytes. "HW 2" declares 32 bits.
Entry textEntry(std::string text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  const auto bits = static_cast<uint16_t>(std::max<size_t>(bytes.size(), 1) * 8);
  return makeEntry(0, "", coe_type::kVisibleString, bits, kRO, std::move(bytes));
}

// Packs each entry as index << 16 | subIndex << 8 | bitLength, so 0x6000:01 with 16 bits becomes
// 0x60000110. Sub-indexes run 1, 2, ... in the PDO's entry order.
Object mappingObject(const Pdo& pdo, uint16_t access) {
  std::vector<Entry> entries;
  uint8_t sub = 1;
  for (const PdoEntry& e : pdo.entries) {
    const uint32_t value = uint32_t{e.index} << 16 | uint32_t{e.subIndex} << 8 | e.bitLength;
    entries.push_back(u32Entry(sub, "SubIndex " + std::to_string(sub), access, value));
    ++sub;
  }
  const auto count = static_cast<uint8_t>(entries.size());
  return listObject(pdo.index, ObjectCode::kRecord, coe_type::kPdoMapping, pdo.name, count, access,
                    std::move(entries));
}

// The objects whose entries the PDOs map (0x6000, 0x7000, ...), one record per index.
void addMappedObjects(ObjectDictionary& dictionary, const std::vector<Pdo>& pdos, bool outputs) {
  std::map<uint16_t, std::vector<Entry>> byIndex;
  const uint16_t access = outputs ? (kRW | kRxPdo) : (kRO | kTxPdo);
  for (const Pdo& pdo : pdos) {
    for (const PdoEntry& e : pdo.entries) {
      if (e.index < 0x1000 || dictionary.find(e.index)) continue;
      std::vector<Entry>& entries = byIndex[e.index];
      entries.push_back(makeEntry(e.subIndex, e.name, e.dataType, e.bitLength, access,
                                  std::vector<uint8_t>((e.bitLength + 7u) / 8u, 0)));
    }
  }
  // Sub-index 0 gets the highest sub-index, not the entry count, so entries 1 and 3 give a count
  // of 3.
  for (auto& [index, entries] : byIndex) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.subIndex < b.subIndex; });
    const uint8_t count = entries.back().subIndex;
    dictionary.add(listObject(index, ObjectCode::kRecord, 0, outputs ? "Outputs" : "Inputs", count,
                              kRO, std::move(entries)));
  }
}

// Returns PDOs whose default sync manager equals `sm`, in the model's order.
std::vector<uint16_t> assignedTo(const std::vector<Pdo>& pdos, size_t sm) {
  std::vector<uint16_t> indexes;
  for (const Pdo& pdo : pdos) {
    if (pdo.sm == sm) indexes.push_back(pdo.index);
  }
  return indexes;
}

}  // namespace

// Byte i is value >> 8i, so 0x1234 in 2 bytes gives 0x34, 0x12.
std::vector<uint8_t> littleEndian(uint64_t value, size_t bytes) {
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  return out;
}

Entry makeEntry(uint8_t subIndex, std::string name, uint16_t dataType, uint16_t bitLength,
                uint16_t access, std::vector<uint8_t> value) {
  Entry entry;
  entry.subIndex = subIndex;
  entry.name = std::move(name);
  entry.dataType = dataType;
  entry.bitLength = bitLength;
  entry.access = access;
  entry.value = std::move(value);
  return entry;
}

// Forces sub-index 0. An unnamed entry takes the object's name.
Object varObject(uint16_t index, std::string name, Entry entry) {
  entry.subIndex = 0;
  if (entry.name.empty()) entry.name = name;
  Object object{index, ObjectCode::kVar, entry.dataType, std::move(name), {}};
  object.entries.push_back(std::move(entry));
  return object;
}

// `count` is stored as given in sub-index 0 and is not checked against the entries.
Object listObject(uint16_t index, ObjectCode code, uint16_t dataType, std::string name,
                  uint8_t count, uint16_t countAccess, std::vector<Entry> entries) {
  Object object{index, code, dataType, std::move(name), {}};
  object.entries.push_back(u8Entry(0, "SubIndex 000", countAccess, count));
  for (Entry& e : entries) object.entries.push_back(std::move(e));
  return object;
}

Object assignmentObject(uint16_t index, const std::vector<uint16_t>& assigned, size_t slots,
                        uint16_t access) {
  std::vector<Entry> entries;
  // Builds max(slots, assigned) entries, capped at 255. Slots past `assigned` hold PDO 0 and lie
  // beyond the count in sub-index 0.
  for (size_t i = 0; i < std::max(slots, assigned.size()) && i < 255; ++i) {
    const uint16_t pdo = i < assigned.size() ? assigned[i] : 0;
    entries.push_back(makeEntry(static_cast<uint8_t>(i + 1), "SubIndex " + std::to_string(i + 1),
                                coe_type::kUnsigned16, 16, access, littleEndian(pdo, 2)));
  }
  // The SM number is the offset from 0x1C10, so 0x1C12 is named "SM2 PDO assignment".
  const std::string name = "SM" + std::to_string(index - kFirstAssignment) + " PDO assignment";
  return listObject(index, ObjectCode::kArray, coe_type::kUnsigned16, name,
                    static_cast<uint8_t>(std::min<size_t>(assigned.size(), 255)), access,
                    std::move(entries));
}

void addStandardObjects(ObjectDictionary& dictionary, const DeviceModel& model) {
  // The revision's high 16 bits give the major number and the low 16 the minor, so revision
  // 0x00020005 yields "HW 2" and "SW 2.5".
  const std::string major = std::to_string(model.revision >> 16);
  dictionary.add(varObject(0x1000, "Device type", u32Entry(0, "", kRO, 0)));
  dictionary.add(varObject(0x1008, "Device name",
                           textEntry(model.deviceName.empty() ? model.model : model.deviceName)));
  dictionary.add(varObject(0x1009, "Hardware version", textEntry("HW " + major)));
  dictionary.add(
      varObject(0x100A, "Software version",
                textEntry("SW " + major + "." + std::to_string(model.revision & 0xFFFF))));
  dictionary.add(listObject(0x1018, ObjectCode::kRecord, coe_type::kIdentity, "Identity", 4, kRO,
                            {u32Entry(1, "Vendor ID", kRO, model.vendorId),
                             u32Entry(2, "Product code", kRO, model.productCode),
                             u32Entry(3, "Revision", kRO, model.revision),
                             u32Entry(4, "Serial number", kRO, model.serial)}));
  // Complete access follows CoE details bit 0x20, and sub-index 0's width in such uploads follows
  // the model.
  dictionary.completeAccess = (model.coeDetails & kDetailsCompleteAccess) != 0;
  dictionary.completeSubIndex0Bits = model.completeSubIndex0Bits;
}

void addProcessDataObjects(ObjectDictionary& dictionary, const DeviceModel& model) {
  // Assignment and mapping objects are writable in PRE-OP only if the CoE details allow it.
  // Otherwise they are read-only.
  const uint16_t assignAccess = (model.coeDetails & kDetailsAssign) ? kRWPreOp : kRO;
  const uint16_t mapAccess = (model.coeDetails & kDetailsConfigure) ? kRWPreOp : kRO;
  std::vector<Entry> types;
  // At most 32 sync managers, matching the range 0x1C10 to 0x1C2F. SM n is 0x1C00 sub-index n + 1.
  for (size_t sm = 0; sm < model.syncManagers.size() && sm < 32; ++sm) {
    const auto type = static_cast<uint8_t>(model.syncManagers[sm].type);
    types.push_back(
        u8Entry(static_cast<uint8_t>(sm + 1), "SubIndex " + std::to_string(sm + 1), kRO, type));
    // Type 3 (outputs) draws on RxPDOs and type 4 (inputs) on TxPDOs. Any other type gets only its
    // 0x1C00 entry.
    const std::vector<Pdo>& pdos = type == 3 ? model.rxPdos : model.txPdos;
    if (type != 3 && type != 4) continue;
    const std::vector<uint16_t> assigned = assignedTo(pdos, sm);
    // The slot count equals the assigned count, so there are no spare slots.
    dictionary.add(assignmentObject(static_cast<uint16_t>(kFirstAssignment + sm), assigned,
                                    assigned.size(), assignAccess));
  }
  const auto count = static_cast<uint8_t>(types.size());
  dictionary.add(listObject(kSmTypes, ObjectCode::kArray, coe_type::kUnsigned8, "Sync manager type",
                            count, kRO, std::move(types)));
  for (const Pdo& pdo : model.rxPdos) dictionary.add(mappingObject(pdo, mapAccess));
  for (const Pdo& pdo : model.txPdos) dictionary.add(mappingObject(pdo, mapAccess));
  // Outputs go first. An index that both RxPDOs and TxPDOs map becomes an output record, and the
  // input entries are skipped.
  addMappedObjects(dictionary, model.rxPdos, true);
  addMappedObjects(dictionary, model.txPdos, false);
}

}  // namespace orvx::sim
