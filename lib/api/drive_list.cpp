#include "api/drive_list.h"

#include <algorithm>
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

void storeField(DriveEntry& entry, size_t column, uint32_t value) {
  switch (column) {
    case 0:
      entry.vendorId = value;
      break;
    case 1:
      entry.productCode = value;
      break;
    case 2:
      entry.axisCount = std::min<uint8_t>(value & 0xFF, kMaxAxesPerDrive);
      break;
    case 3:
      entry.spare = value & 0xFF;
      break;
    case 4:
      entry.actualTorqueFlag = value == 1;
      break;
    case 5:
      entry.velocityFlag = value == 1;
      break;
    case 6:
      entry.torqueFlag = value == 1;
      break;
  }
}

// Fills the entry at list.count from one line; the count advances once the seventh column is in.
void parseLine(std::string_view line, DriveList& list) {
  if (line.empty()) return;
  if (line.substr(0, line.find(',')) == "VendorID") return;
  DriveEntry& entry = list.entries[list.count];
  for (size_t column = 0; column < kDriveColumns; ++column) {
    size_t comma = line.find(',');
    storeField(entry, column, parseField(line.substr(0, comma)));
    if (column + 1 == kDriveColumns) {
      ++list.count;
      return;
    }
    if (comma == std::string_view::npos) return;
    line.remove_prefix(comma + 1);
  }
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

void readDriveList(std::istream& in, DriveList& list) {
  list = DriveList{};
  std::string line;
  while (list.count < kMaxDriveEntries && readLine(in, line)) parseLine(line, list);
  // An incomplete last line must not leave half an entry behind the count.
  if (list.count < kMaxDriveEntries) list.entries[list.count] = DriveEntry{};
}

bool readDriveListFile(const std::string& path, DriveList& list) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    list = DriveList{};
    return false;
  }
  readDriveList(file, list);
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
