#include "api/axis_steps.h"

namespace orvx {

void runLoadDefaultStep(Library&, uint16_t) {}

void snapshotAxisInputs(Library&) {}

void runMotionModuleStep(Library&, uint16_t) {}

void runDriveAxisStep(Library&, uint16_t) {}

void writeBackAxisOutputs(Library&) {}

}  // namespace orvx
