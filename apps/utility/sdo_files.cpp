/*
 * Reads and writes the two SDO file kinds through app::IniFile. Each object sits in its own
 * section, SDO0 to SDOn-1, and INFO/TOTAL gives n, capped at kMaxSdoObjects. Description files
 * (TYPE INIT) are parsed leniently: a bad number reads as its leading digits or 0. Settings files
 * (TYPE BACKUP) must also match the device id, and their INDEX, SUB and VALUE must be whole
 * numbers in range, since those values go back to a device. The helpers at the end format flags,
 * hex numbers and file names for the grid.
 */
#include "sdo_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <limits>

#include "ini_file.h"

namespace orvx::utility {
namespace {

using app::IniFile;

// Only spaces and tabs are trimmed; a blank text gives an empty string.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The number that the text starts with, as a lenient reader takes it (0 when there is none).
long leadingNumber(const std::string& text, int base) {
  // from_chars accepts no "0x" prefix and no '+' sign: "1A zz" in base 16 gives 26, and "zz" gives
  // 0.
  const std::string t = trimmed(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value, base);
  (void)end;
  if (error == std::errc::result_out_of_range) return value < 0 ? LONG_MIN : LONG_MAX;
  return error == std::errc() ? static_cast<long>(value) : 0;
}

// The whole text as a number of at most `max`, for values that are written to a device.
template <typename Number>
bool exactNumber(const std::string& text, int base, Number max, Number& out) {
  // Empty text, trailing characters and values outside the type's range are refused: in base 16,
  // "FF" fits uint8_t, while "100" (256) and "-1" do not.
  const std::string t = trimmed(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value, base);
  if (t.empty() || error != std::errc() || end != t.data() + t.size()) return false;
  if (value < std::numeric_limits<Number>::min() || value > static_cast<long long>(max)) {
    return false;
  }
  out = static_cast<Number>(value);
  return true;
}

std::string withoutNuls(std::string text) {
  // NULs are removed before TYPE is compared, so "INIT" followed by NULs still matches.
  std::erase(text, '\0');
  return text;
}

std::string section(size_t i) {
  // section(3) is "SDO3".
  return "SDO" + std::to_string(i);
}

uint8_t flagOf(const std::string& text) {
  const long flag = leadingNumber(text, 10);
  // A flag outside 0 to 255 becomes 0, which flagText shows as "?".
  return flag >= 0 && flag <= 0xFF ? static_cast<uint8_t>(flag) : 0;
}

SdoDescription describedObject(const IniFile& file, size_t i) {
  const std::string s = section(i);
  SdoDescription d;
  // Missing keys read as "0"; names and comments are cut to kSdoTextLength characters.
  d.name = file.value(s, "NAME", "0").substr(0, kSdoTextLength);
  // The cast keeps the low 16 bits: INDEX "12345" (0x12345) becomes 0x2345.
  d.index = static_cast<uint16_t>(leadingNumber(file.value(s, "INDEX", "0"), 16));
  d.subIndex = static_cast<uint8_t>(leadingNumber(file.value(s, "SUB", "0"), 16));
  d.flag = flagOf(file.value(s, "FLAG", "0"));
  d.comment = file.value(s, "COMMENT", "0").substr(0, kSdoTextLength);
  const long size = leadingNumber(file.value(s, "SIZE", "4"), 10);
  // Any SIZE other than 1 or 2 counts as 4: "3" gives 4.
  d.size = size == 1 || size == 2 ? static_cast<uint8_t>(size) : 4;
  return d;
}

// The lenient parse fills in name, flag, comment and size. INDEX, SUB and VALUE are then parsed
// again strictly, VALUE in decimal, and the first one that fails makes the result false.
bool settingsObject(const IniFile& file, size_t i, SdoDescription& d) {
  d = describedObject(file, i);
  const std::string s = section(i);
  return exactNumber<uint16_t>(file.value(s, "INDEX", "0"), 16, 0xFFFF, d.index) &&
         exactNumber<uint8_t>(file.value(s, "SUB", "0"), 16, 0xFF, d.subIndex) &&
         exactNumber<int32_t>(file.value(s, "VALUE", "0"), 10, INT32_MAX, d.value);
}

SdoFile failure(SdoFile::Status status, std::string detail) {
  SdoFile file;
  file.status = status;
  file.detail = std::move(detail);
  return file;
}

// Zero or a negative total gives no objects; 900 gives 720.
size_t objectCount(long total) {
  return total <= 0 ? 0 : static_cast<size_t>(std::min<long>(total, kMaxSdoObjects));
}

}  // namespace

std::string descriptionFileName(uint32_t productCode, uint32_t revision) {
  std::string major = hexText(revision >> 20);
  // The major value is at most 0xFFF. Padding applies only to decimal digits: major 0xA gives "A"
  // unpadded, so product 0x1BC3 becomes "1BC3A.ini".
  if (major.find_first_not_of("0123456789") == std::string::npos && major.size() < 3) {
    major.insert(0, 3 - major.size(), '0');
  }
  return hexText(productCode) + major + ".ini";
}

std::string flagText(uint8_t flag) {
  switch (flag) {
    case 1:
      return "R";
    case 2:
      return "W";
    case 3:
      return "R/W";
    default:
      return "?";
  }
}

uint8_t flagOfText(const std::string& text) {
  if (text == "R") return 1;
  if (text == "W") return 2;
  if (text == "R/W") return 3;
  return 0;
}

std::string hexText(unsigned value) {
  // 12 bytes hold the 8 hex digits of a 32-bit value plus the terminator.
  char text[12];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

SdoFile readDescriptionFile(const std::string& path) {
  IniFile ini;
  if (!ini.load(path)) return failure(SdoFile::Status::kUnreadable, path);
  const std::string type = withoutNuls(ini.value("INFO", "TYPE", "0"));
  if (type != "INIT") return failure(SdoFile::Status::kTypeError, type);
  const std::string total = ini.value("INFO", "TOTAL", "0");
  SdoFile file;
  const long count = leadingNumber(total, 10);
  // The overflow failure starts with no objects, so the objects read below are appended to it and
  // returned together with the kOverflow status.
  if (count > kMaxSdoObjects) file = failure(SdoFile::Status::kOverflow, total);
  for (size_t i = 0; i < objectCount(count); ++i) file.objects.push_back(describedObject(ini, i));
  return file;
}

SdoFile readSettingsFile(const std::string& path, const std::string& deviceId) {
  IniFile ini;
  if (!ini.load(path)) return failure(SdoFile::Status::kUnreadable, path);
  const std::string type = withoutNuls(ini.value("INFO", "TYPE", "0"));
  if (type != "BACKUP") return failure(SdoFile::Status::kTypeError, type);
  const std::string id = ini.value("INFO", "DEVICEID", "0");
  // The device id is compared as exact text, with no trimming.
  if (id != deviceId) return failure(SdoFile::Status::kIdError, id);
  const std::string total = ini.value("INFO", "TOTAL", "0");
  const long count = leadingNumber(total, 10);
  // Unlike a description file, a settings file over the limit gives back no objects.
  if (count > kMaxSdoObjects) return failure(SdoFile::Status::kOverflow, total);
  SdoFile file;
  file.objects.resize(objectCount(count));
  for (size_t i = 0; i < file.objects.size(); ++i) {
    // Reading stops at the first bad section, which is named in detail: a VALUE of "12x" in SDO4
    // gives kBadValue with "SDO4".
    if (!settingsObject(ini, i, file.objects[i])) {
      return failure(SdoFile::Status::kBadValue, section(i));
    }
  }
  return file;
}

bool writeSettingsFile(const std::string& path, const std::string& deviceId,
                       const std::vector<SettingsRow>& rows) {
  IniFile ini;
  ini.load(path);  // a new file starts empty
  ini.setValue("INFO", "TOTAL", std::to_string(rows.size()));
  ini.setValue("INFO", "DEVICEID", deviceId);
  ini.setValue("INFO", "TYPE", "BACKUP");
  // Sections left over from an earlier, longer export stay in the file, but readers stop at TOTAL.
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string s = section(i);
    ini.setValue(s, "NAME", rows[i].name);
    ini.setValue(s, "INDEX", rows[i].index);
    ini.setValue(s, "SUB", rows[i].subIndex);
    // The flag text is stored as its number, and unknown text is stored as "0".
    ini.setValue(s, "FLAG", std::to_string(flagOfText(rows[i].flag)));
    ini.setValue(s, "COMMENT", rows[i].comment);
    ini.setValue(s, "VALUE", rows[i].value);
  }
  return ini.save(path);
}

}  // namespace orvx::utility
