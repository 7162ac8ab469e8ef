#include "api/axis_steps.h"

namespace orvx {

void runLoadDefaultStep(LibraryState&, uint16_t) {}

void snapshotAxisInputs(LibraryState&) {}

void runMotionModuleStep(LibraryState&, uint16_t) {}

void runDriveAxisStep(LibraryState&, uint16_t) {}

void writeBackAxisOutputs(LibraryState&) {}

}  // namespace orvx
