// The library's part for EEPROM writes and firmware downloads (see api/library.h): what the last
// write to each device left, and what a download reports to and how long it lets a device be
// busy.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "Orvxlib.h"
#include "api/library_parts.h"

namespace orvx {

// How long a device may answer "busy" to one packet of a firmware download before the download
// gives up: longer than any reply timeout, since a bootloader may erase its flash meanwhile.
inline constexpr uint32_t kDefaultFoeBusyBudgetUs = 60000000;

struct EepromFirmwareState {
  EepromFirmwareState() {
    for (std::atomic<int32_t>& word : failedWord) word.store(-1);
  }

  // Per device, the first word address the last EEPROM write could not write or verify; -1 when
  // it took every word. Written by the caller that writes the device's EEPROM (under the
  // device's lock), read by any caller.
  std::array<std::atomic<int32_t>, kMaxDevices> failedWord;
  // Set by the caller, used by the thread of a download; not changed while one runs.
  ORVX_FWProgressCallback progress = nullptr;
  void* progressUser = nullptr;
  uint32_t foeBusyBudgetUs = kDefaultFoeBusyBudgetUs;
  // The size of the file the running download sends, for its progress reports.
  uint32_t downloadSize = 0;
};

}  // namespace orvx
