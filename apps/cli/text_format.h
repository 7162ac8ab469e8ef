// Number parsing and the output forms of orvx: aligned tables, hex dumps and compact JSON.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvx::cli {

// Decimal digits, or "0x"/"0X" and hex digits; no sign, blanks or suffix. Empty when the text is
// not such a number or is above `max`.
std::optional<uint64_t> parseUnsigned(std::string_view text, uint64_t max);

// As parseUnsigned with an optional leading '-'; empty outside [min, max].
std::optional<int64_t> parseSigned(std::string_view text, int64_t min, int64_t max);

// "0x" and `digits` upper-case hex digits (more when the value needs them).
std::string hex(uint64_t value, int digits);

// Bytes as upper-case hex pairs separated by one blank ("01 00 FF"); empty for no bytes.
std::string hexBytes(std::span<const uint8_t> bytes);

// A hex dump, 16 bytes a row, each row led by the address of its first byte
// ("0x0010  00 01 ... 0F"); the last row may be shorter. Ends with a newline unless empty.
std::string hexDump(std::span<const uint8_t> bytes);

// One line of a transfer's progress: a bar of 30 marks, bytes done of the total, the percentage
// and the rate ("[###.....] 51200/204800 bytes  25%  120.5 KiB/s"); a rate below 0 shows
// as "-". An empty transfer counts as complete.
std::string progressLine(uint64_t done, uint64_t total, double bytesPerSecond);

// Name of an AL state as the segment reports it: "INIT", "PRE-OP", "BOOT", "SAFE-OP", "OP",
// with "+ERROR" when the error bit (0x10) is set; other values as hex.
std::string alStateName(int32_t state);

// Text columns padded to the widest cell; two blanks between columns, no trailing blanks. The
// header line is left out when every header is empty.
class Table {
 public:
  enum class Align { Left, Right };
  struct Column {
    std::string header;
    Align align = Align::Left;
  };
  explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}
  // A row has one cell per column.
  void addRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  void print(std::ostream& out) const;

 private:
  void printRow(std::ostream& out, const std::vector<std::string>& cells,
                const std::vector<size_t>& widths) const;
  std::vector<Column> columns_;
  std::vector<std::vector<std::string>> rows_;
};

// Builds one compact JSON value. Strings are 8-bit text from devices and adapters: bytes above
// 0x7F are taken as Latin-1 and written as \u00XX, so the output is valid JSON whatever they hold.
class Json {
 public:
  Json& beginObject();
  Json& endObject();
  Json& beginArray();
  Json& endArray();
  Json& key(std::string_view name);
  Json& value(int64_t number);
  Json& value(double number);  // NaN and infinities are written as null
  Json& value(std::string_view text);
  Json& value(const char* text) { return value(std::string_view(text)); }
  Json& null();
  // A member of an object: key and value.
  template <std::integral T>
  Json& field(std::string_view name, T number) {
    return key(name).value(static_cast<int64_t>(number));
  }
  Json& field(std::string_view name, double number) { return key(name).value(number); }
  Json& field(std::string_view name, std::string_view text) { return key(name).value(text); }
  const std::string& text() const { return text_; }

 private:
  void separate();
  std::string text_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool afterKey_ = false;
};

// Bytes as a JSON array of numbers.
Json& byteArray(Json& json, std::span<const uint8_t> bytes);

}  // namespace orvx::cli
