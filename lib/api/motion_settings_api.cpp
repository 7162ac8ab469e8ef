// The axis settings over SDO (micro-step and currents) and the motion modules' load default.
// The transfers run while libraryLock is held, as everything else a motion function does.
#include <bit>

#include "api/motion_api.h"
#include "api/motion_checks.h"
#include "api/motion_module_actions.h"
#include "api/product_codes.h"
#include "api/return_codes.h"
#include "api/sdo_access.h"
#include "master/ethercat_protocol.h"
#include "master/state.h"

namespace orvx {
namespace {

// Each axis's motor settings lie one 0x100 block further on: motorSettings(2) gives 0x8010 + 0x200
// = 0x8210.
constexpr uint16_t kMotorSettings = 0x8010;  // of axis 0; axis a at + 0x100 × a
constexpr uint16_t kModuleAxisStride = 0x100;
constexpr uint8_t kMicroStepSubIndex = 7;
constexpr uint8_t kCurrentSubIndices[4] = {1, 3, 8, 0x12};
constexpr uint16_t kHighestCurrent = 2000;
constexpr uint16_t kStepperMicroStep = 0x3006;  // subindex axis + 1
constexpr uint16_t kFullSteps = 200;
constexpr uint16_t kFinestMicroStep = 8;

uint16_t motorSettings(size_t axis) {
  return static_cast<uint16_t>(kMotorSettings + kModuleAxisStride * axis);
}

uint8_t stepperSubIndex(size_t axis) {
  return static_cast<uint8_t>(axis + 1);
}

// The calls in this file differ only in families, axis rule and, for the load-default state, the
// loadDefault field.
MotionCall settingCall(unsigned families, AxisRule rule) {
  MotionCall call;
  call.families = families;
  call.axisRule = rule;
  call.initialisedFirst = true;
  return call;
}

int16_t setModuleMicroStep(Library& library, const MotionTarget& target, uint16_t exponent) {
  // The module's answers are not reported: a refused value shows in the next read.
  forEachAxis(target.axes, [&](size_t axis) {
    writeSdo16(library, target.device, motorSettings(axis), kMicroStepSubIndex, exponent);
  });
  return status(ReturnCode::Ok);
}

int16_t setStepperMicroStep(Library& library, const MotionTarget& target, uint16_t exponent) {
  // The exponent becomes a count of micro-steps a revolution: exponent 3 gives 200 << 3 = 1600,
  // written to subindex axis + 1 of 0x3006.
  const auto steps = static_cast<uint16_t>(kFullSteps << exponent);
  int16_t result = status(ReturnCode::Ok);
  forEachAxis(target.axes, [&](size_t axis) {
    // Each write replaces result, so the status returned is the last axis's; an empty axis set
    // returns Ok.
    result = writeSdo16(library, target.device, kStepperMicroStep, stepperSubIndex(axis), steps);
  });
  return result;
}

int16_t getModuleMicroStep(Library& library, const MotionTarget& target, uint16_t& exponent) {
  // Only the first addressed axis is read, and the value is checked against 8 afterwards, so an
  // out-of-range exponent still reaches the caller's variable.
  const int16_t result = readSdo16(library, target.device, motorSettings(target.firstAxis()),
                                   kMicroStepSubIndex, exponent);
  if (result != 0) return result;
  return exponent > kFinestMicroStep ? status(ReturnCode::MicroStepOutOfRange) : result;
}

int16_t getStepperMicroStep(Library& library, const MotionTarget& target, uint16_t& exponent) {
  uint16_t steps = 0;
  const int16_t result = readSdo16(library, target.device, kStepperMicroStep,
                                   stepperSubIndex(target.firstAxis()), steps);
  // Fewer than 200 steps a revolution has no exponent; it reads as full steps.
  const unsigned multiple = steps / kFullSteps;
  // The exponent is the highest power of two in the multiple: 1600 steps give 8, bit_width 4,
  // exponent 3; 600 steps give 3, exponent 1. A failed read leaves steps at 0, so the exponent
  // reads 0 while the read's status is returned.
  exponent = multiple == 0 ? 0 : static_cast<uint16_t>(std::bit_width(multiple) - 1);
  return result;
}

// Only the kQm7206 product code is restricted: a load default is refused while any of the module's
// axes is in a state other than NotReady, Ready or Error. Every other module is allowed.
bool loadDefaultAllowed(const MotionTarget& target, uint32_t productCode) {
  if (productCode != product::kQm7206) return true;
  for (const AxisState state : target.module->axisState) {
    if (state != AxisState::NotReady && state != AxisState::Ready && state != AxisState::Error) {
      return false;
    }
  }
  return true;
}

}  // namespace

int16_t mcSetAxisMicroStep(Library& library, uint32_t device, uint16_t axis, uint16_t exponent) {
  const MotionCall call = settingCall(kModuleFamily | kStepperFamily, AxisRule::Addressed);
  return withMotionTarget(library, device, axis, call, [&](const MotionTarget& target) {
    // Beyond 8 the step count no longer fits the drives' 16-bit object.
    if (exponent > kFinestMicroStep) return status(ReturnCode::InvalidArgument);
    return target.family == MotionFamily::MotionModule
               ? setModuleMicroStep(library, target, exponent)
               : setStepperMicroStep(library, target, exponent);
  });
}

int16_t mcGetAxisMicroStep(Library& library, uint32_t device, uint16_t axis, uint16_t* exponent) {
  // The output is checked before the target, so a null pointer reports InvalidArgument even for a
  // device that does not exist.
  if (exponent == nullptr) return status(ReturnCode::InvalidArgument);
  const MotionCall call = settingCall(kModuleFamily | kStepperFamily, AxisRule::UpTo3);
  return withMotionTarget(library, device, axis, call, [&](const MotionTarget& target) {
    return target.family == MotionFamily::MotionModule
               ? getModuleMicroStep(library, target, *exponent)
               : getStepperMicroStep(library, target, *exponent);
  });
}

int16_t mcSetAxisCurrent(Library& library, uint32_t device, uint16_t axis, uint16_t current1,
                         uint16_t current2, uint16_t current3, uint16_t current4) {
  const uint16_t currents[4] = {current1, current2, current3, current4};
  MotionTarget target;
  {
    // The checks run under the lock, which is released before the writes so that it can be taken
    // again per axis.
    CriticalSectionGuard guard(library.cycle.libraryLock);
    const MotionCall call = settingCall(kModuleFamily, AxisRule::Addressed);
    if (int16_t failed = checkMotionCall(library, device, axis, call, target); failed != 0) {
      return failed;
    }
  }
  // The currents are checked only after the target checks, so a bad device or axis is reported
  // first; nothing is written if any value exceeds 2000.
  for (const uint16_t current : currents) {
    if (current > kHighestCurrent) return status(ReturnCode::InvalidArgument);
  }
  // One axis's four values go together; the tick may run between two axes.
  forEachAxis(target.axes, [&](size_t a) {
    CriticalSectionGuard guard(library.cycle.libraryLock);
    for (size_t n = 0; n < 4; ++n) {
      // The write statuses are not looked at: the call returns Ok once the checks pass.
      writeSdo16(library, target.device, motorSettings(a), kCurrentSubIndices[n], currents[n]);
    }
  });
  return status(ReturnCode::Ok);
}

int16_t mcGetAxisCurrent(Library& library, uint32_t device, uint16_t axis, uint16_t* current1,
                         uint16_t* current2, uint16_t* current3, uint16_t* current4) {
  uint16_t* outputs[4] = {current1, current2, current3, current4};
  // All four outputs must be given before anything is checked or read.
  for (uint16_t* out : outputs) {
    if (out == nullptr) return status(ReturnCode::InvalidArgument);
  }
  const MotionCall call = settingCall(kModuleFamily, AxisRule::UpTo3);
  return withMotionTarget(library, device, axis, call, [&](const MotionTarget& target) {
    for (size_t n = 0; n < 4; ++n) {
      // Reads the first addressed axis only; the read statuses are not looked at, so Ok is
      // returned whenever the target checks pass.
      readSdo16(library, target.device, motorSettings(target.firstAxis()), kCurrentSubIndices[n],
                *outputs[n]);
    }
    return status(ReturnCode::Ok);
  });
}

int16_t mcSetLoadDefault(Library& library, uint32_t device, uint8_t value) {
  const MotionCall call = settingCall(kModuleFamily, AxisRule::Addressed);
  return withMotionTarget(library, device, kModuleAxes, call, [&](const MotionTarget& target) {
    if (!loadDefaultAllowed(target, library.devices.productCode[target.device])) {
      return status(ReturnCode::AxisBusy);
    }
    MotionModuleState& module = *target.module;
    // The fields are filled in before loadDefaultBusy is set, so whatever acts on the busy flag
    // finds value, status and step 0 already in place.
    module.loadDefaultValue = value;
    module.loadDefaultStatus = static_cast<uint16_t>(status(ReturnCode::LoadDefaultInProgress));
    module.loadDefaultStep = 0;
    module.loadDefaultOpRequested.store(false);
    module.loadDefaultBusy.store(true);
    // Slave numbers are one above device numbers; the module is asked into PRE-OP and the call
    // returns without waiting for it.
    writeState(library.master.context, static_cast<uint16_t>(target.device + 1), ecat::al::kPreOp);
    library.motion.loadDefaultActive.fetch_add(1);
    return status(ReturnCode::Ok);
  });
}

int16_t mcGetLoadDefaultState(Library& library, uint32_t device) {
  MotionCall call = settingCall(kModuleFamily, AxisRule::Addressed);
  // Returns loadDefaultStatus as stored, which mcSetLoadDefault sets to LoadDefaultInProgress's
  // code; axis 0 is passed because only the device matters.
  call.loadDefault = MotionCall::LoadDefault::Never;
  return withMotionTarget(library, device, 0, call, [](const MotionTarget& target) {
    return static_cast<int16_t>(target.module->loadDefaultStatus);
  });
}

}  // namespace orvx
