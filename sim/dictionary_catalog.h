// Object dictionaries and SoE drives by device model. Every CoE device gets the standard objects
// from its description (identity, names, sync-manager types, PDO assignment and mapping, the
// mapped objects), so that the dictionary and the SII never disagree; the catalog then adds what
// a model has beyond that, by the model names of sim/device_model.h:
//
//   coe                test objects 0x2000-0x200C (every width, strings, a 64 KiB domain,
//                      read-only, write-only, records, an array), parameters 0x3000-0x305F,
//                      spare PDOs 0x1601/0x1A01 for reassignment
//   coe-sm2-type2      0x1C00 reports SM2 as type 2 and SM3 as type 3 (a known slave fault)
//   coe-no-mapping     no PDO assignment or mapping objects: mapping reads fail
//   coe-absurd-counts  0x1C00 with 20 sync managers, assignments of 255 PDOs
//   soe-drive          (SoE only) drives sized by IDN 16/24
//   module models      what sim/modules/ adds per model (versions, settings, PDO slots)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_model.h"
#include "sim/object_dictionary.h"
#include "sim/soe.h"

namespace orvx::sim {

// The CoE dictionary of a device: standard objects from `model`, then the catalog's additions
// for its name.
std::unique_ptr<ObjectDictionary> buildDictionary(const DeviceModel& model);
// The IDNs of the device's SoE drives (one per SoE channel, at least one).
std::vector<IdnTable> buildDrives(const DeviceModel& model);
// Model names the catalog adds to.
std::vector<std::string_view> catalogModels();

// Building blocks, also for module models with dictionaries of their own.
std::vector<uint8_t> littleEndian(uint64_t value, size_t bytes);
Entry makeEntry(uint8_t subIndex, std::string name, uint16_t dataType, uint16_t bitLength,
                uint16_t access, std::vector<uint8_t> value);
Object varObject(uint16_t index, std::string name, Entry entry);
// An ARRAY or RECORD whose sub-index 0 (u8, `countAccess`) holds `count`.
Object listObject(uint16_t index, ObjectCode code, uint16_t dataType, std::string name,
                  uint8_t count, uint16_t countAccess, std::vector<Entry> entries);
// A PDO assignment object (0x1C10 + n): `assigned` PDOs in use of `slots`, unused slots 0.
Object assignmentObject(uint16_t index, const std::vector<uint16_t>& assigned, size_t slots,
                        uint16_t access);
// The standard objects 0x1000, 0x1008, 0x1009, 0x100A and 0x1018.
void addStandardObjects(ObjectDictionary& dictionary, const DeviceModel& model);
// 0x1C00, the assignments 0x1C10 + n, the PDO mapping objects and the objects they map.
void addProcessDataObjects(ObjectDictionary& dictionary, const DeviceModel& model);
// The drive the catalog gives SoE devices: IDN 16 and 24 list 3 and 2 operation data IDNs.
IdnTable standardDrive();

}  // namespace orvx::sim
