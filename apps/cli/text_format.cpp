/*
 * Turns command-line text into numbers and results into text. It holds bounded integer parsers,
 * the hex helpers that hexDump builds on, a progress line, AL state names and two builders. Table
 * stores rows and works out column widths only when printed. Json appends to one string and keeps
 * a stack of open containers, so separate() knows when a comma is due; a flag suppresses the comma
 * right after a key. Each begin call must be matched by its end call, in order.
 */
#include "text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvx::cli {

std::optional<uint64_t> parseUnsigned(std::string_view text, uint64_t max) {
  uint64_t base = 10;
  // The prefix counts only with something after it, so "0x" on its own stays decimal and fails on
  // the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t result = 0;
  for (char c : text) {
    uint64_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint64_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint64_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint64_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // A digit above `max` would wrap the subtraction below.
    if (digit > max || result > (max - digit) / base) return std::nullopt;
    // The check above keeps result * base + digit within max. With max 255, "0x100" reaches result
    // 16 before its last digit, and 16 > (255 - 0) / 16 = 15 rejects it.
    result = result * base + digit;
  }
  return result;
}

std::optional<int64_t> parseSigned(std::string_view text, int64_t min, int64_t max) {
  // Without a '-', the value must fit under max, so a negative max rejects every such text. The
  // cast to int64 cannot wrap, because the magnitude is at most max.
  if (text.empty() || text[0] != '-') {
    std::optional<uint64_t> magnitude =
        max < 0 ? std::nullopt : parseUnsigned(text, static_cast<uint64_t>(max));
    if (!magnitude || static_cast<int64_t>(*magnitude) < min) return std::nullopt;
    return static_cast<int64_t>(*magnitude);
  }
  text.remove_prefix(1);
  // A '-' is refused outright when min is not negative, so "-0" fails for a range that starts at
  // 0.
  if (min >= 0) return std::nullopt;
  // |min| computed without overflowing for INT64_MIN.
  std::optional<uint64_t> magnitude = parseUnsigned(text, static_cast<uint64_t>(-(min + 1)) + 1);
  if (!magnitude) return std::nullopt;
  // Negating magnitude - 1 and then subtracting 1 reaches INT64_MIN for a magnitude of 2^63, which
  // a plain negation could not. For "-5" with min -10, the limit is 10 and the result is -4 - 1 =
  // -5; "-0" gives 0.
  int64_t result = *magnitude == 0 ? 0 : -static_cast<int64_t>(*magnitude - 1) - 1;
  if (result > max) return std::nullopt;
  return result;
}

std::string hex(uint64_t value, int digits) {
  char buffer[24];
  // %0*llX pads to at least `digits` digits; 24 bytes hold "0x", 16 hex digits and the terminator.
  std::snprintf(buffer, sizeof(buffer), "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return buffer;
}

std::string hexBytes(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    // High nibble first, so 0x0F prints as "0F".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string hexDump(std::span<const uint8_t> bytes) {
  constexpr size_t kRow = 16;
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += kRow) {
    // The last row takes only what is left: 20 bytes give a row of 16 at 0x0000 and a row of 4 at
    // 0x0010.
    text += hex(at, 4) + "  " + hexBytes(bytes.subspan(at, std::min(kRow, bytes.size() - at)));
    text += '\n';
  }
  return text;
}

std::string progressLine(uint64_t done, uint64_t total, double bytesPerSecond) {
  constexpr int kMarks = 30;
  // A done count beyond the total is capped at a full bar. For 51200 of 204800 the fraction is
  // 0.25, which gives 7 marks (7.5 truncated) and 25%.
  const double fraction = total == 0 ? 1.0 : std::min(1.0, double(done) / double(total));
  const auto marks = static_cast<int>(fraction * kMarks);
  char rate[32] = "-";
  // A negative rate leaves the "-" the buffer started with.
  if (bytesPerSecond >= 0) std::snprintf(rate, sizeof rate, "%.1f KiB/s", bytesPerSecond / 1024);
  char text[160];
  std::snprintf(text, sizeof text, "[%s%s] %llu/%llu bytes  %3d%%  %s",
                std::string(static_cast<size_t>(marks), '#').c_str(),
                std::string(static_cast<size_t>(kMarks - marks), '.').c_str(),
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                static_cast<int>(fraction * 100), rate);
  return text;
}

std::string alStateName(int32_t state) {
  std::string name;
  // Only the low nibble picks the name; any other nibble value, such as 5, is shown as hex.
  switch (state & 0x0F) {
    case 1:
      name = "INIT";
      break;
    case 2:
      name = "PRE-OP";
      break;
    case 3:
      name = "BOOT";
      break;
    case 4:
      name = "SAFE-OP";
      break;
    case 8:
      name = "OP";
      break;
    default:
      return hex(static_cast<uint32_t>(state), 2);
  }
  // Any bit above the error bit makes the whole value hex: 0x14 reads "SAFE-OP+ERROR", but 0x24
  // reads "0x24".
  if ((state & ~0x1F) != 0) return hex(static_cast<uint32_t>(state), 2);
  return (state & 0x10) ? name + "+ERROR" : name;
}

void Table::print(std::ostream& out) const {
  std::vector<size_t> widths;
  // Widths start from the headers and grow with each cell. Cells past the last column are neither
  // measured nor printed.
  for (const Column& column : columns_) widths.push_back(column.header.size());
  for (const auto& row : rows_) {
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], row[i].size());
    }
  }
  std::vector<std::string> headers;
  bool anyHeader = false;
  for (const Column& column : columns_) {
    headers.push_back(column.header);
    anyHeader = anyHeader || !column.header.empty();
  }
  if (anyHeader) printRow(out, headers, widths);
  for (const auto& row : rows_) printRow(out, row, widths);
}

void Table::printRow(std::ostream& out, const std::vector<std::string>& cells,
                     const std::vector<size_t>& widths) const {
  std::string line;
  for (size_t i = 0; i < columns_.size(); ++i) {
    // A short row is filled out with empty cells, so every line has all its columns.
    const std::string cell = i < cells.size() ? cells[i] : std::string();
    std::string padding(widths[i] - std::min(widths[i], cell.size()), ' ');
    if (i > 0) line += "  ";
    line += columns_[i].align == Align::Right ? padding + cell : cell + padding;
  }
  // Right-aligned padding or empty trailing cells would leave blanks at the end; they are cut
  // here. A line of only blanks becomes empty, because npos + 1 wraps to 0.
  line.erase(line.find_last_not_of(' ') + 1);
  out << line << '\n';
}

void Json::separate() {
  // A value right after a key takes no comma, and that one value uses up the flag.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // At top level there is no open container, so values are appended without separators.
  if (first_.empty()) return;
  if (!first_.back()) text_ += ',';
  first_.back() = false;
}

Json& Json::beginObject() {
  separate();
  text_ += '{';
  first_.push_back(true);
  return *this;
}

Json& Json::endObject() {
  // Closing does not call separate(); it pops this container's flag, so the parent's flag decides
  // the comma before the parent's next value.
  text_ += '}';
  first_.pop_back();
  return *this;
}

Json& Json::beginArray() {
  separate();
  text_ += '[';
  first_.push_back(true);
  return *this;
}

Json& Json::endArray() {
  text_ += ']';
  first_.pop_back();
  return *this;
}

Json& Json::key(std::string_view name) {
  // The name is written as a string value, which also writes any comma before the member;
  // afterKey_ then stops the member's value from adding another.
  value(name);
  text_ += ':';
  afterKey_ = true;
  return *this;
}

Json& Json::value(int64_t number) {
  separate();
  text_ += std::to_string(number);
  return *this;
}

Json& Json::value(double number) {
  // Non-finite numbers have no JSON form, so they go through null(), which does its own
  // separation.
  if (!std::isfinite(number)) return null();
  separate();
  char buffer[32];
  // %.7g keeps seven significant digits, so very large or small values appear in exponent form,
  // such as 1e+10.
  std::snprintf(buffer, sizeof(buffer), "%.7g", number);
  text_ += buffer;
  return *this;
}

Json& Json::value(std::string_view text) {
  separate();
  text_ += '"';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text_ += '\\';
      text_ += c;
    } else if (byte < 0x20 || byte > 0x7E) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", byte);
      text_ += escape;
    } else {
      text_ += c;
    }
  }
  text_ += '"';
  return *this;
}

Json& Json::null() {
  separate();
  text_ += "null";
  return *this;
}

Json& byteArray(Json& json, std::span<const uint8_t> bytes) {
  json.beginArray();
  // Each byte is widened to int64 so the integer overload is chosen, writing 255 rather than a
  // character.
  for (uint8_t byte : bytes) json.value(int64_t{byte});
  return json.endArray();
}

}  // namespace orvx::cli
