/*
 * Builds fixed-width display strings with plain string arithmetic: two-digit numbers, padded list
 * lines with an ID put in at a fixed column, and power values with a trimmed fraction.
 */
#include "device_texts.h"

#include <cmath>

namespace orvx::utility {
namespace {

constexpr size_t kNameField = 32;
constexpr size_t kAliasColumn = 21;

}  // namespace

std::string lastTwoDigits(unsigned value) {
  const unsigned last = value % 100;
  return (last < 10 ? "0" : "") + std::to_string(last);
}

std::string deviceListItem(unsigned index, const std::string& name, uint16_t alias) {
  std::string line = lastTwoDigits(index) + "  " + name;
  if (name.size() < kNameField) line.append(kNameField - name.size(), ' ');
  const std::string id = "[" + lastTwoDigits(alias) + "]";
  // The name starts at character 4, so names of 17 characters or more are split at position 21 by
  // the ID and continue after it.
  return line.substr(0, kAliasColumn) + id + line.substr(kAliasColumn);
}

std::string powerText(double value) {
  if (!std::isfinite(value)) value = 0;
  // Rounded half away from zero, as the display format rounds.
  const long long hundredths = std::llround(std::fabs(value) * 100);
  // The sign is taken from the rounded value, so -0.004 gives "00." without a minus.
  std::string text = hundredths != 0 && value < 0 ? "-" : "";
  const long long whole = hundredths / 100;
  text += (whole < 10 ? "0" : "") + std::to_string(whole) + ".";
  const long long fraction = hundredths % 100;
  if (fraction != 0) {
    text += std::to_string(fraction / 10);
    // 24.5 gives a fraction of 50: the 5 is written and the trailing 0 is dropped.
    if (fraction % 10 != 0) text += std::to_string(fraction % 10);
  }
  return text;
}

}  // namespace orvx::utility
