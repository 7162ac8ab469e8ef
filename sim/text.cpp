/*
 * Text helpers for the simulator's command words: splitting a line on blanks, parsing bounded
 * decimal or 0x-hex numbers (unsigned and signed) and hex byte strings, and formatting numbers and
 * bytes as hex.
 */
#include "sim/text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace orvx::sim {

std::string hexText(uint64_t value, int digits) {
  char text[24];
  // digits is a minimum width with uppercase digits; the buffer holds "0x" plus 16 digits.
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

bool parseHexBytes(const std::vector<std::string_view>& words, size_t first,
                   std::vector<uint8_t>& bytes) {
  std::string digits;
  // Words are joined first, so "01 02" and "0102" give the same bytes. The bytes are appended to
  // what the vector already holds, and a failure can leave some bytes added.
  for (size_t i = first; i < words.size(); ++i) digits += words[i];
  if (digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    uint8_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
    if (ec != std::errc() || end != digits.data() + i + 2) return false;
    bytes.push_back(value);
  }
  return true;
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (uint8_t b : bytes) {
    // Each byte is written with a leading space: {0x0a, 0xff} gives " 0a ff".
    std::snprintf(byte, sizeof byte, " %02x", b);
    text += byte;
  }
  return text;
}

std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    // Spaces, tabs and carriage returns separate words; a blank line gives no words.
    const size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

bool parseNumber(std::string_view text, uint64_t max, uint64_t& value) {
  int base = 10;
  // "0x" on its own is left as decimal and fails on the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Empty text, trailing characters, overflow or a value above max all fail; value may be written
  // even when the result is false.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value <= max;
}

bool parseSigned(std::string_view text, int64_t min, int64_t max, int64_t& value) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  uint64_t magnitude = 0;
  // The negative limit is a magnitude: min -128 allows "-128".
  const uint64_t bound = negative ? static_cast<uint64_t>(-min) : static_cast<uint64_t>(max);
  // A minus sign is rejected when min is not negative.
  if ((negative && min >= 0) || !parseNumber(text, bound, magnitude)) return false;
  value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return value >= min && value <= max;
}

}  // namespace orvx::sim
