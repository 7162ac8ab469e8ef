/*
 * Implements the checks every motion call passes before it acts. checkMotionCall first runs the
 * tests that apply to all calls: not initialised (when asked first), then a zero argument and a
 * bus fault in the order the MotionCall picks. checkFamily then chooses one family check from the
 * product code and the call's family bits. That check fills the MotionTarget: the module pointer
 * and axis mask for a motion module, the axis count and mask for a stepper drive, or the global
 * axis index for a CiA 402 drive. All three family checks share deviceChecks, and a refused axis
 * gives a status, not a target.
 */
#include "api/motion_checks.h"

#include "api/motion_module_block.h"
#include "api/product_codes.h"
#include "api/return_codes.h"

namespace orvx {
namespace {

bool initialised(const Library& library) {
  return library.adapters.chosenRecord().open != 0;
}

// Not initialised, device not present, cyclic operation not running; -1 when all pass.
int16_t deviceChecks(const Library& library, uint32_t device, bool operation) {
  if (!initialised(library)) return status(ReturnCode::NotInitialised);
  if (device >= library.adapters.chosenRecord().deviceCount) {
    return status(ReturnCode::DeviceNotPresent);
  }
  if (operation && !library.cycle.inOperation.load()) return status(ReturnCode::TaskNotRunning);
  return -1;
}

// A null module counts as not running, so the First test can run before checkModule knows the
// device is a motion module.
bool loadDefaultRunning(const MotionModuleState* module) {
  return module != nullptr && module->loadDefaultBusy.load();
}

// The axes a call addresses on a device with `count` axes; 0 when the axis number is refused.
uint8_t addressedAxes(uint16_t axis, uint16_t count, AxisRule rule) {
  const auto all = static_cast<uint8_t>((1u << count) - 1);
  switch (rule) {
    case AxisRule::Addressed:
      if (count == 1) return 1;
      return axis < count ? static_cast<uint8_t>(1u << axis) : all;
    case AxisRule::UpTo3:
      if (axis > 3) return 0;
      return count == 1 ? 1 : static_cast<uint8_t>(1u << axis);
    case AxisRule::Exact:
      return axis < count ? static_cast<uint8_t>(1u << axis) : 0;
  }
  // A rule value outside the three cases refuses the axis.
  return 0;
}

int16_t checkModule(Library& library, uint32_t device, uint16_t axis, const MotionCall& call,
                    MotionTarget& target) {
  // The module is looked up before the device index is checked, because the First load-default
  // test must come before every device check.
  MotionModuleState* module = library.motion.moduleOf(device);
  using LoadDefault = MotionCall::LoadDefault;
  if (call.loadDefault == LoadDefault::First && loadDefaultRunning(module)) {
    return status(ReturnCode::LoadDefaultInProgress);
  }
  if (int16_t failed = deviceChecks(library, device, true); failed >= 0) return failed;
  if (module == nullptr) return status(ReturnCode::WrongDeviceKind);
  if (call.loadDefault == LoadDefault::AfterDeviceChecks && loadDefaultRunning(module)) {
    return status(ReturnCode::LoadDefaultInProgress);
  }
  // A QM-7203 (kQm7203) has one axis and every other motion module has four. This count bounds
  // both the axis mask and the block loop below.
  const uint16_t count = library.devices.productCode[device] == product::kQm7203 ? 1 : 4;
  target.family = MotionFamily::MotionModule;
  target.module = module;
  target.axes = addressedAxes(axis, count, call.axisRule);
  if (target.axes == 0) return status(ReturnCode::AxisOutOfRange);
  // Each addressed axis needs a valid process-image block. If one lacks it, the whole call is
  // refused as the wrong kind, even when the other axes are fine.
  for (size_t a = 0; a < count; ++a) {
    const bool addressed = (target.axes >> a) & 1;
    const auto number = static_cast<uint16_t>(device);
    if (addressed && !moduleAxisBlock(library, number, a).valid()) {
      return status(ReturnCode::WrongDeviceKind);
    }
  }
  return status(ReturnCode::Ok);
}

int16_t checkStepper(Library& library, uint32_t device, uint16_t axis, const MotionCall& call,
                     MotionTarget& target) {
  if (int16_t failed = deviceChecks(library, device, true); failed >= 0) return failed;
  target.family = MotionFamily::StepperDrive;
  target.axisCount = stepperAxisCount(library.devices.productCode[device]);
  // Steppers never use the UpTo3 fallback. On a two-axis kRi7207, UpTo3 with axis 3 would yield
  // bit 0x08, outside the device. Under Exact it gives 0, and the call is refused with
  // AxisOutOfRange.
  const AxisRule rule = call.axisRule == AxisRule::UpTo3 ? AxisRule::Exact : call.axisRule;
  target.axes = addressedAxes(axis, target.axisCount, rule);
  return target.axes == 0 ? status(ReturnCode::AxisOutOfRange) : status(ReturnCode::Ok);
}

int16_t checkDrive(Library& library, uint32_t device, uint16_t axis, MotionTarget& target) {
  if (int16_t failed = deviceChecks(library, device, true); failed >= 0) return failed;
  const DriveAxes& drives = library.drives;
  if (drives.firstAxis[device] == kNoAxis) return status(ReturnCode::WrongDeviceKind);
  // Beyond the device's own axes lie another device's records, or none at all.
  if (axis >= drives.axisCount[device]) return status(ReturnCode::InvalidArgument);
  target.family = MotionFamily::Drive;
  // Converts to size_t before adding. Example: firstAxis 5 and axis 1 give global axis 6 in
  // library.motion.axes.
  target.driveAxis = size_t{drives.firstAxis[device]} + axis;
  return status(ReturnCode::Ok);
}

int16_t checkFamily(Library& library, uint32_t device, uint16_t axis, const MotionCall& call,
                    MotionTarget& target) {
  target.device = static_cast<uint16_t>(device);
  // Out-of-range device numbers get code 0 and are never used to index productCode. The module and
  // stepper tests then fail, and the deviceChecks calls further down report the device.
  const uint32_t code = device < kMaxDevices ? library.devices.productCode[device] : 0;
  // The order is motion module, then stepper drive, then CiA 402 drive. A device fitting an
  // earlier family never reaches a later one.
  if ((call.families & kModuleFamily) && product::isMotionModule(code)) {
    return checkModule(library, device, axis, call, target);
  }
  if ((call.families & kStepperFamily) && stepperAxisCount(code) != 0) {
    return checkStepper(library, device, axis, call, target);
  }
  if (call.families & kDriveFamily) return checkDrive(library, device, axis, target);
  // When no family fits, the call still reports not initialised or device not present before
  // WrongDeviceKind. Cyclic operation is not required on this path.
  if (int16_t failed = deviceChecks(library, device, false); failed >= 0) return failed;
  return status(ReturnCode::WrongDeviceKind);
}

}  // namespace

uint16_t stepperAxisCount(uint32_t productCode) {
  switch (productCode) {
    case product::kQm7205:
    case product::kQm7208:
      return 4;
    case product::kRi7207:
      return 2;
    default:
      return 0;
  }
}

int16_t checkMotionCall(Library& library, uint32_t device, uint16_t axis, const MotionCall& call,
                        MotionTarget& target) {
  // Example: with zeroFirst set, a zero velocity during a bus fault gives ZeroMotionArgument.
  // Without zeroFirst the same call gives BusFault.
  if (call.initialisedFirst && !initialised(library)) return status(ReturnCode::NotInitialised);
  const int16_t zero = status(ReturnCode::ZeroMotionArgument);
  if (call.zeroFirst && call.zeroArgument) return zero;
  if (call.busFault && library.cycle.busFault.load()) return status(ReturnCode::BusFault);
  if (!call.zeroFirst && call.zeroArgument) return zero;
  return checkFamily(library, device, axis, call, target);
}

}  // namespace orvx
