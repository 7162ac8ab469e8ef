// Small text helpers shared by the segment file parser and the control channel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvx::sim {

// Splits at blanks (space, tab, carriage return).
std::vector<std::string_view> splitWords(std::string_view line);

// `value` as 0x-prefixed upper-case hex of at least `digits` digits.
std::string hexText(uint64_t value, int digits);

// Parses a whole word as a decimal or 0x-hex number. False when it is not one or exceeds `max`.
bool parseNumber(std::string_view text, uint64_t max, uint64_t& value);

}  // namespace orvx::sim
