// The running program's own file version, as its build embedded it (a version note in the
// executable, the same kind the library carries), and the way the programs show it.
#pragma once

#include <optional>
#include <string>

#include "platform/file_version.h"

namespace orvx::app {

// The version note of the running executable; nothing when it carries none.
std::optional<FileVersion> programVersion();

// Major, minor and revision joined by "." without leading zeros: 1.01.0004 shows as "1.1.4".
std::string versionText(const FileVersion& version);

}  // namespace orvx::app
