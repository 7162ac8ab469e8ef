/*
 * Collects the module definitions of all families into one registry built on first use, and serves
 * lookups and dictionary extension by model name from it. moduleModels takes the name and builder
 * list for the device-model registry from that same vector.
 */
#include "sim/modules/module_models.h"

#include "sim/modules/module_builder.h"
#include "sim/modules/module_definition.h"

namespace orvx::sim {

const std::vector<ModuleDefinition>& moduleDefinitions() {
  // A function-local static, built on the first call, with the families in this fixed order.
  static const std::vector<ModuleDefinition> definitions = [] {
    std::vector<ModuleDefinition> all;
    for (auto family :
         {&digitalModuleDefinitions, &analogModuleDefinitions, &counterModuleDefinitions,
          &motionModuleDefinitions, &driveModuleDefinitions, &stepperDriveDefinitions}) {
      for (ModuleDefinition& definition : family()) all.push_back(std::move(definition));
    }
    return all;
  }();
  return definitions;
}

const ModuleDefinition* findModuleDefinition(std::string_view model) {
  for (const ModuleDefinition& definition : moduleDefinitions()) {
    // A linear scan; if two definitions share a name, the first in registry order wins.
    if (definition.name == model) return &definition;
  }
  return nullptr;
}

void extendModuleDictionary(ObjectDictionary& dictionary, const DeviceModel& model) {
  const ModuleDefinition* definition = findModuleDefinition(model.model);
  if (!definition) return;
  module::setVersionObjects(dictionary, model);
  if (definition->extend) definition->extend(dictionary, model);
}

const std::vector<NamedModel>& moduleModels() {
  static const std::vector<NamedModel> models = [] {
    std::vector<NamedModel> named;
    for (const ModuleDefinition& definition : moduleDefinitions())
      named.push_back({definition.name, definition.build});
    return named;
  }();
  return models;
}

}  // namespace orvx::sim
