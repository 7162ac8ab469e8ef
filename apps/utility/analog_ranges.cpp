/*
 * Holds the panel's fixed range tables and the arithmetic between raw codes and values. Input
 * lists are chosen by product code, and for one code also by revision; the voltage and current
 * output lists are fixed. Codes scale linearly, so 32767 stands for a range's full scale in both
 * directions of conversion.
 */
#include "analog_ranges.h"

#include <cmath>
#include <cstdio>

namespace orvx::utility {
namespace {

// The code for a range's full scale; converting a value multiplies by it, and converting a code
// divides by it.
constexpr double kFullCode = 32767;

// Product codes that choose an input range list. The QM-7209 follows the numbering of the
// maker's other 72xx modules.
constexpr uint32_t kQm7101 = 0x00001bbd;
constexpr uint32_t kQm7102 = 0x00001bbe;
constexpr uint32_t kQm7104 = 0x00001bc0;
constexpr uint32_t kQm7209 = 0x00e10009;
constexpr uint32_t kQn02 = 0x00f10002;
constexpr uint32_t kQn03 = 0x00f10003;

constexpr AnalogInputRange kQm7101Ranges[] = {
    {"00:Bipolar \u00B110V", 10}, {"01:Bipolar \u00B1 5V", 5}, {"02:Bipolar \u00B1 2.5V", 5},
    {"03:Unipolar 0-10V", 10},    {"04:Unipolar 20mV", 20},    {"05:Unipolar 4-20mV", 20},
};
constexpr AnalogInputRange kQnRanges[] = {
    {"00:Bipolar \u00B110V", 10},
    {"01:Bipolar \u00B1 5V", 5},
    {"02:Bipolar \u00B1 2.5V", 5},
    {"03:Unipolar 0-10V", 10},
};
constexpr AnalogInputRange kQm7104Ranges[] = {
    {"00:Bipolar \u00B110V", 10},       {"01:Bipolar \u00B1 5V", 5},
    {"02:Bipolar \u00B1 2.5V", 2.5},    {"03:Bipolar \u00B1 1.25V", 1.25},
    {"04:Bipolar \u00B1 625mV", 0.625}, {"05:Bipolar \u00B1 312mV", 0.312},
};
constexpr AnalogInputRange kQm7104NRanges[] = {
    {"00:Bipolar \u00B11.25V", 1.25}, {"01:Bipolar \u00B1 600mV", 0.6},
    {"02:Bipolar \u00B1 300mV", 0.3}, {"03:Bipolar \u00B1 125mV", 0.125},
    {"04:Bipolar \u00B1 80mV", 0.08}, {"05:Bipolar \u00B1 60mV", 0.06},
};
constexpr AnalogInputRange kQm7209Ranges[] = {
    {"Unipolar 0-20V", 20},
    {"Unipolar 0-20mA", 20},
};
constexpr AnalogInputRange kOtherRanges[] = {
    {"00:Bipolar \u00B110V", 10},
    {"01:Bipolar \u00B1 5V", 5},
    {"02:Bipolar \u00B1 2.5V", 2.5},
    {"03:Bipolar \u00B1 1.25V", 1.25},
};

constexpr AnalogOutputRange kVoltageRanges[] = {
    {"0:Unipolar 0  ~  5V", 0, 5},
    {"1:Bipolar  +/-   5V", -5, 5},
    {"2:Unipolar 0  ~ 10V", 0, 10},
    {"3:Bipolar +/-  10V", -10, 10},
};
constexpr AnalogOutputRange kCurrentRanges[] = {
    {"0:Unipolar 0  ~  10mA", 0, 10}, {"1:Bipolar  +/-   10mA", -10, 10},
    {"2:Unipolar 0  ~ 20mA", 0, 20},  {"3:Bipolar +/-  20mA", -20, 20},
    {"4:Unipolar 4 ~ 20mA", 4, 20},
};

}  // namespace

// Codes that share a table fall through to one return, and any code not listed gets the generic
// four-entry list.
std::span<const AnalogInputRange> analogInputRanges(uint32_t productCode, uint32_t revision) {
  switch (productCode) {
    case kQm7101:
    case kQm7102:
      return kQm7101Ranges;
    case kQn02:
    case kQn03:
      return kQnRanges;
    case kQm7209:
      return kQm7209Ranges;
    case kQm7104:
      // Only the revision's top 12 bits choose the list: 0 and 1 each pick their own table, and
      // any other value falls back to the generic list.
      if (revision >> 20 == 0) return kQm7104Ranges;
      if (revision >> 20 == 1) return kQm7104NRanges;
      return kOtherRanges;
    default:
      return kOtherRanges;
  }
}

std::span<const AnalogOutputRange> voltageOutputRanges() {
  return kVoltageRanges;
}

std::span<const AnalogOutputRange> currentOutputRanges() {
  return kCurrentRanges;
}

std::optional<int16_t> analogOutputCode(double value, double fullScale) {
  // Full scale 0 is what a frame holds before a range is chosen, so no code is made; NaN and
  // infinite values are refused as well.
  if (fullScale == 0 || !std::isfinite(value)) return std::nullopt;
  // nearbyint rounds halves to even in the default rounding mode.
  const double code = std::nearbyint(value / fullScale * kFullCode);
  // Clamped in double before the cast, so values beyond the range saturate: 10 in a 5 V range
  // gives 65534, kept as 32767, and 2.5 in a 5 V range gives 16383.5, which rounds to even 16384.
  return static_cast<int16_t>(std::fmax(INT16_MIN, std::fmin(INT16_MAX, code)));
}

std::string scaledInputText(double fullScale, int32_t code) {
  char text[48];
  std::snprintf(text, sizeof text, "%.5f", fullScale * code / kFullCode);
  std::string result = text;
  // %.5f always writes a point, so trimming trailing zeros stops at the point at worst: 10.00000
  // becomes "10." and then "10", and 0.50000 becomes "0.5".
  result.erase(result.find_last_not_of('0') + 1);
  if (result.back() == '.') result.pop_back();
  // A tiny negative result such as -0.000001 prints as -0.00000 and trims to "-0", which is shown
  // as "0".
  if (result == "-0") result = "0";
  return result;
}

std::string hexInputText(int32_t code) {
  char text[8];
  // Masking to the low 16 bits keeps negative codes to four digits, so they fit the buffer with
  // its terminator.
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(code) & 0xFFFF);
  return text;
}

unsigned portCount(unsigned channels) {
  // Rounds up: 12 channels give (12 + 7) / 8 = 2 ports, and 0 channels give 0 ports.
  return (channels + 7) / 8;
}

}  // namespace orvx::utility
