// The library's own version, as ORVX_GetDllVer reports it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_version.h"

namespace orvx {

// major * 1,000,000 + minor * 10,000 + build * 100 + revision. Wraps modulo 2^32 for versions
// whose major number does not fit (above 2147), as the 32-bit result always has.
int32_t versionNumber(const FileVersion& version);

// Writes the version number of the file at `path` to `version` and returns 0, or returns 1 and
// leaves `version` alone when the file carries no version note.
int16_t readLibraryVersion(const std::string& path, int32_t& version);

}  // namespace orvx
