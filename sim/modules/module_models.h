// The maker's module models and the CiA 402 drives, kept apart from the segment's own test
// devices: each is a named builder the device-model registry includes (see module_definition.h for
// what a module model is beyond its description).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "sim/device_model.h"

namespace orvx::sim {

struct NamedModel {
  std::string_view name;
  std::function<DeviceModel()> build;
};

// Every module model a segment file can name, in registry order.
const std::vector<NamedModel>& moduleModels();

}  // namespace orvx::sim
