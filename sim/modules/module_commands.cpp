/*
 * Handles the control-channel commands for the module models' field side. Each command resolves
 * its slave through target(), which checks the argument count, finds the slave and takes its
 * module application. It then validates the channel and value, calls the ModuleDevice, and returns
 * a single reply line starting "ok" or "error". The helpers at the end scale real readings to
 * 16-bit words by full scale.
 */
#include "sim/modules/module_commands.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "sim/modules/module_device.h"
#include "sim/segment.h"
#include "sim/segment_commands.h"
#include "sim/text.h"

namespace orvx::sim {
namespace {

using Words = std::vector<std::string_view>;

constexpr double kFullScaleVolts = 100.0;
constexpr double kFullScaleAmperes = 10.0;
constexpr double kFullScaleWord = 32767.0;

// The slave named by args[0] and its module application; `error` set when there is none.
struct Target {
  Esc* esc = nullptr;
  ModuleDevice* module = nullptr;
  std::string name;
  std::string error;
};

// A wrong argument count gives the usage error without looking up the slave. When slaveIndex
// fails, it fills in t.error itself.
Target target(Segment& segment, const Words& args, size_t count, std::string_view usage) {
  Target t;
  size_t index = 0;
  if (args.size() != count) {
    t.error = "error usage: " + std::string(usage);
  } else if (slaveIndex(segment, args[0], index, t.error)) {
    t.esc = &segment.esc(index);
    t.module = moduleOf(*t.esc);
    // Replies number slaves from 1, matching how SLAVE is given.
    t.name = "slave " + std::to_string(index + 1) + " (" + segment.model(index).model + ")";
    if (!t.module) t.error = "error " + t.name + " is not a module model";
  }
  return t;
}

// Parses CHANNEL below `count`; `error` names the channel range when it is not.
bool channelOf(std::string_view text, size_t count, const std::string& what, const Target& t,
               size_t& channel, std::string& error) {
  uint64_t value = 0;
  // A count of 0 is checked first, because count - 1 would wrap around in size_t.
  if (count == 0) {
    error = "error " + t.name + " has no " + what;
    return false;
  }
  // count - 1 is the upper bound, so with 4 channels only 0 to 3 are accepted.
  if (!parseNumber(text, count - 1, value)) {
    error = "error bad channel '" + std::string(text) + "' (" + what + " 0.." +
            std::to_string(count - 1) + ")";
    return false;
  }
  channel = static_cast<size_t>(value);
  return true;
}

// A raw 16-bit code: 0..65535, or -32768..-1 for its signed reading.
bool parseCode(std::string_view text, uint16_t& code) {
  uint64_t magnitude = 0;
  if (!text.empty() && text[0] == '-') {
    // Accepts -1 to -32768 as two's complement codes: "-1" gives 0xFFFF and "-32768" gives 0x8000.
    // "-0" is refused.
    if (!parseNumber(text.substr(1), 32768, magnitude) || magnitude == 0) return false;
    code = static_cast<uint16_t>(0x10000 - magnitude);
    return true;
  }
  if (!parseNumber(text, 0xFFFF, magnitude)) return false;
  code = static_cast<uint16_t>(magnitude);
  return true;
}

bool parseReal(std::string_view text, double limit, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must parse, and the value must be finite and within plus or minus limit:
  // "1.5x", "inf" and 100.5 V are refused.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() &&
         std::isfinite(value) && std::fabs(value) <= limit;
}

int16_t scaled(double value, double fullScale) {
  // Rounds to nearest: 50 V gives 16383.5, which rounds to 16384. Plus or minus full scale gives
  // plus or minus 32767.
  return static_cast<int16_t>(std::lround(value / fullScale * kFullScaleWord));
}

}  // namespace

int16_t voltageWord(double volts) {
  return scaled(volts, kFullScaleVolts);
}

int16_t currentWord(double amperes) {
  return scaled(amperes, kFullScaleAmperes);
}

std::string wireCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 2, "wire SLAVE on|off");
  if (!t.error.empty()) return t.error;
  if (args[1] != "on" && args[1] != "off") return "error usage: wire SLAVE on|off";
  const bool on = args[1] == "on";
  // setWired refuses when the module lacks the digital outputs and inputs it needs.
  if (!t.module->setWired(*t.esc, on)) {
    return "error " + t.name + " has no digital outputs and inputs to wire";
  }
  if (!on) return "ok " + t.name + " unwired";
  const ModuleChannels& ch = t.module->channels();
  // Only as many channels as the shorter of the two lists are paired.
  const size_t wired = std::min(ch.digitalOut.size(), ch.digitalIn.size());
  return "ok " + t.name + " wired: outputs 0.." + std::to_string(wired - 1) + " drive inputs 0.." +
         std::to_string(wired - 1);
}

std::string setDiCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 3, "set-di SLAVE CHANNEL 0|1");
  if (!t.error.empty()) return t.error;
  size_t channel = 0;
  if (!channelOf(args[1], t.module->channels().digitalIn.size(), "digital inputs", t, channel,
                 t.error)) {
    return t.error;
  }
  if (args[2] != "0" && args[2] != "1") {
    return "error bad value '" + std::string(args[2]) + "' (0 or 1)";
  }
  t.module->setDigitalInput(*t.esc, channel, args[2] == "1");
  // The input is read back because wiring can make it differ from what was set, and the reply then
  // notes the value actually read.
  const bool reads = t.module->digitalInput(*t.esc, channel).value_or(false);
  return "ok di " + std::to_string(channel) + " = " + std::string(args[2]) +
         (reads == (args[2] == "1") ? "" : " (wired: reads " + std::to_string(reads) + ")");
}

std::string setAiCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 3, "set-ai SLAVE CHANNEL CODE");
  if (!t.error.empty()) return t.error;
  size_t channel = 0;
  uint16_t code = 0;
  if (!channelOf(args[1], t.module->channels().analogIn.size(), "analog inputs", t, channel,
                 t.error)) {
    return t.error;
  }
  if (!parseCode(args[2], code)) {
    return "error bad code '" + std::string(args[2]) + "' (-32768..65535)";
  }
  t.module->setAnalogInput(*t.esc, channel, code);
  return "ok ai " + std::to_string(channel) + " = " + hexText(code, 4);
}

std::string getDoCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 1, "get-do SLAVE");
  if (!t.error.empty()) return t.error;
  const size_t count = t.module->channels().digitalOut.size();
  if (count == 0) return "error " + t.name + " has no digital outputs";
  uint64_t bits = 0;
  for (size_t c = 0; c < count; ++c) {
    // Bit c is output c. An output that reads as absent counts as off.
    if (t.module->digitalOutput(*t.esc, c).value_or(false)) bits |= uint64_t{1} << c;
  }
  // Uses one hex digit per four outputs, rounded up: 10 outputs give 3 digits.
  return "ok do=" + hexText(bits, static_cast<int>((count + 3) / 4)) +
         " count=" + std::to_string(count);
}

std::string getAoCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 2, "get-ao SLAVE CHANNEL");
  if (!t.error.empty()) return t.error;
  size_t channel = 0;
  if (!channelOf(args[1], t.module->channels().analogOut.size(), "analog outputs", t, channel,
                 t.error)) {
    return t.error;
  }
  // An output with no value reads as code 0.
  const uint16_t code = t.module->analogOutput(*t.esc, channel).value_or(0);
  const std::optional<uint32_t> range = t.module->analogRange(*t.esc, channel);
  return "ok code=" + hexText(code, 4) +
         " range=" + (range ? hexText(*range, 8) : std::string("none"));
}

std::string setPowerCommand(Segment& segment, const Words& args) {
  Target t = target(segment, args, 4, "set-power SLAVE V0 V1 I");
  if (!t.error.empty()) return t.error;
  double v0 = 0;
  double v1 = 0;
  double current = 0;
  // All three readings are checked before anything reaches the module, so a bad one changes
  // nothing.
  if (!parseReal(args[1], kFullScaleVolts, v0) || !parseReal(args[2], kFullScaleVolts, v1) ||
      !parseReal(args[3], kFullScaleAmperes, current)) {
    return "error bad reading (volts -100..100, amperes -10..10)";
  }
  const int16_t words[] = {voltageWord(v0), voltageWord(v1), currentWord(current)};
  if (!t.module->setPower(*t.esc, words[0], words[1], words[2])) {
    return "error " + t.name + " has no power monitor";
  }
  // Words are cast to 16 bits unsigned, so negative readings show in two's complement: -50 V gives
  // 0xC000.
  return "ok words=" + hexText(static_cast<uint16_t>(words[0]), 4) + " " +
         hexText(static_cast<uint16_t>(words[1]), 4) + " " +
         hexText(static_cast<uint16_t>(words[2]), 4);
}

}  // namespace orvx::sim
