/*
 * Wraps the library calls a program makes at startup: listing adapters, opening the first adapter
 * that initializes, and reading a device's listed name and versions. Each call reads into a
 * fixed-size char buffer prepared beforehand and turns it into a std::string bounded by that
 * buffer's size.
 */
#include "segment_startup.h"

#include <algorithm>
#include <cstring>

namespace orvx::app {
namespace {

std::string withoutBlanks(const char* text, size_t size) {
  std::string shown(text, strnlen(text, size));
  // Removes every space, inner ones too: "V 1.2 " gives "V1.2".
  std::erase(shown, ' ');
  return shown;
}

}  // namespace

AdapterList listAdapters(const LibraryTable& lib, const std::function<void()>& afterCall) {
  AdapterList list;
  int16_t count = 0;
  char description[ORVX_ADAPTER_DESCRIPTION_SIZE] = {};
  // The call for index 0 gives the status and the adapter count; on any non-zero status the list
  // stays empty.
  list.status = lib.getAdapterInfo(&count, 0, description);
  if (list.status != 0) return list;
  for (int16_t i = 0; i < count; ++i) {
    std::memset(description, 0, sizeof description);
    // The status of these calls is not checked; the zeroed buffer makes an unwritten description
    // empty. count is passed again, and the loop re-reads it each round.
    lib.getAdapterInfo(&count, static_cast<uint16_t>(i), description);
    afterCall();
    list.descriptions.emplace_back(description, strnlen(description, sizeof description));
  }
  return list;
}

int initFirstAdapter(const LibraryTable& lib, int count, int32_t& deviceCount,
                     const std::function<void(int)>& onFailure) {
  for (int adapter = 0; adapter < count; ++adapter) {
    deviceCount = 0;
    // deviceCount is reset before each try, so on success it holds only the count reported for the
    // adapter returned.
    if (lib.init(static_cast<uint16_t>(adapter), &deviceCount) == 0) return adapter;
    onFailure(adapter);
  }
  deviceCount = 0;
  return -1;
}

int16_t readListedName(const LibraryTable& lib, uint32_t device, std::string& name) {
  char buffer[ORVX_DEVICE_NAME_SIZE];
  std::memset(buffer, ' ', sizeof buffer);
  const int16_t status = lib.getDeviceName(device, buffer);
  name.assign(buffer, kListedNameLength);
  const size_t nul = name.find('\0');
  // Cut at the first NUL, else at the first space, else kept whole: "AX01" followed by blank fill
  // gives "AX01".
  name.resize(nul != std::string::npos ? nul : std::min(name.find(' '), name.size()));
  return status;
}

std::string tooManyDevicesText(int found) {
  return "Too many devices: " + std::to_string(found) + " found, the first " +
         std::to_string(kMaxProgramDevices) + " are listed.";
}

DeviceVersions readDeviceVersions(const LibraryTable& lib, uint32_t device) {
  char hardware[ORVX_VERSION_TEXT_SIZE];
  char software[ORVX_VERSION_TEXT_SIZE];
  std::memset(hardware, ' ', sizeof hardware - 1);
  std::memset(software, ' ', sizeof software - 1);
  // Prefilled with spaces and terminated, so a buffer the call leaves untouched becomes an empty
  // string after withoutBlanks.
  hardware[sizeof hardware - 1] = software[sizeof software - 1] = '\0';
  DeviceVersions versions;
  versions.status = lib.getDeviceVersion(device, hardware, software);
  versions.hardware = withoutBlanks(hardware, sizeof hardware);
  versions.firmware = withoutBlanks(software, sizeof software);
  return versions;
}

}  // namespace orvx::app
