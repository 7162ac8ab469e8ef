// What the utility's windows share: the library, the program's folder and the program-wide
// state that the main window owns and the windows it opens read and write.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "library_loader.h"
#include "sdo_files.h"
#include "segment_startup.h"

namespace orvx::utility {

inline constexpr int kMaxDevices = app::kMaxProgramDevices;

struct UtilityState {
  int16_t adapterCount = 0;
  int16_t adapterIndex = -1;  // the adapter the library was initialised on
  int32_t deviceCount = 0;    // as ORVX_Init reported it
  int16_t lastResult = 0;     // of the latest library call whose result raises no message
  std::array<DeviceRecord, kMaxDevices> devices{};
  // Per device: the objects of its description file, those of the settings file imported last,
  // and the number of objects of whichever file was read last.
  std::array<std::vector<SdoDescription>, kMaxDevices> sdoDescriptions;
  std::array<std::vector<SdoDescription>, kMaxDevices> sdoSettings;
  std::array<int, kMaxDevices> sdoCount{};
};

struct UtilityContext {
  app::LibraryLoader& library;
  QString programFolder;  // where DEVDATA is read from and Report.csv written to
  UtilityState state;

  const app::LibraryTable& lib() { return library.table(); }
};

}  // namespace orvx::utility
