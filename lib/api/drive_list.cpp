#include "api/drive_list.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

namespace orvx {
namespace {

constexpr size_t kDriveColumns = 7;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Values wrap modulo 2^32 rather than saturate, so only the low bits of an oversized number
// survive; the fields that matter are bytes or flags, and wrapping keeps the arithmetic defined.
uint32_t parseField(std::string_view field) {
  uint32_t value = 0;
  size_t hex = field.find("0x");
  if (hex != std::string_view::npos) {
    for (char c : field.substr(hex + 2)) {
      int digit = hexDigit(c);
      if (digit < 0) break;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
  }
  size_t pos = field.find_first_not_of(" \t");
  if (pos == std::string_view::npos) return 0;
  bool negative = field[pos] == '-';
  if (field[pos] == '-' || field[pos] == '+') ++pos;
  for (; pos < field.size() && field[pos] >= '0' && field[pos] <= '9'; ++pos) {
    value = value * 10 + static_cast<uint32_t>(field[pos] - '0');
  }
  return negative ? 0u - value : value;
}

// Reads one physical line and keeps its first kDriveLineLength characters; the rest of a longer
// line is consumed and dropped so that it cannot pass for a drive of its own. False at the end
// of the input.
bool readLine(std::istream& in, std::string& line) {
  line.clear();
  bool any = false;
  char c;
  while (in.get(c)) {
    any = true;
    if (c == '\n') break;
    if (line.size() < kDriveLineLength) line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// The seven columns of a line; false for a line with fewer.
bool splitColumns(std::string_view line, std::array<uint32_t, kDriveColumns>& values) {
  for (size_t column = 0; column < kDriveColumns; ++column) {
    const size_t comma = line.find(',');
    values[column] = parseField(line.substr(0, comma));
    if (column + 1 == kDriveColumns) return true;
    if (comma == std::string_view::npos) return false;
    line.remove_prefix(comma + 1);
  }
  return true;
}

// A drive with no axes, or with an axis count that is no byte at all, is no drive the library
// can set up: its line is ignored. More than four axes are limited to four. Either is reported.
bool usableAxisCount(uint32_t axes, uint16_t lineNumber, ErrorRing* errors) {
  if (axes == 0 || axes > 0xFF) {
    if (errors != nullptr) errors->pushDriveSetupError(0, lineNumber, axes, kDriveLineRefused);
    return false;
  }
  if (axes > kMaxAxesPerDrive && errors != nullptr) {
    errors->pushDriveSetupError(0, lineNumber, axes, kDriveAxesLimited);
  }
  return true;
}

// Adds the drive of one line; a line with fewer than seven columns adds nothing.
void parseLine(std::string_view line, uint16_t lineNumber, DriveList& list, ErrorRing* errors) {
  if (line.empty()) return;
  if (line.substr(0, line.find(',')) == "VendorID") return;
  std::array<uint32_t, kDriveColumns> values{};
  if (!splitColumns(line, values) || !usableAxisCount(values[2], lineNumber, errors)) return;
  DriveEntry& entry = list.entries[list.count++];
  entry.vendorId = values[0];
  entry.productCode = values[1];
  entry.axisCount = static_cast<uint8_t>(std::min<uint32_t>(values[2], kMaxAxesPerDrive));
  entry.spare = static_cast<uint8_t>(values[3]);
  entry.actualTorqueFlag = values[4] == 1;
  entry.velocityFlag = values[5] == 1;
  entry.torqueFlag = values[6] == 1;
}

}  // namespace

DriveKind driveKindOf(const DriveEntry& entry) {
  if (entry.torqueFlag) return DriveKind::Torque;
  if (entry.velocityFlag) {
    return entry.actualTorqueFlag ? DriveKind::VelocityTorqueActual : DriveKind::Velocity;
  }
  return entry.actualTorqueFlag ? DriveKind::PositionTorqueActual : DriveKind::Position;
}

uint16_t axisOutputBlockSize(DriveKind kind) {
  switch (kind) {
    case DriveKind::Position:
    case DriveKind::PositionTorqueActual:
      return 19;
    case DriveKind::Velocity:
    case DriveKind::VelocityTorqueActual:
      return 23;
    case DriveKind::Torque:
      return 29;
  }
  return 19;
}

uint16_t axisInputBlockSize(DriveKind kind) {
  switch (kind) {
    case DriveKind::Position:
    case DriveKind::Velocity:
      return 17;
    case DriveKind::PositionTorqueActual:
    case DriveKind::VelocityTorqueActual:
    case DriveKind::Torque:
      return 19;
  }
  return 17;
}

void readDriveList(std::istream& in, DriveList& list, ErrorRing* errors) {
  list = DriveList{};
  std::string line;
  for (uint16_t number = 1; list.count < kMaxDriveEntries && readLine(in, line); ++number) {
    parseLine(line, number, list, errors);
  }
}

bool readDriveListFile(const std::string& path, DriveList& list, ErrorRing* errors) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    list = DriveList{};
    return false;
  }
  readDriveList(file, list, errors);
  return true;
}

const DriveEntry* findDrive(const DriveList& list, uint32_t vendorId, uint32_t productCode) {
  for (size_t i = 0; i < list.count; ++i) {
    const DriveEntry& entry = list.entries[i];
    if (entry.vendorId == vendorId && entry.productCode == productCode) return &entry;
  }
  return nullptr;
}

}  // namespace orvx
