// The settings window's two file formats: the device description files that ship in DEVDATA
// (which CoE objects a module offers) and the settings files a user exports and imports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvx::utility {

// Objects one device's tables hold; a file with more is refused or cut to this many.
inline constexpr int kMaxSdoObjects = 720;
inline constexpr size_t kSdoTextLength = 40;

struct SdoDescription {
  std::string name;  // at most kSdoTextLength characters
  std::string comment;
  uint16_t index = 0;
  uint8_t subIndex = 0;
  uint8_t flag = 0;   // 1 read-only, 2 write-only, 3 read-write
  uint8_t size = 4;   // bytes the object holds: 1, 2 or 4
  int32_t value = 0;  // what a settings file holds for the object
};

// The description file of a device: its product code in upper-case hexadecimal without leading
// zeros, then its revision major (revision >> 20) in hexadecimal, padded with zeros to three
// characters when it has only decimal digits, then ".ini": 0x1BC3 / 0x00100000 gives
// "1BC3001.ini".
std::string descriptionFileName(uint32_t productCode, uint32_t revision);

// "R", "W", "R/W" for the flags 1, 2, 3, "?" for any other; and back, with "0" for any other.
std::string flagText(uint8_t flag);
uint8_t flagOfText(const std::string& text);

// Numbers as the grid shows them: hexadecimal without leading zeros, decimal.
std::string hexText(unsigned value);

struct SdoFile {
  enum class Status {
    kOk,
    kUnreadable,  // the file could not be read; `detail` is its path
    kTypeError,   // TYPE is not the file's kind; `detail` is the value found
    kIdError,     // DEVICEID is another device's; `detail` is the value found
    kOverflow,    // TOTAL above kMaxSdoObjects; `detail` is the value found
    kBadValue,    // an entry that cannot be written back safely; `detail` is its section
  };
  Status status = Status::kOk;
  std::string detail;
  std::vector<SdoDescription> objects;
};

// Reads a description file (TYPE "INIT"). A TOTAL above kMaxSdoObjects gives kOverflow with the
// first kMaxSdoObjects objects read, so that the grid stays usable; a missing key reads as "0".
// An object may carry the key SIZE (1 or 2) when it holds fewer than 4 bytes: a slave refuses a
// 4-byte write to such an object.
SdoFile readDescriptionFile(const std::string& path);

// Reads a settings file (TYPE "BACKUP") of the device whose text is `deviceId`. Nothing is read
// after a failed check; since Save writes what the file says, an INDEX, SUB or VALUE that is
// not a number of its kind refuses the file too.
SdoFile readSettingsFile(const std::string& path, const std::string& deviceId);

// One grid row as Export writes it.
struct SettingsRow {
  std::string index, subIndex, name, flag, comment, value;
};

// Writes a settings file (keys in the order of the format; an existing file keeps its other
// contents). False when it cannot be written.
bool writeSettingsFile(const std::string& path, const std::string& deviceId,
                       const std::vector<SettingsRow>& rows);

}  // namespace orvx::utility
