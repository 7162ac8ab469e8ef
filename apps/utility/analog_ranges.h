// The analog ranges of the test panel and the arithmetic between raw codes and values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvx::utility {

struct AnalogInputRange {
  const char* text;  // the list item (UTF-8)
  float fullScale;   // volts or milliamperes of the code 32767
};

// The analog-input range list of a device, chosen by its product code and revision.
std::span<const AnalogInputRange> analogInputRanges(uint32_t productCode, uint32_t revision);

struct AnalogOutputRange {
  const char* text;
  float minimum;
  float fullScale;
};

std::span<const AnalogOutputRange> voltageOutputRanges();
std::span<const AnalogOutputRange> currentOutputRanges();

// The raw code of an output value in a range of `fullScale`: value / fullScale × 32767 rounded
// to the nearest integer (halves to even), held within the signed 16-bit codes. Nothing while no
// range has been chosen (full scale 0).
std::optional<int16_t> analogOutputCode(double value, double fullScale);

// An input code in volts (or milliamperes): fullScale × code / 32767 with at least one integer
// digit and at most five decimals ("5", "0.12346", "-2.5").
std::string scaledInputText(double fullScale, int32_t code);

// An input code as four upper-case hexadecimal digits, the last four kept ("FFFF" for -1).
std::string hexInputText(int32_t code);

// Digital ports of 8 channels that hold `channels` channels.
unsigned portCount(unsigned channels);

}  // namespace orvx::utility
