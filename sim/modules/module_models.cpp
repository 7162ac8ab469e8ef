#include "sim/modules/module_models.h"

namespace orvx::sim {

const std::vector<NamedModel>& moduleModels() {
  static const std::vector<NamedModel> models = {};
  return models;
}

}  // namespace orvx::sim
