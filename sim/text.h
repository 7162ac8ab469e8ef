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

// The words from `first` on, joined, as pairs of hex digits ("0a1b" "2c" is 0a 1b 2c). False
// when a digit is not hex or one is left over; no words give no bytes.
bool parseHexBytes(const std::vector<std::string_view>& words, size_t first,
                   std::vector<uint8_t>& bytes);
// " 0a 1b 2c": each byte as two lower-case hex digits after a blank.
std::string hexBytes(const std::vector<uint8_t>& bytes);

// Parses a whole word as a decimal or 0x-hex number. False when it is not one or exceeds `max`.
bool parseNumber(std::string_view text, uint64_t max, uint64_t& value);
// The same with an optional leading '-', within [min, max] (min above INT64_MIN).
bool parseSigned(std::string_view text, int64_t min, int64_t max, int64_t& value);

}  // namespace orvx::sim
