// The checks every motion function makes before it acts, in one order: not initialised (where a
// function tests it first), zero arguments and bus fault (in the order the function asks for),
// then by the device's family: a running load default, not initialised, device not present,
// cyclic operation not running, wrong kind, and the axis. The result says which family the
// device belongs to and which of its axes the call addresses.
//
// Threads: called with libraryLock held (withMotionTarget takes it).
#pragma once

#include <bit>
#include <cstdint>

#include "api/library.h"
#include "platform/critical_section.h"

namespace orvx {

// The families of slaves with axes.
enum class MotionFamily { MotionModule, StepperDrive, Drive };

enum FamilyBits : unsigned {
  kModuleFamily = 1u << 0,
  kStepperFamily = 1u << 1,
  kDriveFamily = 1u << 2,
};

// How a motion module or stepper drive call reads its axis number.
enum class AxisRule {
  Addressed,  // 0 to 3 that axis, 4 or more all (a QM-7203 always its one axis)
  UpTo3,      // above 3 gives 0xFF95 (a QM-7203 reads its one axis)
  Exact,      // not below the device's axis count gives 0xFF95
};

struct MotionCall {
  unsigned families = kModuleFamily | kDriveFamily;
  AxisRule axisRule = AxisRule::Addressed;
  bool initialisedFirst = false;  // 51 before anything else
  bool busFault = true;           // 61 while the bus fault flag is set
  bool zeroFirst = false;         // the zero-argument test comes before 61
  bool zeroArgument = false;      // the caller found an argument that must not be 0
  // Where a running load default (0xFF01) is tested on a motion module.
  enum class LoadDefault { First, AfterDeviceChecks, Never } loadDefault = LoadDefault::First;
};

struct MotionTarget {
  MotionFamily family = MotionFamily::Drive;
  uint16_t device = 0;
  MotionModuleState* module = nullptr;  // motion modules
  uint8_t axes = 0;                     // motion modules and stepper drives: bit a for axis a
  uint16_t axisCount = 0;               // stepper drives
  size_t driveAxis = 0;                 // CiA 402 drives: the global axis number

  DriveAxis& drive(Library& library) const { return library.motion.axes[driveAxis]; }
  // The lowest addressed axis (the one a reading reports).
  size_t firstAxis() const { return static_cast<size_t>(std::countr_zero(axes)); }
};

// Runs the checks; 0 with `target` filled, or the status the call returns.
int16_t checkMotionCall(Library& library, uint32_t device, uint16_t axis, const MotionCall& call,
                        MotionTarget& target);

// Holds libraryLock, runs the checks and, when they pass, returns `act(target)`.
template <class Act>
int16_t withMotionTarget(Library& library, uint32_t device, uint16_t axis, const MotionCall& call,
                         Act&& act) {
  CriticalSectionGuard guard(library.cycle.libraryLock);
  MotionTarget target;
  const int16_t failed = checkMotionCall(library, device, axis, call, target);
  return failed != 0 ? failed : act(target);
}

// The number of axes of one of the maker's stepper drives, 0 for any other product code.
uint16_t stepperAxisCount(uint32_t productCode);

}  // namespace orvx
