/*
 * Finds the running executable through the /proc/self/exe link and derives its folder from that
 * path.
 */
#include "program_folder.h"

#include <unistd.h>

#include <climits>

namespace orvx::app {

std::string programFile() {
  char path[PATH_MAX];
  // readlink adds no terminating NUL, so the returned length bounds the string.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<size_t>(length));
}

std::string programFolder() {
  const std::string file = programFile();
  const size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return {};
  return file.substr(0, slash);
}

}  // namespace orvx::app
