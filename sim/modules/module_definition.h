// What the segment knows of a module model beyond its DeviceModel: where its I/O channels live
// in its object dictionary (the process data maps those entries, so a channel is read and set
// there), and what its dictionary has beyond the objects built from the SII description.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_model.h"
#include "sim/object_dictionary.h"

namespace orvx::sim {

class ModuleBehaviour;

inline constexpr uint32_t kMakerVendor = 0x00715A3C;

struct ObjectRef {
  uint16_t index = 0;
  uint8_t subIndex = 0;
};

// A module's channels by kind, channel 0 first. Digital channels are BOOL entries, analog codes
// and power words 16-bit entries, output ranges 32-bit entries.
struct ModuleChannels {
  std::vector<ObjectRef> digitalOut;
  std::vector<ObjectRef> digitalIn;
  std::vector<ObjectRef> analogIn;
  std::vector<ObjectRef> analogOut;
  std::vector<ObjectRef> analogRange;  // per analog output; empty when the kind has none
  std::vector<ObjectRef> power;        // voltage 0, voltage 1, current
};

struct ModuleDefinition {
  std::string name;  // the model name a segment file gives
  std::function<DeviceModel()> build;
  ModuleChannels channels;
  // Adds settings objects, PDO slots and mapping objects to the dictionary built from the
  // description (the version texts 0x1009/0x100A come for every module).
  std::function<void(ObjectDictionary&, const DeviceModel&)> extend;
  // What the module does beyond mirroring its process data (module_behaviour.h); empty: nothing.
  std::function<std::shared_ptr<ModuleBehaviour>(const DeviceModel&)> behaviour = nullptr;
};

// The definitions of a table of rows whose channels need no registry: each row's model from
// `build`, its further objects from `extend`. The rows must outlive the definitions.
template <class Row, size_t N>
std::vector<ModuleDefinition> rowDefinitions(const Row (&rows)[N], DeviceModel (*build)(const Row&),
                                             void (*extend)(const Row&, ObjectDictionary&)) {
  std::vector<ModuleDefinition> definitions;
  for (const Row& row : rows) {
    definitions.push_back(
        {row.name,
         [&row, build] { return build(row); },
         {},
         [&row, extend](ObjectDictionary& d, const DeviceModel&) { extend(row, d); }});
  }
  return definitions;
}

// Every module model, in registry order; built once, never changed afterwards.
const std::vector<ModuleDefinition>& moduleDefinitions();
// The module model of that registry name, or nullptr.
const ModuleDefinition* findModuleDefinition(std::string_view model);
// What a module model adds to its dictionary (nothing for other models).
void extendModuleDictionary(ObjectDictionary& dictionary, const DeviceModel& model);

// The families, each in its own unit.
std::vector<ModuleDefinition> digitalModuleDefinitions();
std::vector<ModuleDefinition> analogModuleDefinitions();
std::vector<ModuleDefinition> counterModuleDefinitions();
std::vector<ModuleDefinition> motionModuleDefinitions();
std::vector<ModuleDefinition> driveModuleDefinitions();
std::vector<ModuleDefinition> stepperDriveDefinitions();

}  // namespace orvx::sim
