/*
 * Reads the version note embedded in the running executable and formats a version for display.
 */
#include "program_version.h"

#include "program_folder.h"

namespace orvx::app {

std::optional<FileVersion> programVersion() {
  const std::string file = programFile();
  if (file.empty()) return std::nullopt;
  return readFileVersion(file);
}

std::string versionText(const FileVersion& version) {
  // The build field is left out: {1, 1, 7, 4} shows as "1.1.4".
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.revision);
}

}  // namespace orvx::app
