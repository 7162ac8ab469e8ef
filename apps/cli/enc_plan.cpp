/*
 * Turns the words a user writes after CHANNEL into an EncPlan by matching them against the fixed
 * table kForms. parseEncAction walks the table in order. For each form, matchWords tells how many
 * leading words name the action, and the form is taken only when the remaining word count equals
 * its number of Arguments. parseNumbers then range-checks those remaining words and stores the
 * action and values in the plan. Several forms share words and differ only in how many numbers
 * they take, so the count of trailing words is what picks among them.
 */
#include "enc_plan.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "text_format.h"

namespace orvx::cli {
namespace {

// A numeric parameter of a form: `name` labels it in error messages, and [min, max] is the
// inclusive range handed to parseSigned.
struct Argument {
  std::string_view name;
  int64_t min;
  int64_t max;
};

// The 32-bit bounds keep values within what EncSession later narrows to int32_t.
constexpr Argument kCount{"COUNT", INT32_MIN, INT32_MAX};
constexpr Argument kPosition{"POSITION", INT32_MIN, INT32_MAX};
constexpr Argument kStart{"START", INT32_MIN, INT32_MAX};
constexpr Argument kInterval{"INTERVAL", INT32_MIN, INT32_MAX};
constexpr Argument kFlag{"FLAG", 0, 1};
constexpr Argument kByte{"VALUE", 0, 0xFF};
constexpr Argument kWord{"VALUE", 0, 0xFFFF};
constexpr Argument kIndex{"INDEX", 0, 0xFFFF};
constexpr Argument kEntry{"K", 0, 511};
constexpr Argument kTrigger{"TRIGGER", 0, 0xFF};
constexpr Argument kFirstBits{"FIRST", 0, 0xFF};
constexpr Argument kSecondBits{"SECOND", 0, 0xFF};

// One way of writing an action: its words, then up to three numbers. A fixed value (on, off)
// comes as `value`.
struct Form {
  std::string_view words;
  EncAction action;
  std::array<const Argument*, 3> arguments{};
  // When set, this fixed value is pushed before any parsed numbers, so "latch on" yields values
  // {1} and "latch off" yields {0}.
  int64_t value = -1;  // -1: none
};

const Form kForms[] = {
    {"read", EncAction::Read},
    {"set", EncAction::SetCount, {&kCount}},
    {"reset", EncAction::ResetCount},
    {"mode", EncAction::GetMode},
    {"mode", EncAction::SetMode, {&kByte}},
    {"latch", EncAction::LatchRead},
    {"latch on", EncAction::LatchEnable, {}, 1},
    {"latch off", EncAction::LatchEnable, {}, 0},
    {"latch reset", EncAction::LatchReset},
    {"exlatch", EncAction::ExLatchRead},
    {"exlatch on", EncAction::ExLatchEnable, {}, 1},
    {"exlatch off", EncAction::ExLatchEnable, {}, 0},
    {"exlatch reset", EncAction::ExLatchReset},
    {"compare equid", EncAction::CompareEquid, {&kStart, &kInterval}},
    {"compare equid", EncAction::CompareEquid, {&kStart, &kInterval, &kFlag}},
    {"compare array", EncAction::CompareArray},
    {"compare off", EncAction::CompareOff},
    {"compare next", EncAction::CompareNext},
    {"compare trigger", EncAction::GetTrigger},
    {"compare trigger", EncAction::SetTrigger, {&kWord}},
    {"compare end", EncAction::GetEndIndex},
    {"compare end", EncAction::SetEndIndex, {&kIndex}},
    {"compare entry", EncAction::GetEntry, {&kEntry}},
    {"compare entry", EncAction::SetEntry, {&kEntry, &kPosition, &kTrigger}},
    {"abs", EncAction::AbsRead},
    {"abs bits", EncAction::GetAbsBits},
    {"abs bits", EncAction::SetAbsBits, {&kFirstBits, &kSecondBits}},
    {"abs mode", EncAction::GetAbsMode},
    {"abs mode", EncAction::SetAbsMode, {&kByte}},
    {"abs state", EncAction::AbsState},
    {"abs check", EncAction::AbsCheck},
    {"abs check reset", EncAction::AbsCheckReset},
};

// Splits on single spaces. For example, "compare equid" gives {"compare", "equid"}; two spaces in
// a row would yield an empty part.
std::vector<std::string_view> split(std::string_view words) {
  std::vector<std::string_view> parts;
  while (!words.empty()) {
    const size_t space = words.find(' ');
    parts.push_back(words.substr(0, space));
    words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
  }
  return parts;
}

// Arguments fill the array from the front, so the first null pointer ends the count.
size_t argumentCount(const Form& form) {
  size_t count = 0;
  while (count < form.arguments.size() && form.arguments[count] != nullptr) ++count;
  return count;
}

// The number of leading words of `given` that name `form`'s action; 0 when they do not.
size_t matchWords(const Form& form, const std::vector<std::string>& given) {
  const std::vector<std::string_view> words = split(form.words);
  if (given.size() < words.size()) return 0;
  for (size_t i = 0; i < words.size(); ++i) {
    if (given[i] != words[i]) return 0;
  }
  return words.size();
}

// The caller guarantees that `given` holds at least `first` plus argumentCount(form) entries. On a
// bad number the plan's action and earlier values are already written. For example, "compare entry
// 600" fails with "K: invalid value '600' (0 to 511)".
std::string parseNumbers(const Form& form, const std::vector<std::string>& given, size_t first,
                         EncPlan& plan) {
  plan.action = form.action;
  plan.values.clear();
  if (form.value >= 0) plan.values.push_back(form.value);
  for (size_t i = 0; i < argumentCount(form); ++i) {
    const Argument& argument = *form.arguments[i];
    const std::string& text = given[first + i];
    const std::optional<int64_t> number = parseSigned(text, argument.min, argument.max);
    if (!number) {
      return std::string(argument.name) + ": invalid value '" + text + "' (" +
             std::to_string(argument.min) + " to " + std::to_string(argument.max) + ")";
    }
    plan.values.push_back(*number);
  }
  return {};
}

}  // namespace

// Joins the words first, so both error messages show the action exactly as typed. With no words
// the action is Read.
std::string parseEncAction(const std::vector<std::string>& words, EncPlan& plan) {
  plan.words.clear();
  for (const std::string& word : words) plan.words += (plan.words.empty() ? "" : " ") + word;
  if (words.empty()) {
    plan.action = EncAction::Read;
    plan.words = "read";
    return {};
  }
  // Separates an unknown action from a known one with the wrong count. "mode 1 2" matches both
  // "mode" forms, but neither takes two numbers, so it reports the wrong count.
  bool named = false;
  for (const Form& form : kForms) {
    const size_t used = matchWords(form, words);
    if (used == 0) continue;
    named = true;
    // The first form whose words and count both fit wins. "latch on" first matches "latch" with
    // one word left over, which is skipped because that form takes no numbers, and then matches
    // "latch on" exactly. The two "compare equid" rows accept either two or three numbers.
    if (words.size() - used == argumentCount(form)) return parseNumbers(form, words, used, plan);
  }
  if (!named) return "unknown action '" + plan.words + "' (see 'orvx enc --help')";
  return "'" + plan.words + "': wrong number of values (see 'orvx enc --help')";
}

}  // namespace orvx::cli
