/*
 * Runs one tick's axis work for a single device. A motion module steps each of its axes whose
 * block is valid through stepModuleAxis. A listed drive steps each of its axes through
 * stepDriveAxis, from its first global axis number.
 */
#include "api/axis_steps.h"

#include "api/drive_axis_steps.h"
#include "api/motion_module_steps.h"
#include "api/product_codes.h"

namespace orvx {

void runMotionModuleStep(Library& library, uint16_t device) {
  MotionModuleState* module = library.motion.moduleOf(device);
  if (module == nullptr || module->loadDefaultBusy.load()) return;
  // Product kQm7203 is stepped as a single axis; every other motion module as kModuleAxes axes.
  const size_t axes = library.devices.productCode[device] == product::kQm7203 ? 1 : kModuleAxes;
  for (size_t axis = 0; axis < axes; ++axis) {
    const ModuleAxisBlock block = moduleAxisBlock(library, device, axis);
    // An axis whose block is not valid is skipped while the module's other axes still run.
    if (!block.valid()) continue;
    ModuleAxis step{library, device, *module, axis, block};
    stepModuleAxis(step);
  }
}

void runDriveAxisStep(Library& library, uint16_t device) {
  const DriveAxes& drives = library.drives;
  if (drives.firstAxis[device] == kNoAxis) return;
  for (size_t axis = 0; axis < drives.axisCount[device]; ++axis) {
    const size_t global = drives.firstAxis[device] + axis;
    // Global numbers only grow along the loop, so once one reaches kMaxAxes every later axis of
    // this drive would too, and the loop ends.
    if (global >= kMaxAxes) return;
    DriveAxisStep step{library, device, library.motion.axes[global]};
    stepDriveAxis(step);
  }
}

}  // namespace orvx
