// Software homing of a motion module axis, one step per cycle: the module's limit-stop and
// home-stop settings are switched off, the axis is driven onto its limit switch (mode 17 the
// negative, mode 18 the positive), backs off it at creep speed, and the counters are loaded so
// that the switch edge the module latched lies at the home offset. Running onto the opposite
// limit, or losing the limit where it must stay active (or finding it again where it must not),
// aborts the run with the axis in Error.
#include <algorithm>

#include "api/motion_module_steps.h"
#include "api/sdo_access.h"

namespace orvx {
namespace {

constexpr uint16_t kHomingSettings = 0x8012;  // of axis 0; axis a at + 0x100 × a
constexpr uint16_t kModuleAxisStride = 0x100;
constexpr uint8_t kLimitStop = 0x32;
constexpr uint8_t kHomeStop = 0x36;
constexpr uint8_t kLimitStopOff = 0x01;
constexpr uint8_t kHomeStopOff = 0x02;
constexpr uint16_t kSettleCycles = 3;
constexpr uint16_t kStartCycles = 4;
constexpr uint16_t kHomingMode17 = 17;
constexpr uint16_t kRampUnit = 128;
constexpr uint8_t kLatchNegativeLimit = 0x04;
constexpr uint8_t kLatchPositiveLimit = 0x08;
constexpr uint8_t kLatchBits = 0x0F;

// Steps with a name of their own.
enum Step : uint8_t {
  kSearchStart = 9,
  kSearchWait = 11,
  kSearchFromRest = 20,
  kAccelerate = 21,
  kRun = 22,
  kBrakeOnLimit = 23,
  kBackOff = 24,
  kLeaveLimit = 25,
  kBrakeOffLimit = 26,
  kLoadWait = 30,
  kAbort = 50,
  kAbortEnd = 53,
};

uint16_t settingsObject(const ModuleAxis& a) {
  return static_cast<uint16_t>(kHomingSettings + kModuleAxisStride * a.axis);
}

bool limitOn(ModuleAxis& a, bool opposite) {
  const bool negative = (a.homing().mode == kHomingMode17) != opposite;
  const uint8_t bit = negative ? kStatusBNegativeLimit : kStatusBPositiveLimit;
  return (a.block.inByte(module_in::kStatusB) & bit) != 0;
}

bool limitActive(ModuleAxis& a) {
  return limitOn(a, false);
}

// Counts the cycles of a wait; true (and the count back at 0) once `cycles` have passed.
bool waited(ModuleAxis& a, uint16_t cycles) {
  uint16_t& count = a.sequence().homingCycles;
  if (++count < cycles) return false;
  count = 0;
  return true;
}

void writeSetting(ModuleAxis& a, uint8_t subIndex, uint8_t value) {
  writeSdo8(a.library, a.device, settingsObject(a), subIndex, value);
}

// Steps 1 to 8: each setting that is on is read, switched off and given time to take.
void stepSettingsOff(ModuleAxis& a, uint8_t& step) {
  HomingRecord& h = a.homing();
  ModuleAxisSequence& s = a.sequence();
  const bool limit = step < 5;
  const uint8_t subIndex = limit ? kLimitStop : kHomeStop;
  uint8_t& saved = limit ? h.savedLimitStop : h.savedHomeStop;
  switch (limit ? step : step - 4) {
    case 1:
      // A setting that could not be read is left alone, and so never put back either.
      if (readSdo8(a.library, a.device, settingsObject(a), subIndex, saved) != 0) saved = 0;
      if (saved != 0) s.settingsOff |= limit ? kLimitStopOff : kHomeStopOff;
      step = saved != 0 ? step + 1 : (limit ? 5 : kSearchStart);
      return;
    case 2:
    case 4:
      if (waited(a, kSettleCycles)) ++step;
      return;
    default:
      writeSetting(a, subIndex, 0);
      ++step;
      return;
  }
}

// The per-cycle increment of a ramp field (value / 128) over one cycle, with the thousandths
// carried so that short cycles lose nothing.
uint32_t rampStep(ModuleAxis& a, uint16_t field) {
  ModuleAxisSequence& s = a.sequence();
  const uint64_t scaled = uint64_t{field} * kRampUnit * a.cycleMs() + s.speedCarry;
  s.speedCarry = static_cast<uint32_t>(scaled % 1000);
  return static_cast<uint32_t>(scaled / 1000);
}

// True once the speed has reached `top`.
bool speedUp(ModuleAxis& a, uint32_t top) {
  uint32_t& speed = a.sequence().homingSpeed;
  speed = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{speed} + rampStep(a, a.homing().accelerationField), top));
  return speed >= top;
}

// True once the speed is 0.
bool slowDown(ModuleAxis& a) {
  uint32_t& speed = a.sequence().homingSpeed;
  const uint32_t step = rampStep(a, a.homing().decelerationField);
  speed = speed > step ? speed - step : 0;
  if (speed == 0) a.sequence().speedCarry = 0;
  return speed == 0;
}

void resetSpeed(ModuleAxis& a) {
  a.sequence().homingSpeed = 0;
  a.sequence().speedCarry = 0;
}

// The axis as a velocity move at the present speed, towards the limit or away from it.
void driveAxis(ModuleAxis& a, bool towardsLimit) {
  const uint32_t speed = a.sequence().homingSpeed;
  // Mode 17 searches downwards (direction +1), mode 18 upwards.
  const bool upwards = speed != 0 && (towardsLimit == (a.homing().direction < 0));
  a.block.putI32(module_out::kTargetPosition, farTarget(a.block.position(), upwards));
  a.block.putI32(module_out::kVelocity, static_cast<int32_t>(std::min<uint32_t>(speed, INT32_MAX)));
}

void latch(ModuleAxis& a) {
  a.sequence().latchedPosition = a.block.inI32(module_in::kLatchedPosition);
}

void startSearch(ModuleAxis& a) {
  HomingRecord& h = a.homing();
  a.block.clearBits(module_out::kMotionControl, kStartBit | kStopBit);
  a.block.putI32(module_out::kVelocity,
                 static_cast<int32_t>(std::min<uint32_t>(h.searchSpeed, INT32_MAX)));
  a.block.putU16(module_out::kAcceleration, h.accelerationField);
  a.block.putU16(module_out::kDeceleration, h.decelerationField);
  a.block.putI32(module_out::kTargetPosition, farTarget(a.block.position(), h.direction < 0));
  a.block.putU16(module_out::kMoveCommand, kChangeFlag | kMoveAbsolute);
}

// Steps 24 to 26: off the limit at creep speed; the position the module latched at the switch
// edge is kept.
void stepBackOff(ModuleAxis& a, uint8_t& step, bool limit) {
  switch (step) {
    case kBackOff:
      if (!limit) {
        latch(a);
        step = kBrakeOffLimit;
      } else if (speedUp(a, a.homing().creepSpeed)) {
        step = kLeaveLimit;
      }
      break;
    case kLeaveLimit:
      if (!limit) {
        latch(a);
        step = kBrakeOffLimit;
      }
      break;
    default:
      if (slowDown(a)) {
        driveAxis(a, false);
        a.block.setBits(module_out::kMotionControl, kStopBit);
        a.block.clearBits(module_out::kMotionControl, kStartBit);
        step = kLoadWait;
        return;
      }
      break;
  }
  driveAxis(a, false);
}

// Steps 9 to 26: onto the limit and off it again, the speed ramped by the library.
void stepSearch(ModuleAxis& a, uint8_t& step) {
  const bool limit = limitActive(a);
  switch (step) {
    case kSearchStart:
      if (a.block.busy()) return;
      startSearch(a);
      step = 10;
      return;
    case 10:
      a.block.setBits(module_out::kMotionControl, kStartBit);
      if (limit) resetSpeed(a);
      step = limit ? kBackOff : kSearchWait;
      return;
    case kSearchWait:
      if (waited(a, kStartCycles)) step = kSearchFromRest;
      return;
    case kSearchFromRest:
      resetSpeed(a);
      step = limit ? kBackOff : kAccelerate;
      return;
    case kAccelerate:
      if (limit) {
        step = kBrakeOnLimit;
      } else if (speedUp(a, a.homing().searchSpeed)) {
        step = kRun;
      }
      break;
    case kRun:
      if (limit) step = kBrakeOnLimit;
      break;
    case kBrakeOnLimit:
      if (slowDown(a)) step = kBackOff;
      break;
    default:
      stepBackOff(a, step, limit);
      return;
  }
  driveAxis(a, true);
}

// What ends a run, well (Ready) or not (Error): start, stop and the counter loads released,
// every request of the axis gone.
void finishHoming(ModuleAxis& a, AxisState state) {
  a.block.clearBits(module_out::kMotionControl, kStartBit | kStopBit);
  a.block.clearBits(module_out::kCounterControl, kLoadEncoder | kLoadPosition);
  a.homing().step = 0;
  AxisRequests& r = a.module.requests;
  for (uint8_t* mask :
       {&r.stop, &r.quickStop, &r.startPending, &r.encoderLoad, &r.positionLoad, &r.homing}) {
    *mask = static_cast<uint8_t>(*mask & ~a.bit());
  }
  a.state() = state;
}

// The counters loaded so that the latched switch edge lies at the home offset.
void putHomePosition(ModuleAxis& a) {
  const HomingRecord& h = a.homing();
  const int64_t position =
      int64_t{h.homeOffset} + a.block.position() - a.sequence().latchedPosition;
  const auto counted = static_cast<int32_t>(static_cast<uint32_t>(position));
  a.block.putI32(module_out::kPositionValue, counted);
  a.block.putI32(module_out::kEncoderValue, h.loadEncoder ? scaledOffset(counted, h.ratio) : 0);
}

bool encoderAcknowledged(const ModuleAxis& a) {
  return (a.block.inByte(module_in::kCounterStatus) & kEncoderLoadAck) != 0;
}

// Steps 30 to 40: the axis at rest, both counters loaded, the settings put back.
void stepLoad(ModuleAxis& a, uint8_t& step) {
  HomingRecord& h = a.homing();
  switch (step) {
    case kLoadWait:
      if (a.block.busy()) return;
      a.block.clearBits(module_out::kCounterControl, kLoadEncoder | kLoadPosition);
      step = 31;
      return;
    case 31:
      if (!encoderAcknowledged(a)) step = 32;
      return;
    case 32:
      putHomePosition(a);
      step = 33;
      return;
    case 33:
      a.block.setBits(module_out::kCounterControl, kLoadEncoder | kLoadPosition);
      step = 34;
      return;
    case 34:
      if (encoderAcknowledged(a)) step = h.savedLimitStop != 0 ? 35 : 37;
      return;
    case 35:
      writeSetting(a, kLimitStop, h.savedLimitStop);
      step = 36;
      return;
    case 36:
      if (waited(a, kSettleCycles)) step = 37;
      return;
    case 37:
      if (h.savedHomeStop != 0) writeSetting(a, kHomeStop, h.savedHomeStop);
      step = 40;
      return;
    default:
      if (!a.block.busy()) finishHoming(a, AxisState::Ready);
      return;
  }
}

// A setting this run switched off goes back as it was.
void restoreSetting(ModuleAxis& a, bool limit) {
  const uint8_t off = limit ? kLimitStopOff : kHomeStopOff;
  if (!(a.sequence().settingsOff & off)) return;
  const HomingRecord& h = a.homing();
  writeSetting(a, limit ? kLimitStop : kHomeStop, limit ? h.savedLimitStop : h.savedHomeStop);
}

// Steps 50 to 53: the settings put back, then the axis in Error once it stands.
void stepAbort(ModuleAxis& a, uint8_t& step) {
  switch (step) {
    case kAbort:
      restoreSetting(a, true);
      step = 51;
      return;
    case 51:
      if (waited(a, kSettleCycles)) step = 52;
      return;
    case 52:
      restoreSetting(a, false);
      step = kAbortEnd;
      return;
    default:
      if (!a.block.busy()) finishHoming(a, AxisState::Error);
      return;
  }
}

bool abortDue(ModuleAxis& a, uint8_t step) {
  if (step >= kAbort && step <= kAbortEnd) return false;
  const bool limit = limitActive(a);
  return limitOn(a, true) || (step == kBrakeOnLimit && !limit) || (step == kBrakeOffLimit && limit);
}

// Step 0: the module latches the counter at the searched limit's edges.
void prepare(ModuleAxis& a) {
  HomingRecord& h = a.homing();
  const bool negative = h.mode == kHomingMode17;
  a.block.clearBits(module_out::kHomingControl, kLatchBits);
  a.block.setBits(module_out::kHomingControl, negative ? kLatchNegativeLimit : kLatchPositiveLimit);
  h.direction = negative ? 1 : -1;
  a.sequence().settingsOff = 0;
  a.sequence().homingCycles = 0;
  resetSpeed(a);
  h.step = 1;
}

}  // namespace

void stepModuleHoming(ModuleAxis& a) {
  uint8_t& step = a.homing().step;
  if (abortDue(a, step)) {
    a.block.setBits(module_out::kMotionControl, kStopBit);
    step = kAbort;
    return;
  }
  if (step == 0) {
    prepare(a);
  } else if (step < kSearchStart) {
    stepSettingsOff(a, step);
  } else if (step <= kBrakeOffLimit) {
    stepSearch(a, step);
  } else if (step < kAbort) {
    stepLoad(a, step);
  } else {
    stepAbort(a, step);
  }
}

void abandonModuleHoming(ModuleAxis& a) {
  a.module.requests.homing = static_cast<uint8_t>(a.module.requests.homing & ~a.bit());
  a.homing().step = 0;
  // The search may have switched the module's limit stop off; the axis must not be left
  // without it.
  restoreSetting(a, true);
  restoreSetting(a, false);
  a.sequence().settingsOff = 0;
}

}  // namespace orvx
