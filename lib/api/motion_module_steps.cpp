#include "api/motion_module_steps.h"

#include <algorithm>

#include "api/motion_module_actions.h"

namespace orvx {
namespace {

constexpr uint16_t kHandshakeBusyCycles = 7;  // cycles after busy was seen
constexpr uint16_t kHandshakeIdleCycles = 3;  // counted idle cycles before the fourth ends it
constexpr uint16_t kPositionLoadCycles = 5;   // counted cycles before the seventh ends it

// Bits of the per-axis DI image.
constexpr uint8_t kImageNegativeLimit = 0x01;
constexpr uint8_t kImagePositiveLimit = 0x02;
constexpr uint8_t kImageAlarm = 0x08;
constexpr uint8_t kImageHome = 0x10;
constexpr uint8_t kImageServoReady = 0x20;

void clearBit(uint8_t& mask, uint8_t bit) {
  mask = static_cast<uint8_t>(mask & ~bit);
}

bool has(uint8_t mask, uint8_t bit) {
  return (mask & bit) != 0;
}

// A bus fault has just begun: the axis stops and forgets what it was asked to do.
void reactToFaultEdge(ModuleAxis& a) {
  a.block.setBits(module_out::kMotionControl, kStopBit);
  a.state() = AxisState::Error;
  AxisRequests& r = a.module.requests;
  for (uint8_t* mask :
       {&r.startPending, &r.stop, &r.quickStop, &r.encoderLoad, &r.positionLoad, &r.homing}) {
    clearBit(*mask, a.bit());
  }
  a.homing().step = 0;
  a.block.clearBits(module_out::kCounterControl, kLoadPosition);
}

uint8_t diImageOf(uint16_t raw) {
  return static_cast<uint8_t>((has(raw >> 8, kRawNegativeLimit >> 8) ? kImageNegativeLimit : 0) |
                              (has(raw >> 8, kRawPositiveLimit >> 8) ? kImagePositiveLimit : 0) |
                              (has(raw, kRawAlarm) ? kImageAlarm : 0) |
                              (has(raw, kRawHome) ? kImageHome : 0) |
                              (has(raw >> 8, kRawServoReady >> 8) ? kImageServoReady : 0));
}

void updateState(ModuleAxis& a) {
  AxisState& state = a.state();
  if (state == AxisState::Error) return;
  const uint16_t raw = a.block.rawDi();
  a.sequence().diImage = diImageOf(raw);
  if (raw & kRawAlarm) {
    if (state == AxisState::Homing || state == AxisState::MovingPosition ||
        state == AxisState::MovingVelocity) {
      state = AxisState::Error;
    } else {
      state = AxisState::NotReady;
    }
  } else if (!(raw & kRawServoReady)) {
    state = AxisState::NotReady;
  } else if (!(raw & kRawBusy) && !has(a.module.requests.startPending, a.bit()) &&
             state != AxisState::Homing) {
    // An axis at rest lets go of start and stop first: a stop bit a quick stop left set would
    // refuse the next move, and a start bit left set would give it no edge to start on. It is
    // Ready once the module has seen them go.
    const uint8_t held = kStartBit | kStopBit;
    if (a.block.outBits(module_out::kMotionControl, held)) {
      a.block.clearBits(module_out::kMotionControl, held);
    } else {
      state = AxisState::Ready;
    }
  }
}

void finishPendingRequests(ModuleAxis& a) {
  AxisRequests& r = a.module.requests;
  if (has(r.alarmReset, a.bit()) && !has(a.sequence().diImage, kImageAlarm)) {
    a.block.clearBits(module_out::kServoControl, kAlarmReset);
    clearBit(r.alarmReset, a.bit());
  }
  if (has(r.encoderLoad, a.bit()) &&
      has(a.block.inByte(module_in::kCounterStatus), kEncoderLoadAck)) {
    a.block.clearBits(module_out::kCounterControl, kLoadEncoder);
    clearBit(r.encoderLoad, a.bit());
  }
  if (has(r.positionLoad, a.bit())) {
    uint16_t& cycles = a.sequence().positionLoadCycles;
    if (cycles++ > kPositionLoadCycles) {
      a.block.clearBits(module_out::kCounterControl, kLoadPosition);
      clearBit(r.positionLoad, a.bit());
      cycles = 0;
    }
  }
}

// The start bit stays until the module has reported busy, 7 cycles have passed and busy has
// then been clear for 4 cycles in a row.
void runStartHandshake(ModuleAxis& a) {
  ModuleAxisSequence& s = a.sequence();
  if (!has(a.module.requests.startPending, a.bit())) {
    s.handshake = 0;
    return;
  }
  switch (s.handshake) {
    case 0:
      if (a.block.busy()) s.handshake = 1;
      s.handshakeCycles = 0;
      return;
    case 1:
      if (++s.handshakeCycles >= kHandshakeBusyCycles) {
        s.handshake = 2;
        s.handshakeCycles = 0;
      }
      return;
    case 2:
      if (a.block.busy()) {
        s.handshakeCycles = 0;
      } else if (s.handshakeCycles++ >= kHandshakeIdleCycles) {
        s.handshake = 3;
      }
      return;
    default:
      s.handshake = 0;
      a.block.clearBits(module_out::kMotionControl, kStartBit | kStopBit);
      clearBit(a.module.requests.startPending, a.bit());
      return;
  }
}

void followStops(ModuleAxis& a) {
  AxisRequests& r = a.module.requests;
  if (has(r.stop, a.bit())) {
    clearBit(r.stop, a.bit());
    if (has(r.homing, a.bit())) abandonModuleHoming(a);
  }
  if (has(r.quickStop, a.bit())) {
    clearBit(r.quickStop, a.bit());
    if (has(r.homing, a.bit())) {
      abandonModuleHoming(a);
      resetModuleAxisError(a.library, a.device, a.module, a.axis);
    }
  }
}

}  // namespace

uint16_t ModuleAxis::cycleMs() const {
  return std::max<uint16_t>(library.cycle.periodMs.load(), 1);
}

void stepModuleAxis(ModuleAxis& a) {
  const CycleState& cycle = a.library.cycle;
  if (cycle.faultEdge.load()) reactToFaultEdge(a);
  if (cycle.busFault.load()) return;
  updateState(a);
  finishPendingRequests(a);
  runStartHandshake(a);
  followStops(a);
  if (has(a.module.requests.homing, a.bit())) stepModuleHoming(a);
}

}  // namespace orvx
