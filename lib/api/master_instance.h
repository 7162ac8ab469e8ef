// The library's EtherCAT master: its context, its port (with the redundant side) and the process
// image the mapping lays every slave's data into.
//
// Image size: the master splits a group's process data into at most 64 frames of 1466 bytes,
// so no mapping larger than 64 * 1466 = 93,824 bytes can ever be exchanged. The image is exactly
// that large; configMapGroup is handed the size and refuses a segment that does not fit rather
// than write past it.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "api/library_parts.h"
#include "master/config_map.h"
#include "master/master_context.h"
#include "master/port.h"

namespace orvx {

inline constexpr size_t kProcessImageSize = size_t{kMaxFrameSegments} * kMaxSegmentBytes;

struct MasterInstance {
  MasterContext context{};
  NetPort port;
  RedundantPort redundant;
  std::array<uint8_t, kProcessImageSize> image{};
  // Set between a successful open in ORVX_Init and ORVX_Close; nothing is sent while clear.
  std::atomic<bool> portOpen{false};

  // `owner` is handed back to the PDO assignment hooks through the context.
  MasterInstance(Clock& clock, void* owner) {
    context.port = &port;
    context.redundantPort = &redundant;
    context.user = owner;
    port.clock = &clock;
  }
};

// Number of devices the library serves: the slaves of the last scan, at most the 100 that the
// per-device tables hold. Slaves beyond the hundredth still take part in the process-data
// exchange and the state handling, but no per-device function reaches them.
inline uint16_t libraryDeviceCount(const MasterContext& context) {
  return static_cast<uint16_t>(std::min<int>(slaveLimit(context), static_cast<int>(kMaxDevices)));
}

// The master's slave record of a device (device n is slave n + 1).
inline SlaveRecord& slaveOfDevice(MasterContext& context, uint32_t device) {
  return context.slaves[device + 1];
}

}  // namespace orvx
