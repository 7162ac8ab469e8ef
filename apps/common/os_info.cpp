/*
 * Builds the about window's system line from an OsVersionRecord. osName uses the kernel name and
 * release when there is a kernel name, and otherwise maps the Windows platform id and version
 * through kWindowsNames. currentOsRecord fills only the kernel fields from uname.
 */
#include "os_info.h"

#include <sys/utsname.h>

namespace orvx::app {
namespace {

constexpr uint32_t kNtPlatform = 2;

struct WindowsName {
  uint32_t major;
  uint32_t minor;
  const char* name;
};

constexpr WindowsName kWindowsNames[] = {
    {6, 0, "Windows VISTA/Server 2008"},
    {6, 1, "Windows 7/Server 2008 R2"},
    {6, 2, "Windows 8/Server 2012"},
    {6, 3, "Windows 8.1/10/11"},
    {5, 0, "Windows 2000"},
    {5, 1, "Windows XP"},
    {5, 2, "Windows Server 2003"},
};

std::string windowsName(const OsVersionRecord& record) {
  // Any platform id other than 2 is taken as the older, non-NT family.
  if (record.platformId != kNtPlatform) return "Windows 95/98/ME";
  if (record.major <= 4) return "Windows NT";
  for (const WindowsName& row : kWindowsNames) {
    // Both major and minor must match exactly: 6.3 gives the 8.1/10/11 row, while 6.4 matches none
    // and gives "OS".
    if (row.major == record.major && row.minor == record.minor) return row.name;
  }
  return "OS";
}

}  // namespace

std::string osName(const OsVersionRecord& record) {
  if (record.kernelName.empty()) return windowsName(record);
  return record.kernelRelease.empty() ? record.kernelName
                                      : record.kernelName + " " + record.kernelRelease;
}

std::string osLine(const OsVersionRecord& record) {
  return osName(record) + (record.is64Bit ? " 64-Bit" : " 32-Bit");
}

bool is64BitMachine(std::string_view machine) {
  // Most 64-bit machine names contain "64" (x86_64, aarch64, ppc64le); s390x does not, so it is
  // named.
  return machine.find("64") != std::string_view::npos || machine == "s390x";
}

OsVersionRecord currentOsRecord() {
  OsVersionRecord record;
  utsname names{};
  // A failed uname leaves is64Bit false, so the line reads "OS 32-Bit"; the non-empty kernel name
  // keeps osName off the Windows path.
  if (uname(&names) != 0) {
    record.kernelName = "OS";  // the line's text before anything is known
    return record;
  }
  record.kernelName = names.sysname;
  record.kernelRelease = names.release;
  record.is64Bit = is64BitMachine(names.machine);
  return record;
}

}  // namespace orvx::app
