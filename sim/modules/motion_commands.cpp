/*
 * Implements the control-channel commands on the axes of motion modules and CiA 402 drives. Each
 * command resolves its slave and axis through target, which finds the behaviour, checks the axis
 * index and advances the device to the segment's time before anything is read or set. Settings and
 * faults then act on the axis directly. The device is advanced again so the change reaches the
 * dictionary and the buffers, and the reply is the axis's text form. Failures come back as a reply
 * line starting with "error".
 */
#include "sim/modules/motion_commands.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "sim/mailbox_device.h"
#include "sim/modules/cia402_device.h"
#include "sim/modules/module_device.h"
#include "sim/modules/motion_module.h"
#include "sim/segment.h"
#include "sim/segment_commands.h"
#include "sim/text.h"

namespace orvx::sim {
namespace {

using Words = std::vector<std::string_view>;

constexpr uint16_t kDefaultFaultCode = 0x2310;  // continuous over current

// The slave named by args[0] with its motion model, brought up to the segment's time; and the
// axis named by args[1] when `axisArgument`.
struct AxisTarget {
  Esc* esc = nullptr;
  ModuleDevice* device = nullptr;
  MotionModule* module = nullptr;
  Cia402Drive* drive = nullptr;
  size_t axis = 0;
  std::string name;
  std::string error;
};

// Called only after target has found a module or a drive.
size_t axisCount(const AxisTarget& t) {
  return t.module ? t.module->axisCount() : t.drive->axisCount();
}

// Fills `error` and returns at the first failure; for example, a two-axis module given AXIS "2"
// yields "error bad axis '2' (0..1)".
AxisTarget target(Segment& segment, const Words& args, bool axisArgument, std::string_view usage) {
  AxisTarget t;
  size_t index = 0;
  const size_t needed = axisArgument ? 2 : 1;
  if (args.size() < needed) {
    t.error = "error usage: " + std::string(usage);
    return t;
  }
  if (!slaveIndex(segment, args[0], index, t.error)) return t;
  t.esc = &segment.esc(index);
  // SLAVE counts from 1 in the text, while `index` counts from 0.
  t.name = "slave " + std::to_string(index + 1) + " (" + segment.model(index).model + ")";
  t.device = moduleOf(*t.esc);
  ModuleBehaviour* behaviour = t.device ? t.device->behaviour() : nullptr;
  t.module = dynamic_cast<MotionModule*>(behaviour);
  t.drive = dynamic_cast<Cia402Drive*>(behaviour);
  if (!t.module && !t.drive) {
    t.error = "error " + t.name + " has no axes";
    return t;
  }
  uint64_t axis = 0;
  if (axisArgument && !parseNumber(args[1], axisCount(t) - 1, axis)) {
    t.error = "error bad axis '" + std::string(args[1]) + "' (0.." +
              std::to_string(axisCount(t) - 1) + ")";
    return t;
  }
  t.axis = static_cast<size_t>(axis);
  // The default control occasion also puts the inputs into the buffers before the axis is read.
  t.device->advance(*t.esc, segment.now());
  return t;
}

// For example, flag("alarm", true) gives " alarm=1", leading space included for joining.
std::string flag(const char* name, bool on) {
  return std::string(" ") + name + "=" + (on ? "1" : "0");
}

std::string travelText(double travel) {
  char text[32];
  // One decimal place, so 12.34 shows as 12.3.
  std::snprintf(text, sizeof text, "%.1f", travel);
  return text;
}

std::string switchesText(const AxisSwitches& s, double travel) {
  return flag("neg", s.negativeActive(travel)) + flag("pos", s.positiveActive(travel)) +
         flag("home", s.homeActive(travel));
}

std::string moduleAxisText(MotionModuleAxis& axis) {
  const MotionModuleIn in = axis.inputs();
  // servo shows bit 0 of status A and emergency shows bit 5 (0x20).
  return "ok pos=" + std::to_string(in.position) + " enc=" + std::to_string(in.encoder) +
         " vel=" + std::to_string(in.velocity) + " travel=" + travelText(axis.travel()) +
         " state=" + (axis.busy() ? "moving" : "idle") +
         " servo=" + ((in.statusA & 0x01) ? "on" : "off") + flag("ready", axis.servoReady()) +
         flag("alarm", axis.alarm()) + flag("emergency", (in.statusA & 0x20) != 0) +
         switchesText(axis.switches(), axis.travel());
}

std::string driveAxisText(Cia402Axis& axis) {
  const DriveIn in = axis.inputs();
  return "ok pos=" + std::to_string(in.positionActual) +
         " vel=" + std::to_string(in.velocityActual) +
         " torque=" + std::to_string(in.torqueActual) + " travel=" + travelText(axis.travel()) +
         " state=" + driveStateName(axis.state()) + " mode=" + std::to_string(axis.mode()) +
         " statusword=" + hexText(in.statusword, 4) + " error=" + hexText(in.errorCode, 4) +
         switchesText(axis.switches(), axis.travel());
}

bool parseReal(std::string_view text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Accepts only text that is wholly a finite number; empty text, "1.5x" and "inf" are refused.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() &&
         std::isfinite(value);
}

bool parseOnOff(std::string_view text, bool& on) {
  // `on` is set even for bad text; callers use it only when the result is true.
  on = text == "on";
  return on || text == "off";
}

// A switch position, or off.
bool parseSwitch(std::string_view text, std::optional<double>& position) {
  double value = 0;
  if (text == "off") {
    position.reset();
    return true;
  }
  if (!parseReal(text, value)) return false;
  position = value;
  return true;
}

// One KEY=VALUE of axis-set; an empty result when it was taken.
std::string applySetting(AxisTarget& t, std::string_view key, std::string_view value) {
  // Keys are tried in a fixed order: switch keys for either kind, then warning for drives, then
  // keys for modules only; a drive given a module key gets the drive error.
  AxisSwitches& s = t.module ? t.module->axis(t.axis).switches() : t.drive->axis(t.axis).switches();
  const std::string bad = "error bad value '" + std::string(value) + "' for " + std::string(key);
  bool on = false;
  double number = 0;
  if (key == "neg-limit") return parseSwitch(value, s.negativeLimit) ? "" : bad;
  if (key == "pos-limit") return parseSwitch(value, s.positiveLimit) ? "" : bad;
  if (key == "home") return parseSwitch(value, s.home) ? "" : bad;
  if (key == "home-width") {
    // Zero is accepted; only negative or non-numeric widths are refused.
    if (!parseReal(value, number) || number < 0) return bad + " (counts, not negative)";
    s.homeWidth = number;
    return "";
  }
  if (t.drive && key == "warning") {
    if (!parseOnOff(value, on)) return bad + " (on or off)";
    t.drive->axis(t.axis).setWarning(on);
    return "";
  }
  if (!t.module) return "error unknown key '" + std::string(key) + "' for a drive axis";
  MotionModuleAxis& axis = t.module->axis(t.axis);
  if (key == "enc-ratio") {
    if (!parseReal(value, number)) return bad;
    axis.setEncoderRatio(number);
    return "";
  }
  // Only alarm and emergency remain, and both take on or off.
  if (key != "alarm" && key != "emergency") {
    return "error unknown key '" + std::string(key) + "' for a motion module axis";
  }
  if (!parseOnOff(value, on)) return bad + " (on or off)";
  if (key == "alarm") axis.setAlarm(on);
  if (key == "emergency") axis.setEmergencyStop(on);
  return "";
}

std::string axisText(AxisTarget& t) {
  return t.module ? moduleAxisText(t.module->axis(t.axis)) : driveAxisText(t.drive->axis(t.axis));
}

}  // namespace

std::string axisCommand(Segment& segment, const Words& args) {
  AxisTarget t = target(segment, args, true, "axis SLAVE AXIS");
  if (!t.error.empty()) return t.error;
  // target already needs at least two arguments; this also refuses extra ones.
  if (args.size() != 2) return "error usage: axis SLAVE AXIS";
  return axisText(t);
}

std::string axisSetCommand(Segment& segment, const Words& args) {
  constexpr std::string_view kUsage = "axis-set SLAVE AXIS KEY=VALUE ...";
  AxisTarget t = target(segment, args, true, kUsage);
  if (!t.error.empty()) return t.error;
  if (args.size() < 3) return "error usage: " + std::string(kUsage);
  // Pairs take effect one by one, so when a later pair fails the earlier ones stay applied and the
  // final advance is skipped.
  for (size_t i = 2; i < args.size(); ++i) {
    // Split at the first '=', so the value may contain further '='; "home=" gives an empty value,
    // which parseSwitch refuses.
    const size_t equals = args[i].find('=');
    if (equals == std::string_view::npos)
      return "error expected KEY=VALUE, not '" + std::string(args[i]) + "'";
    const std::string error =
        applySetting(t, args[i].substr(0, equals), args[i].substr(equals + 1));
    if (!error.empty()) return error;
  }
  // Advanced again so the new switches and flags show in the inputs and the reply.
  t.device->advance(*t.esc, segment.now());
  return axisText(t);
}

std::string axisFaultCommand(Segment& segment, const Words& args) {
  constexpr std::string_view kUsage = "axis-fault SLAVE AXIS fault [CODE] | following";
  AxisTarget t = target(segment, args, true, kUsage);
  if (!t.error.empty()) return t.error;
  if (!t.drive) return "error " + t.name + " is not a CiA 402 drive";
  const ObjectDictionary* d = dictionaryOf(*t.esc);
  // following takes exactly three words; fault takes three or four, the code being optional.
  const bool following = args.size() == 3 && args[2] == "following";
  const bool fault = (args.size() == 3 || args.size() == 4) && args[2] == "fault";
  uint64_t code = kDefaultFaultCode;
  if ((!following && !fault) || !d) return "error usage: " + std::string(kUsage);
  // A code of 0, or one above 0xFFFF, is refused.
  if (args.size() == 4 && (!parseNumber(args[3], 0xFFFF, code) || code == 0)) {
    return "error bad code '" + std::string(args[3]) + "' (1..0xFFFF)";
  }
  Cia402Axis& axis = t.drive->axis(t.axis);
  // The axis's settings as the dictionary holds them now are handed to the fault.
  const DriveSettings settings = t.drive->settingsOf(*d, t.axis);
  if (following) axis.followingError(settings);
  if (fault) axis.fault(static_cast<uint16_t>(code), settings);
  t.device->advance(*t.esc, segment.now());
  return axisText(t);
}

std::string loadDefaultFaultCommand(Segment& segment, const Words& args) {
  constexpr std::string_view kUsage =
      "load-default-fault SLAVE preop|unlock|value|fail|count|op|off";
  // No axis argument, because the load default belongs to the module as a whole.
  AxisTarget t = target(segment, args, false, kUsage);
  if (!t.error.empty()) return t.error;
  if (!t.module) return "error " + t.name + " is not a motion module";
  LoadDefaultFault fault = LoadDefaultFault::kNone;
  // Exactly SLAVE and one step name are accepted; anything else is a usage error.
  if (args.size() != 2 || !parseLoadDefaultFault(args[1], fault)) {
    return "error usage: " + std::string(kUsage);
  }
  t.module->loadDefault().setFault(fault);
  return "ok " + t.name + " load default fault " + std::string(args[1]);
}

}  // namespace orvx::sim
