// The operating-system line of the about windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvx::app {

// What the system says about itself. A Windows-style record carries the platform id (2 for an
// NT system) and the major and minor version; a POSIX system its kernel name and release, which
// then name the system.
struct OsVersionRecord {
  uint32_t platformId = 0;
  uint32_t major = 0;
  uint32_t minor = 0;
  std::string kernelName;
  std::string kernelRelease;
  bool is64Bit = false;
};

// The system's name: "Linux 6.1.0-18-amd64" for a kernel record, the name of the Windows
// version for a Windows record ("Windows 7/Server 2008 R2"), "OS" when there is no name for it.
std::string osName(const OsVersionRecord& record);

// The about window's line: the name followed by " 64-Bit" or " 32-Bit".
std::string osLine(const OsVersionRecord& record);

// Whether a machine name (uname's) is a 64-bit architecture: x86_64, aarch64, s390x, ...
bool is64BitMachine(std::string_view machine);

// The running system's record (uname).
OsVersionRecord currentOsRecord();

}  // namespace orvx::app
