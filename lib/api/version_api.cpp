#include "Orvxlib.h"
#include "api/return_codes.h"
#include "api/version.h"
#include "platform/clock.h"

namespace orvx {

int32_t versionNumber(const FileVersion& version) {
  uint32_t number =
      version.major * 1000000u + version.minor * 10000u + version.build * 100u + version.revision;
  return static_cast<int32_t>(number);
}

int16_t readLibraryVersion(const std::string& path, int32_t& version) {
  std::optional<FileVersion> fileVersion = readFileVersion(path);
  if (!fileVersion) return status(ReturnCode::VersionUnavailable);
  version = versionNumber(*fileVersion);
  return status(ReturnCode::Ok);
}

}  // namespace orvx

using namespace orvx;

extern "C" ORVX_API int16_t ORVX_GetDllVer(int32_t* version) {
  if (version == nullptr) return status(ReturnCode::InvalidArgument);
  // The address of a hidden function names the file this code was loaded from; an exported
  // one could resolve to a copy elsewhere in the process.
  std::string path = fileContaining(reinterpret_cast<const void*>(&readLibraryVersion));
  return readLibraryVersion(path, *version);
}

extern "C" ORVX_API int16_t ORVX_DelayUs(uint32_t microseconds) {
  sleepMicroseconds(microseconds);
  return status(ReturnCode::Ok);
}
