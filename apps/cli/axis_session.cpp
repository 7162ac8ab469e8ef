/*
 * Drives one axis through the library while the segment's cyclic task runs. run executes the steps
 * in order through runStep, which sends motion steps to act and handles wait, sleep and state
 * itself. waitAtRest, waitReady and pass poll the axis with sample and hand due samples to record.
 * record writes a watch line or a trace CSV row and schedules the next sample through
 * nextSampleMs_. All sample times count from startMs_, set when run begins, and every loop also
 * ends once the environment's stop flag is raised.
 */
#include "axis_session.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "return_code_names.h"
#include "text_format.h"

namespace orvx::cli {
namespace {

// These numbers match the first three names in axisStateName (NotReady, Ready and Error); states 3
// to 6, stopping, homing and the two moving states, count as not at rest.
constexpr uint8_t kReady = 1;
constexpr uint8_t kError = 2;
constexpr uint8_t kNotReady = 0;
// An axis counts as at rest once it has shown a resting state this long: a CiA 402 drive shows
// a posted move or homing only some cycles later.
constexpr int kRestCycles = 20;
// The rest time is kRestCycles cycles but never less than this, so short periods still wait 200
// ms.
constexpr uint32_t kRestMinimumMs = 200;
// Sleep slice for pass when nothing is sampled, so a stop request is noticed within about this
// long.
constexpr uint32_t kSleepStepMs = 20;

bool resting(uint8_t state) {
  return state == kReady || state == kNotReady || state == kError;
}

std::string hex4(uint16_t value) {
  char text[8];
  // Eight bytes hold "0x", four hex digits and the terminator.
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

struct CodeHint {
  int16_t code;
  const char* hint;
};

// What a user does about a code, where the library's meaning alone leaves it open.
constexpr std::array<CodeHint, 19> kHints{{
    {2, "there is no such device on this segment (see 'orvx scan')"},
    {4, "no device answered"},
    {9, "not every device reached OP (see 'orvx scan')"},
    {51, "the segment is not open"},
    {54, "there is no such device on this segment (see 'orvx scan')"},
    {55, "the device has no such axis"},
    {56, "the axis does not take this value (homing mode, axis number)"},
    {57, "cyclic operation is not running"},
    {58, "the device is not a motion module or drive, or does not do this"},
    {61, "the segment reported a bus fault; check the cabling and run again"},
    {-255, "wait until the module's load default has finished"},
    {-201, "switch the servo on ('servo on') or reset the fault ('reset') first"},
    {-114, "motion modules home with 17, 18, 35 or 37"},
    {-113, "give --velocity, --accel, --decel, --search and --creep above 0"},
    {-107, "the module has no such axis (a QM-7203 has axis 0 only)"},
    {-104, "reset the axis first ('reset')"},
    {-103, "the module reports an alarm or emergency stop; clear it and 'reset'"},
    {-102, "switch the servo on first ('servo on')"},
    {-101, "'stop' the axis or 'wait' for it first"},
}};

}  // namespace

// The code, its name, what it means and, where there is one, what to do about it.
std::string explainCode(int16_t code) {
  // Joins describeCode's text, codeMeaning's text after ": " when it is non-empty, and the first
  // kHints hint for the code after "; ".
  std::string text = describeCode(code);
  if (const std::string meaning = codeMeaning(code); !meaning.empty()) text += ": " + meaning;
  for (const CodeHint& entry : kHints) {
    if (entry.code == code) return text + "; " + entry.hint;
  }
  return text;
}

std::string axisStateName(uint8_t state) {
  static constexpr std::array<const char*, 7> kNames = {
      "NotReady", "Ready", "Error", "Stopping", "Homing", "MovingPosition", "MovingVelocity"};
  // Values from 7 up have no name and are printed as their number.
  return state < kNames.size() ? kNames[state] : std::to_string(state);
}

AxisSession::AxisSession(const app::LibraryTable& lib, std::ostream& out, std::ostream& err,
                         const Environment& env, const Invocation& inv)
    : lib_(lib),
      out_(out),
      err_(err),
      env_(env),
      inv_(inv),
      // Where one axis number stands for all axes of a module, the first one is shown.
      axis_(inv.axis.axis < 4 ? inv.axis.axis : 0) {
  // Watch samples every --interval ms and trace every --period ms; any other command leaves
  // sampleMs_ at 0, so nothing is recorded while it waits.
  if (inv.command == Command::AxisWatch) sampleMs_ = inv.intervalMs;
  if (inv.command == Command::AxisTrace) sampleMs_ = inv.periodMs;
}

int AxisSession::run() {
  if (inv_.command == Command::AxisTrace) {
    // The file is truncated and its header written before any step runs, so a run that fails later
    // still leaves a header-only file.
    csv_.open(inv_.axis.csv, std::ios::out | std::ios::trunc);
    if (!csv_) {
      err_ << "orvx: --csv: cannot write '" << inv_.axis.csv << "'\n";
      return kExitFailure;
    }
    csv_ << "time_ms,position,encoder,velocity,state,state_name,di\n";
  }
  startMs_ = env_.nowMs();
  // The first sample is due at once, so the first poll of a wait or sleep records one.
  nextSampleMs_ = startMs_;
  const std::vector<AxisStep>& steps = inv_.axis.steps;
  for (const AxisStep& step : steps) {
    // A stop request ends the run with success and skips the remaining steps.
    if (stopped()) return kExitOk;
    if (inv_.command == Command::AxisWatch && !inv_.json) {
      out_ << "# " << axisStepText(step) << '\n';
    }
    if (!runStep(step)) return kExitFailure;
  }
  const bool waited = !steps.empty() && steps.back().action == AxisAction::Wait;
  // With sampling on, recording goes on until the axis rests, unless the last step already waited;
  // for example, "axis watch 0 1 move rel 1000" follows the move to its end.
  if (sampleMs_ != 0 && !waited && !waitAtRest()) return kExitFailure;
  // A plain axis run ends by printing the state once, except when the last step already printed
  // it; an empty step list prints just the state.
  if (inv_.command == Command::Axis &&
      (steps.empty() || steps.back().action != AxisAction::State)) {
    return runStep({AxisAction::State, 0}) ? kExitOk : kExitFailure;
  }
  return kExitOk;
}

bool AxisSession::runStep(const AxisStep& step) {
  switch (step.action) {
    case AxisAction::Wait:
      return waitAtRest();
    case AxisAction::Sleep:
      // The cast is exact because the parser limits sleep to 0 to kMaxMs.
      return pass(static_cast<uint32_t>(step.value));
    case AxisAction::State: {
      AxisSample s;
      if (!sample(s)) return false;
      out_ << stateLine(s, false) << '\n';
      return true;
    }
    default:
      break;
  }
  const int16_t code = act(step);
  // Only a successful servo on waits further, until the axis leaves NotReady; every other step
  // returns as soon as the library accepts it.
  if (code == 0) return step.action != AxisAction::ServoOn || waitReady();
  err_ << "orvx: " << axisStepText(step) << ": " << functionOf(step.action)
       << " failed: " << explainCode(code) << '\n';
  return false;
}

int16_t AxisSession::act(const AxisStep& step) {
  const AxisPlan& plan = inv_.axis;
  const uint32_t device = inv_.device;
  const uint16_t axis = plan.axis;
  // A deceleration of 0 means the acceleration serves for both ramps of moves and homing.
  const uint32_t decel = plan.deceleration != 0 ? plan.deceleration : plan.acceleration;
  // The narrowing is exact for each action that uses it, since moves and changes are parsed within
  // the 32-bit range.
  const auto value = static_cast<int32_t>(step.value);
  switch (step.action) {
    case AxisAction::ServoOn:
    case AxisAction::ServoOff:
      return lib_.mcSetAxisServoOn(device, axis, step.action == AxisAction::ServoOn);
    case AxisAction::MoveAbs:
      return lib_.mcAxisMoveAbs(device, axis, plan.velocity, plan.acceleration, decel, value);
    case AxisAction::MoveRel:
      return lib_.mcAxisMoveRel(device, axis, plan.velocity, plan.acceleration, decel, value);
    case AxisAction::MoveVel:
      return lib_.mcAxisMoveVel(device, axis, value, plan.acceleration, decel);
    case AxisAction::ChangePos:
      return lib_.mcAxisChangePos(device, axis, value);
    case AxisAction::ChangeVel:
      return lib_.mcAxisChangeVel(device, axis, value);
    case AxisAction::Stop:
      return lib_.mcAxisStop(device, axis);
    case AxisAction::QuickStop:
      return lib_.mcAxisQuickStop(device, axis);
    case AxisAction::Home:
      return lib_.mcAxisHomeStart(device, axis, static_cast<uint16_t>(step.value), plan.searchSpeed,
                                  plan.creepSpeed, plan.acceleration, decel, plan.offset, 1, 1.0);
    case AxisAction::Reset:
      return lib_.mcResetAxisError(device, axis);
    // runStep handles Wait, Sleep and State before calling act, so only ResetCounter reaches here.
    default:  // ResetCounter
      return lib_.mcResetAxisCounter(device, axis, 1, 1);
  }
}

// Names, for error messages, the library function that act calls for each action; the two switches
// have to agree.
const char* AxisSession::functionOf(AxisAction action) const {
  switch (action) {
    case AxisAction::ServoOn:
    case AxisAction::ServoOff:
      return "ORVX_MC_SetAxisServoON";
    case AxisAction::MoveAbs:
      return "ORVX_MC_AxisMoveAbs";
    case AxisAction::MoveRel:
      return "ORVX_MC_AxisMoveRel";
    case AxisAction::MoveVel:
      return "ORVX_MC_AxisMoveVel";
    case AxisAction::ChangePos:
      return "ORVX_MC_AxisChangePos";
    case AxisAction::ChangeVel:
      return "ORVX_MC_AxisChangeVel";
    case AxisAction::Stop:
      return "ORVX_MC_AxisStop";
    case AxisAction::QuickStop:
      return "ORVX_MC_AxisQuickStop";
    case AxisAction::Home:
      return "ORVX_MC_AxisHomeStart";
    case AxisAction::Reset:
      return "ORVX_MC_ResetAxisError";
    default:
      return "ORVX_MC_ResetAxisCounter";
  }
}

// Until the axis has rested for a while; an axis that rests in Error fails the wait.
bool AxisSession::waitAtRest() {
  const uint32_t period = std::max<uint32_t>(inv_.periodMs, 1);
  // Example: --period 5 gives max(100, 200) = 200 ms of rest; --period 20 gives max(400, 200) =
  // 400 ms.
  const int64_t restMs = std::max<int64_t>(kRestCycles * period, kRestMinimumMs);
  const int64_t deadline = env_.nowMs() + inv_.axis.timeoutMs;
  int64_t restingSince = -1;
  AxisSample s;
  while (!stopped()) {
    if (!sample(s)) return false;
    if (sampleMs_ != 0 && s.timeMs + startMs_ >= nextSampleMs_) record(s);
    const int64_t now = env_.nowMs();
    // Any non-resting sample clears the start time, so the rest must last restMs without a break.
    restingSince = resting(s.state) ? (restingSince < 0 ? now : restingSince) : -1;
    // Rest is checked before the deadline, so an axis that settles by its last poll still passes.
    if (restingSince >= 0 && now - restingSince >= restMs) break;
    if (now >= deadline) {
      err_ << "orvx: wait: the axis is still " << axisStateName(s.state) << " after "
           << inv_.axis.timeoutMs << " ms\n";
      return false;
    }
    // Polls once per cycle, or more often when the sample interval is shorter, so samples are not
    // late by a whole period.
    env_.sleepMs(std::min<uint32_t>(period, sampleMs_ != 0 ? sampleMs_ : period));
  }
  // A stop request also ends up here and is judged by the last sample taken.
  if (s.state == kError) {
    err_ << "orvx: wait: the axis came to rest in Error\n";
    return false;
  }
  return true;
}

// A servo takes some cycles to come on (a CiA 402 drive walks its state machine); the steps
// after it expect it on.
bool AxisSession::waitReady() {
  const int64_t deadline = env_.nowMs() + inv_.axis.timeoutMs;
  AxisSample s;
  while (!stopped()) {
    if (!sample(s)) return false;
    if (sampleMs_ != 0 && s.timeMs + startMs_ >= nextSampleMs_) record(s);
    // Any state other than NotReady ends the wait, including Error, which is reported below.
    if (s.state != kNotReady) break;
    if (env_.nowMs() >= deadline) {
      err_ << "orvx: servo on: the axis is not ready after " << inv_.axis.timeoutMs << " ms\n";
      return false;
    }
    env_.sleepMs(std::max<uint32_t>(inv_.periodMs, 1));
  }
  if (s.state != kError) return true;
  err_ << "orvx: servo on: the axis is in Error (an alarm or fault; try 'reset')\n";
  return false;
}

bool AxisSession::pass(uint32_t ms) {
  const int64_t end = env_.nowMs() + ms;
  // Example: pass(50) without sampling sleeps 20, 20 and then 10 ms; no slice runs past the end
  // time.
  for (int64_t now = env_.nowMs(); now < end && !stopped(); now = env_.nowMs()) {
    if (!sampleIfDue()) return false;
    const uint32_t step = sampleMs_ != 0 ? sampleMs_ : kSleepStepMs;
    env_.sleepMs(static_cast<uint32_t>(std::min<int64_t>(end - now, step)));
  }
  return true;
}

bool AxisSession::sampleIfDue() {
  // Sampling being off, or the next sample not yet due, counts as success with nothing done.
  if (sampleMs_ == 0 || env_.nowMs() < nextSampleMs_) return true;
  AxisSample s;
  if (!sample(s)) return false;
  record(s);
  return true;
}

bool AxisSession::sample(AxisSample& s) {
  const uint32_t device = inv_.device;
  s.timeMs = env_.nowMs() - startMs_;
  // Every call below runs while the array is built, in list order, before any code is checked;
  // only the first failure is reported.
  const std::array<std::pair<const char*, int16_t>, 5> calls = {{
      {"ORVX_MC_GetAxisActualPos", lib_.mcGetAxisActualPos(device, axis_, &s.position)},
      {"ORVX_MC_GetAxisActualEnc", lib_.mcGetAxisActualEnc(device, axis_, &s.encoder)},
      {"ORVX_MC_GetAxisActualVel", lib_.mcGetAxisActualVel(device, axis_, &s.velocity)},
      {"ORVX_MC_GetAxisState", lib_.mcGetAxisState(device, axis_, &s.state)},
      {"ORVX_MC_GetAxisDI", lib_.mcGetAxisDi(device, axis_, &s.di)},
  }};
  for (const auto& [function, code] : calls) {
    if (code == 0) continue;
    err_ << "orvx: " << function << " failed: " << explainCode(code) << '\n';
    return false;
  }
  return true;
}

void AxisSession::record(const AxisSample& s) {
  // The next sample is due sampleMs_ after this one was taken, not on a fixed grid: with 100 ms
  // and a sample at 103 ms, the next is due at 203 ms.
  nextSampleMs_ = startMs_ + s.timeMs + sampleMs_;
  if (inv_.command == Command::AxisTrace) {
    csv_ << s.timeMs << ',' << s.position << ',' << s.encoder << ',' << s.velocity << ','
         << int{s.state} << ',' << axisStateName(s.state) << ',' << hex4(s.di) << '\n';
    return;
  }
  out_ << stateLine(s, true) << '\n';
  // Flushed after each line, so watch output appears as it happens even when it goes to a pipe or
  // file.
  out_.flush();
}

std::string AxisSession::stateLine(const AxisSample& s, bool timed) const {
  if (inv_.json) {
    Json json;
    json.beginObject();
    if (timed) json.field("timeMs", s.timeMs);
    json.field("state", axisStateName(s.state)).field("stateCode", s.state);
    json.field("position", s.position).field("encoder", s.encoder);
    return json.field("velocity", s.velocity).field("di", s.di).endObject().text();
  }
  char stamp[32];
  // The time is right-aligned in eight columns ahead of the state fields.
  std::snprintf(stamp, sizeof stamp, "%8lld ms  ", static_cast<long long>(s.timeMs));
  return (timed ? std::string(stamp) : std::string()) + "state=" + axisStateName(s.state) +
         " pos=" + std::to_string(s.position) + " enc=" + std::to_string(s.encoder) +
         " vel=" + std::to_string(s.velocity) + " di=" + hex4(s.di);
}

bool AxisSession::stopped() const {
  // With no stop flag in the environment, the session never counts as stopped.
  return env_.stop && env_.stop->load(std::memory_order_relaxed);
}

int Tool::axis(const Invocation& inv) {
  // A non-zero status from openSegment is the exit code; the device must be found and cyclic
  // operation started before any axis call.
  if (int status = openSegment(inv)) return status;
  DeviceRecord record;
  if (!deviceRecord(inv.device, record) || !startCyclic(inv)) return kExitFailure;
  AxisSession session(*lib_, out_, err_, env_, inv);
  return session.run();
}

}  // namespace orvx::cli
