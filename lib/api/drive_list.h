// The list of CiA 402 drives of other vendors that the library drives, read from a small CSV file
// (./DriveInfo.csv in the current directory), and the PDO layout kind each one gets.
//
// File format: one drive per line, comma-separated: vendor ID, product code, axis count, spare,
// actual-torque flag, velocity flag, torque flag. A field holding "0x" is read as the hex digits
// after it, any other field as a decimal number (optional sign; digits up to the first other
// character; an empty field is 0). A line whose first field is exactly "VendorID" is a header.
// Only the first 127 characters of a line count: the rest of a longer line is discarded, never
// read as a line of its own. A line with fewer than seven fields adds no drive (the next line
// fills that entry from its first column). Fields after the seventh are ignored, and so are blank
// lines. A line whose axis count is 0 or above 255 adds no drive, a count above 4 is limited to
// 4; both are reported as a DriveSetupError.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>

#include "master/error_ring.h"

namespace orvx {

inline constexpr size_t kMaxDriveEntries = 100;
inline constexpr size_t kDriveLineLength = 127;
inline constexpr uint8_t kMaxAxesPerDrive = 4;
inline constexpr const char* kDriveListFile = "./DriveInfo.csv";

struct DriveEntry {
  uint32_t vendorId = 0;
  uint32_t productCode = 0;
  uint8_t axisCount = 0;  // 1 to 4
  uint8_t spare = 0;
  uint8_t actualTorqueFlag = 0;  // the input block carries torque actual value (0x6077)
  uint8_t velocityFlag = 0;      // the output block carries target velocity (0x60FF)
  uint8_t torqueFlag = 0;        // the output block carries target torque and torque slope
};

struct DriveList {
  std::array<DriveEntry, kMaxDriveEntries> entries{};
  uint16_t count = 0;
};

// The per-axis process data layout of a listed drive.
enum class DriveKind : uint16_t {
  Position = 0,              // 19-byte outputs, 17-byte inputs
  PositionTorqueActual = 1,  // 19-byte outputs, 19-byte inputs
  Velocity = 2,              // 23-byte outputs, 17-byte inputs
  VelocityTorqueActual = 3,  // 23-byte outputs, 19-byte inputs
  Torque = 4,                // 29-byte outputs, 19-byte inputs
};

DriveKind driveKindOf(const DriveEntry& entry);
// Sizes of one axis's output (RxPDO) and input (TxPDO) block.
uint16_t axisOutputBlockSize(DriveKind kind);
uint16_t axisInputBlockSize(DriveKind kind);

// Replaces `list` with the drives read from `in` (at most 100); a line ignored or limited for its
// axis count is reported into `errors` when given (line numbers count from 1).
void readDriveList(std::istream& in, DriveList& list, ErrorRing* errors = nullptr);
// As above from a file; returns false and leaves `list` empty when the file cannot be opened.
bool readDriveListFile(const std::string& path, DriveList& list, ErrorRing* errors = nullptr);

// The first entry with this vendor ID and product code, or nullptr.
const DriveEntry* findDrive(const DriveList& list, uint32_t vendorId, uint32_t productCode);

}  // namespace orvx
