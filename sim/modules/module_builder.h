// Building blocks of the module models: the maker's identity and mailbox, PDO entries, and the
// dictionary objects the module families share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_model.h"
#include "sim/modules/module_definition.h"
#include "sim/object_dictionary.h"

namespace orvx::sim::module {

// CoE data types as PDO entries carry them.
inline constexpr uint8_t kBool = 0x01;
inline constexpr uint8_t kInt16 = 0x03;
inline constexpr uint8_t kInt32 = 0x04;
inline constexpr uint8_t kInt8 = 0x02;
inline constexpr uint8_t kUnsigned8 = 0x05;
inline constexpr uint8_t kUnsigned16 = 0x06;
inline constexpr uint8_t kUnsigned32 = 0x07;

// Sync managers of the process data behind the two mailbox sync managers.
inline constexpr uint8_t kOutputSm = 2;
inline constexpr uint8_t kInputSm = 3;

// What a module lets the master change over CoE beyond SDOs, SDO information and complete
// access.
enum class PdoConfig : uint8_t {
  kFixed,       // assignment and mapping as the SII gives them
  kAssignable,  // the PDO assignment (0x1C12/0x1C13) may change in PRE-OP
  kMappable,    // the assignment and the mapping objects may change in PRE-OP
};

// A maker's module without process data yet: identity (revision major in bits 20-31), SII
// strings (device name and order number = `name`), 128-byte mailboxes with CoE, and FoE in
// BOOT. Builders add the PDOs and then lay out the sync managers (layoutSyncManagers).
DeviceModel makerModule(std::string_view name, uint32_t product, uint32_t revisionMajor,
                        std::string group, PdoConfig config);
// 128-byte mailboxes (with a bootstrap mailbox when the device has BOOT) and the CoE details
// of `config`.
void setupMailbox(DeviceModel& model, PdoConfig config);

PdoEntry pdoEntry(uint16_t index, uint8_t subIndex, uint8_t type, uint8_t bits, std::string name);
// A gap of `bits` in a PDO (mapped as index 0).
PdoEntry gapEntry(uint8_t bits);
Pdo pdo(uint16_t index, uint8_t sm, std::string name, std::vector<PdoEntry> entries);
// An entry of a PDO described in a table; type 0 gives a gap, 0 bits ends the table.
struct PdoField {
  uint8_t subIndex = 0;
  uint8_t type = 0;
  uint8_t bits = 0;
  const char* name = nullptr;
};
// A PDO described in a table: entry number `number` of a channel's PDOs.
struct PdoPart {
  uint8_t number = 0;
  const char* name = nullptr;
  PdoField fields[8] = {};
};
inline constexpr PdoField kGap8{0, 0, 8, nullptr};
// The PDO `index` whose entries are the fields of `object`.
Pdo fieldPdo(uint16_t index, uint8_t sm, const PdoPart& part, uint16_t object);
// `count` BOOL entries `object`:1.. packed from bit 0, with a gap up to the next byte.
std::vector<PdoEntry> packedBits(uint16_t object, size_t count, const std::string& name);
// Channel references `object`:first .. first + count - 1, or `object` + step·c : sub.
std::vector<ObjectRef> subIndexRange(uint16_t object, uint8_t first, size_t count);
std::vector<ObjectRef> objectRange(uint16_t object, uint16_t step, uint8_t subIndex, size_t count);

// Dictionary pieces.
// Manufacturer hardware (0x1009) and software (0x100A) version texts from the revision.
void setVersionObjects(ObjectDictionary& dictionary, const DeviceModel& model);
// A read-write setting entry with its initial value.
Entry settingEntry(uint8_t subIndex, std::string name, uint16_t dataType, uint16_t bits,
                   uint64_t value);
// A RECORD of settings (sub-index 0 counts up to the highest entry).
void addSettings(ObjectDictionary& dictionary, uint16_t index, std::string name,
                 std::vector<Entry> entries);
// Gives the PDO assignment object `index` `slots` entries, keeping what it assigns.
void resizeAssignment(ObjectDictionary& dictionary, uint16_t index, size_t slots);

}  // namespace orvx::sim::module
