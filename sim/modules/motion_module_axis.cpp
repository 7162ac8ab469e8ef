/*
 * Runs one axis of the motion module. take() turns each output image into servo, counter-load,
 * latch and move commands by comparing it with the image before it. run() steps the AxisMotion
 * while watching switch edges and limits, and inputs() packs the state into the input block. Both
 * counters are the rounded travel plus an offset that loads and powerOn() set, so a load never
 * moves the axis. busy_ covers a move from start() to finishMove(), and braking_ marks one already
 * ramping down.
 */
#include "sim/modules/motion_module_axis.h"

#include <cmath>
#include <cstdlib>

#include "sim/modules/bit_edges.h"

namespace orvx::sim {
namespace {

constexpr uint8_t kLoadEncoder = 0x02;
constexpr uint8_t kLoadPosition = 0x04;
constexpr uint8_t kServoOn = 0x01;
constexpr uint8_t kAlarmReset = 0x02;
constexpr uint8_t kStart = 0x01;
constexpr uint8_t kStop = 0x02;
// The move kind is the move command without this flag, so 0x1001 is an absolute move taken live.
constexpr uint16_t kChangeFlag = 0x1000;
constexpr uint16_t kAbsolute = 1;
constexpr uint16_t kRelative = 2;
constexpr double kRampUnit = 128.0;

constexpr uint8_t kLatchHomeOn = 0x01;
constexpr uint8_t kLatchHomeOff = 0x02;
constexpr uint8_t kLatchNegative = 0x04;
constexpr uint8_t kLatchPositive = 0x08;

// Keeps the low 32 bits as two's complement, so a counter of 0x80000000 reads as -2147483648.
int32_t wrap32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// A ramp field of 0 still moves, at the slowest ramp the field can say.
double rampOf(uint16_t field) {
  // Field 10 gives 1280 counts/s² and field 0 gives 128.
  return (field == 0 ? 1.0 : field) * kRampUnit;
}

uint8_t latchBit(const SwitchEdge& edge) {
  switch (edge.kind) {
    case SwitchKind::kHome:
      return edge.on ? kLatchHomeOn : kLatchHomeOff;
    case SwitchKind::kNegativeLimit:
      return kLatchNegative;
    case SwitchKind::kPositiveLimit:
      return kLatchPositive;
  }
  // Any other kind yields 0, which matches no homing control bit, so such an edge never latches.
  return 0;
}

}  // namespace

// For a fresh axis, previous is this image itself, so every bit counts as a level and not as an
// edge. The servo is taken first, so a start in the same image already sees the servo switched off
// or the alarm cleared.
void MotionModuleAxis::take(const MotionModuleOut& out, const MotionModuleSettings& settings) {
  const MotionModuleOut previous = fresh_ ? out : last_;
  fresh_ = false;
  last_ = out;
  takeServo(out);
  takeCounters(previous, out);
  if (out.homingControl != previous.homingControl) latched_ = false;
  takeMotion(previous, out, settings);
}

void MotionModuleAxis::release() {
  take(MotionModuleOut{}, MotionModuleSettings{});
  // Set after take(), which clears it, so the next real image sets levels only.
  fresh_ = true;
}

// Only the machine side is carried over. The offsets are the negated rounded travel, so both
// counters read 0: at travel 250.6 with ratio 4 they are -251 and -1002.
void MotionModuleAxis::powerOn() {
  MotionModuleAxis fresh;
  fresh.motion_ = motion_;
  fresh.motion_.halt();
  fresh.switches_ = switches_;
  fresh.encoderRatio_ = encoderRatio_;
  fresh.emergency_ = emergency_;
  fresh.positionOffset_ = -std::llround(motion_.position());
  fresh.encoderOffset_ = -std::llround(motion_.position() * encoderRatio_);
  *this = fresh;
}

void MotionModuleAxis::takeServo(const MotionModuleOut& out) {
  servoOn_ = (out.servoControl & kServoOn) != 0;
  // Alarm reset acts while its bit is set, not on an edge.
  if (out.servoControl & kAlarmReset) alarm_ = false;
  if (!servoReady()) stopDead();
}

void MotionModuleAxis::takeCounters(const MotionModuleOut& previous, const MotionModuleOut& out) {
  const uint8_t before = previous.counterControl;
  const uint8_t now = out.counterControl;
  // The offset is set so the encoder shows the value at once: travel 100.4, ratio 2 and value 50
  // give an offset of 50 - 201 = -151.
  if (risingBit(before, now, kLoadEncoder)) {
    encoderOffset_ = out.encoderValue - std::llround(motion_.position() * encoderRatio_);
    encoderLoaded_ = true;
  }
  if (fallingBit(before, now, kLoadEncoder)) encoderLoaded_ = false;
  if (risingBit(before, now, kLoadPosition)) {
    // During a move the load only waits. finishMove() then loads the position value of the latest
    // image.
    positionLoadWaiting_ = busy_;
    if (!busy_) loadPosition(out.positionValue);
  }
  if (fallingBit(before, now, kLoadPosition)) positionLoaded_ = positionLoadWaiting_ = false;
}

void MotionModuleAxis::loadPosition(int32_t value) {
  positionOffset_ = value - std::llround(motion_.position());
  positionLoaded_ = true;
  positionLoadWaiting_ = false;
}

void MotionModuleAxis::takeMotion(const MotionModuleOut& previous, const MotionModuleOut& out,
                                  const MotionModuleSettings& settings) {
  const uint8_t before = previous.motionControl;
  const uint8_t now = out.motionControl;
  // Stop is a level, so every image with it set stops dead and skips the rest, which refuses any
  // start. Otherwise at most one of start, brake or live change acts per image.
  if (now & kStop) {
    stopDead();
    return;
  }
  if (risingBit(before, now, kStart)) {
    start(out, settings);
    return;
  }
  if (busy_ && fallingBit(before, now, kStart)) {
    brake();
    return;
  }
  if (busy_ && !braking_ && (out.moveCommand & kChangeFlag)) command(out);
}

void MotionModuleAxis::start(const MotionModuleOut& out, const MotionModuleSettings& settings) {
  const uint16_t kind = out.moveCommand & ~kChangeFlag;
  // A refused start changes nothing at all.
  if (!servoReady() || emergency_ || out.velocity == 0) return;
  if (kind != kAbsolute && kind != kRelative) return;
  relativeBase_ = std::round(motion_.position());
  command(out);
  const double direction = motion_.target() - motion_.position();
  // A target equal to the travel counts as neither direction.
  const bool intoLimit = (direction < 0 && switches_.negativeActive(motion_.position())) ||
                         (direction > 0 && switches_.positiveActive(motion_.position()));
  inPosition_ = false;
  limitStopped_ = settings.limitStop && intoLimit;
  // Halts without becoming busy.
  if (limitStopped_) {
    motion_.halt();
    return;
  }
  busy_ = true;
  braking_ = false;
}

// The move as the block describes it now; a relative distance counts from where the move
// started, however often it is taken again.
void MotionModuleAxis::command(const MotionModuleOut& out) {
  const bool relative = (out.moveCommand & ~kChangeFlag) == kRelative;
  // Absolute targets are counter values: offset 1000 and target 1500 give travel 500. A relative
  // distance is added to relativeBase_, so each live change measures from the start again.
  const double target = relative ? relativeBase_ + out.targetPosition
                                 : static_cast<double>(out.targetPosition - positionOffset_);
  const double speed = std::fabs(static_cast<double>(out.velocity));
  motion_.moveTo(target, speed, rampOf(out.acceleration), rampOf(out.deceleration));
}

void MotionModuleAxis::brake() {
  braking_ = true;
  // Uses the ramps of the latest image. The move stays busy until stepOnce() finds it settled.
  motion_.runAt(0, rampOf(last_.acceleration), rampOf(last_.deceleration));
}

void MotionModuleAxis::stopDead() {
  motion_.halt();
  if (busy_) finishMove();
}

void MotionModuleAxis::setAlarm(bool on) {
  alarm_ = on;
  if (on) stopDead();
}

void MotionModuleAxis::setEmergencyStop(bool on) {
  emergency_ = on;
  // Switching the alarm or the emergency stop off restarts nothing; a new start edge is needed.
  if (on) stopDead();
}

void MotionModuleAxis::run(uint64_t ns, const MotionModuleSettings& settings) {
  // A busy axis is stepped even at rest, so that a settled move can finish.
  if (!busy_ && motion_.resting()) return;
  forEachStep(ns, [&](double seconds) { stepOnce(seconds, settings); });
}

void MotionModuleAxis::stepOnce(double seconds, const MotionModuleSettings& settings) {
  const double from = motion_.position();
  motion_.step(seconds);
  // Edges are handled before the limit check, so the step's latch or home stop happens even if the
  // limit then stops dead, which also clears busy_.
  passSwitches(from, motion_.position(), settings);
  const double v = motion_.velocity();
  const double at = motion_.position();
  const bool intoLimit =
      (v < 0 && switches_.negativeActive(at)) || (v > 0 && switches_.positiveActive(at));
  if (settings.limitStop && intoLimit) {
    limitStopped_ = true;
    stopDead();
  }
  if (busy_ && motion_.settled()) finishMove();
}

void MotionModuleAxis::passSwitches(double from, double to, const MotionModuleSettings& settings) {
  const AxisSwitches::Edges edges = switches_.edgesBetween(from, to);
  for (size_t i = 0; i < edges.count; ++i) {
    const SwitchEdge& edge = edges.edge[i];
    // Homing control comes from the latest image. Each matching edge overwrites the latch, so the
    // last edge crossed in the step wins.
    if (last_.homingControl & latchBit(edge)) {
      latchedPosition_ = std::llround(edge.at) + positionOffset_;
      latched_ = true;
    }
    const bool homeOn = edge.kind == SwitchKind::kHome && edge.on;
    // braking_ keeps this to one brake per move.
    if (homeOn && settings.homeStop && busy_ && !braking_) brake();
  }
}

void MotionModuleAxis::finishMove() {
  // Computed before halt().
  inPosition_ = motion_.drive() == AxisDrive::kPosition && motion_.settled();
  busy_ = false;
  braking_ = false;
  motion_.halt();
  if (positionLoadWaiting_) loadPosition(last_.positionValue);
}

int64_t MotionModuleAxis::positionCounter() const {
  return std::llround(motion_.position()) + positionOffset_;
}

MotionModuleIn MotionModuleAxis::inputs() const {
  MotionModuleIn in;
  const double at = motion_.position();
  in.counterStatus =
      static_cast<uint8_t>((positionLoaded_ ? 0x02 : 0) | (encoderLoaded_ ? 0x04 : 0));
  in.encoder = wrap32(std::llround(at * encoderRatio_) + encoderOffset_);
  in.statusA = static_cast<uint8_t>((servoOn_ ? 0x01 : 0) | (servoReady() ? 0x02 : 0) |
                                    (emergency_ ? 0x20 : 0));
  in.statusB = static_cast<uint8_t>((switches_.negativeActive(at) ? 0x08 : 0) |
                                    (switches_.positiveActive(at) ? 0x10 : 0));
  in.motionStatus = static_cast<uint8_t>((busy_ ? 0x01 : 0) | (inPosition_ ? 0x02 : 0) |
                                         (switches_.homeActive(at) ? 0x04 : 0) |
                                         (alarm_ ? 0x08 : 0) | (limitStopped_ ? 0x20 : 0));
  // The 64-bit counters are wrapped to 32 bits only here.
  in.position = wrap32(positionCounter());
  in.velocity = wrap32(std::llround(motion_.velocity()));
  in.homingStatus = latched_ ? 0x01 : 0;
  in.latchedPosition = wrap32(latchedPosition_);
  return in;
}

}  // namespace orvx::sim
