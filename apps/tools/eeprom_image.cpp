/*
 * Formats the EEPROM image for display and converts it for writing. dumpRows cuts the image into
 * rows of 16 bytes, and dumpRow formats each row with appendHex. toWords packs byte pairs low byte
 * first into the words the write call takes.
 */
#include "eeprom_image.h"

#include <algorithm>

namespace orvx::tools {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHex(std::string& text, uint32_t value, int digits) {
  // Writes the most significant nibble first. For 0x7F0 with 4 digits the shifts are 12, 8, 4 and
  // 0, giving "07F0"; bits above the requested digits are dropped.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    text += kHexDigits[(value >> shift) & 0xF];
  }
}

}  // namespace

std::string dumpRow(size_t offset, std::span<const uint8_t> row) {
  std::string text;
  text.reserve(6 + 3 * kDumpRowBytes);
  appendHex(text, static_cast<uint32_t>(offset), 4);
  text += "  ";
  // Bytes past the sixteenth are not shown, so a row never outgrows the space reserved above.
  const size_t count = std::min(row.size(), kDumpRowBytes);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    appendHex(text, row[i], 2);
  }
  return text;
}

std::vector<std::string> dumpRows(std::span<const uint8_t> image) {
  std::vector<std::string> rows;
  for (size_t offset = 0; offset < image.size(); offset += kDumpRowBytes) {
    rows.push_back(
        dumpRow(offset, image.subspan(offset, std::min(kDumpRowBytes, image.size() - offset))));
  }
  return rows;
}

EepromWords toWords(const EepromBytes& image) {
  EepromWords words{};
  for (size_t n = 0; n < words.size(); ++n) {
    // Bytes 0x34 at 2n and 0x12 at 2n + 1 give word 0x1234.
    words[n] = static_cast<uint16_t>(image[2 * n] | (image[2 * n + 1] << 8));
  }
  return words;
}

}  // namespace orvx::tools
