/*
 * Makes a FirmwareFile from a path: the name is checked before any file is opened, and the bytes
 * are read in one pass up to kMaxFirmwareBytes.
 */
#include "api/firmware_file.h"

#include "api/image_file.h"

namespace orvx {

std::string_view lastPathComponent(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

ReturnCode readFirmwareFile(const char* path, FirmwareFile& file) {
  const std::string_view name = lastPathComponent(path);
  if (name.empty()) return ReturnCode::FirmwareFileReadFailed;
  if (!readFileUpTo(path, kMaxFirmwareBytes, file.bytes)) {
    return ReturnCode::FirmwareFileReadFailed;
  }
  // name is set only after a successful read, so after a failure file.name keeps its old value
  // while file.bytes may already have been resized.
  file.name = name;
  return ReturnCode::Ok;
}

}  // namespace orvx
