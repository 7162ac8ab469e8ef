// The start-up the desktop programs share: number the adapters, initialise the library on the
// first adapter that works, read the devices' names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library_table.h"

namespace orvx::app {

// The programs keep records of this many devices; devices after them are not served.
inline constexpr int kMaxProgramDevices = 32;
// Characters of a device name the programs show.
inline constexpr size_t kListedNameLength = 20;

struct AdapterList {
  int16_t status = 0;  // of the first ORVX_GetAdapterInfo call, which gives the count
  std::vector<std::string> descriptions;
};

// Asks for the count with adapter 0, then for each adapter's description in turn; `afterCall`
// runs after each of those calls (a window lets its events run). Nothing is listed when the
// first call fails.
AdapterList listAdapters(const LibraryTable& lib, const std::function<void()>& afterCall);

// Calls ORVX_Init on adapters 0 to count - 1 in turn and returns the first on which it succeeds,
// with its device count; -1 when none does. `onFailure(adapter)` runs after each failure.
int initFirstAdapter(const LibraryTable& lib, int count, int32_t& deviceCount,
                     const std::function<void(int)>& onFailure);

// Reads device `device`'s name into a blank-filled buffer and keeps what the programs list: the
// first kListedNameLength characters, cut at the first NUL, or else at the first blank. Returns
// the status of ORVX_GetDeviceName.
int16_t readListedName(const LibraryTable& lib, uint32_t device, std::string& name);

// What a program tells the user when the segment has more devices than it keeps records of.
std::string tooManyDevicesText(int found);

// A device's version texts as the programs show them: read into blank-filled buffers, then
// every blank removed (a device that reported nothing shows empty texts).
struct DeviceVersions {
  int16_t status = 0;  // of ORVX_GetDeviceVersion
  std::string hardware;
  std::string firmware;
};
DeviceVersions readDeviceVersions(const LibraryTable& lib, uint32_t device);

}  // namespace orvx::app
