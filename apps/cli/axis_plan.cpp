/*
 * Translates the words after the axis number into AxisStep values and back, using one table,
 * kSteps. The table pairs each AxisAction with its words, says whether the step takes a number,
 * and gives that number's allowed range. parseAxisSteps walks the words left to right, consuming a
 * second word and a number only where the matched entry asks for them. axisStepText finds the same
 * entry by action to rebuild the text.
 */
#include "axis_plan.h"

#include <array>
#include <string_view>

#include "text_format.h"

namespace orvx::cli {
namespace {

// A step's words: its name, an optional second word and whether a number follows.
struct StepWords {
  AxisAction action;
  std::string_view name;
  std::string_view second;  // "" when the step has none
  bool number;
  int64_t min;
  int64_t max;
};

constexpr int64_t kMaxMs = 3600000;

// An entry with an empty second word matches whatever word follows and does not consume it;
// entries that share a name are told apart only by their second words.
constexpr std::array<StepWords, 15> kSteps{{
    {AxisAction::ServoOn, "servo", "on", false, 0, 0},
    {AxisAction::ServoOff, "servo", "off", false, 0, 0},
    {AxisAction::MoveAbs, "move", "abs", true, INT32_MIN, INT32_MAX},
    {AxisAction::MoveRel, "move", "rel", true, INT32_MIN, INT32_MAX},
    {AxisAction::MoveVel, "move", "vel", true, INT32_MIN, INT32_MAX},
    {AxisAction::ChangePos, "change", "pos", true, INT32_MIN, INT32_MAX},
    {AxisAction::ChangeVel, "change", "vel", true, INT32_MIN, INT32_MAX},
    {AxisAction::Stop, "stop", "", false, 0, 0},
    {AxisAction::QuickStop, "quick-stop", "", false, 0, 0},
    {AxisAction::Home, "home", "", true, 0, 0xFFFF},
    {AxisAction::Reset, "reset", "", false, 0, 0},
    {AxisAction::ResetCounter, "reset-counter", "", false, 0, 0},
    {AxisAction::Wait, "wait", "", false, 0, 0},
    {AxisAction::Sleep, "sleep", "", true, 0, kMaxMs},
    {AxisAction::State, "state", "", false, 0, 0},
}};

// Returns the first match in table order, or null when the name is unknown or its second word fits
// no entry.
const StepWords* findStep(std::string_view name, std::string_view second) {
  for (const StepWords& step : kSteps) {
    if (step.name == name && (step.second.empty() || step.second == second)) return &step;
  }
  return nullptr;
}

bool knownName(std::string_view name) {
  for (const StepWords& step : kSteps) {
    if (step.name == name) return true;
  }
  return false;
}

}  // namespace

std::string parseAxisSteps(const std::vector<std::string>& words, std::vector<AxisStep>& steps) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view second = i + 1 < words.size() ? std::string_view(words[i + 1]) : "";
    const StepWords* step = findStep(words[i], second);
    if (!step) {
      // knownName separates an unknown step from a known step with a wrong kind; for example,
      // "move fast" reports unknown kind 'fast'.
      if (!knownName(words[i])) return "unknown step '" + words[i] + "'";
      return "step '" + words[i] + "': unknown kind '" + std::string(second) + "'";
    }
    if (!step->second.empty()) ++i;
    AxisStep parsed{step->action, 0};
    if (step->number) {
      const std::string name =
          std::string(step->name) + (step->second.empty() ? "" : " " + std::string(step->second));
      // Example: "move abs 5000 wait" gives MoveAbs 5000, then Wait; a "sleep" with no word after
      // it fails here.
      if (++i >= words.size()) return "step '" + name + "' needs a number";
      // The range comes from the entry: 32-bit for moves and changes, 0 to 0xFFFF for a homing
      // mode, 0 to kMaxMs (an hour) for sleep.
      const std::optional<int64_t> number = parseSigned(words[i], step->min, step->max);
      if (!number) return "step '" + name + "': invalid number '" + words[i] + "'";
      parsed.value = *number;
    }
    // Steps are appended to whatever `steps` already holds; after an error, the steps parsed
    // before it remain.
    steps.push_back(parsed);
  }
  return {};
}

std::string axisStepText(const AxisStep& step) {
  for (const StepWords& words : kSteps) {
    if (words.action != step.action) continue;
    std::string text(words.name);
    if (!words.second.empty()) text += " " + std::string(words.second);
    // Steps without a number print no value, whatever `value` holds.
    if (words.number) text += " " + std::to_string(step.value);
    return text;
  }
  return {};
}

}  // namespace orvx::cli
