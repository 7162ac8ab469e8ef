/*
 * Reports whether a library file is present and what version it carries. For Orvxlib it asks the
 * loader for the loaded file and reads that file's embedded version note. For the capture library
 * it opens the first name the dynamic loader accepts, follows it to its real file and reads the
 * version from that file name.
 */
#include "presence.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <memory>

#include "platform/file_version.h"

namespace orvx::app {
namespace {

constexpr const char* kCaptureLibraryNames[] = {"libpcap.so.0.8", "libpcap.so.1", "libpcap.so"};

std::string realPath(const std::string& path) {
  // realpath follows symbolic links, so libpcap.so.0.8 can resolve to a file such as
  // libpcap.so.1.10.3. When it fails, the path is kept as given.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

std::string loadedPath(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return realPath(map->l_name);
}

}  // namespace

Presence orvxLibraryPresence(LibraryLoader& library) {
  Presence presence;
  presence.path = library.path();
  if (presence.path.empty()) return presence;
  const std::optional<FileVersion> version = readFileVersion(presence.path);
  if (!version) return presence;
  presence.found = true;
  presence.version = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                     std::to_string(version->build) + "." + std::to_string(version->revision);
  return presence;
}

Presence captureLibraryPresence() {
  Presence presence;
  for (const char* name : kCaptureLibraryNames) {
    // RTLD_LAZY is enough because nothing is called; only the file the loader picks matters. The
    // first name that opens ends the search, even when its file name carries no version.
    void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) continue;
    presence.path = loadedPath(handle);
    // The path string is already copied, so closing the handle does not affect it.
    dlclose(handle);
    const size_t slash = presence.path.find_last_of('/');
    presence.version = versionInLibraryName(
        slash == std::string::npos ? presence.path : presence.path.substr(slash + 1));
    presence.found = !presence.version.empty();
    return presence;
  }
  return presence;
}

std::string versionInLibraryName(std::string_view fileName) {
  const size_t at = fileName.find(".so.");
  if (at == std::string_view::npos) return {};
  const std::string_view version = fileName.substr(at + 4);
  // Digits and points only: "libpcap.so.1" gives "1" and "libfoo.so.1a" gives empty; "libpcap.so"
  // has no ".so." at all and also gives empty.
  if (version.empty() || version.find_first_not_of("0123456789.") != std::string_view::npos) {
    return {};
  }
  return std::string(version);
}

}  // namespace orvx::app
