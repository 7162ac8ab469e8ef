// A firmware file as a download sends it: its bytes (at most the first 204800, otherwise
// unchanged) and the name it goes under, the last component of its path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/return_codes.h"

namespace orvx {

inline constexpr size_t kMaxFirmwareBytes = 204800;

struct FirmwareFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The part of `path` after its last '/' or '\\', whichever comes later; the whole path when it
// has neither; empty when it ends in one.
std::string_view lastPathComponent(std::string_view path);

// Reads the file whole (up to kMaxFirmwareBytes). Returns Ok, or FirmwareFileReadFailed when the
// path names no file (it ends in a separator) or the file cannot be opened or read completely.
ReturnCode readFirmwareFile(const char* path, FirmwareFile& file);

}  // namespace orvx
