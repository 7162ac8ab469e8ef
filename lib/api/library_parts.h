// The named parts of the library's state (see api/library.h), each with the threads that touch it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Orvxlib.h"
#include "api/drive_list.h"
#include "master/error_ring.h"
#include "master/master_context.h"
#include "platform/critical_section.h"
#include "platform/thread.h"

namespace orvx {

inline constexpr size_t kMaxDevices = 100;
inline constexpr size_t kMaxAdapters = 128;
inline constexpr size_t kAdapterNameSize = 1024;  // 1023 characters and the terminator
inline constexpr size_t kMaxAxes = 16;
inline constexpr uint16_t kNoAxis = 0xFFFF;
inline constexpr size_t kMaxAbsEncoderChannels = 4;

using AdapterName = std::array<char, kAdapterNameSize>;

// Per adapter; all zero until ORVX_Init recreates it.
struct AdapterRecord {
  uint32_t open = 0;         // 1 after a successful ORVX_Init on this adapter, 0 after ORVX_Close
  uint16_t deviceCount = 0;  // slaves found by ORVX_Init
};

// The adapters as ORVX_GetAdapterInfo numbered them and the choice ORVX_Init made. Written by the
// caller's thread only.
struct AdapterTable {
  uint16_t count = 0;
  std::array<AdapterName, kMaxAdapters> names{};  // pcap names by adapter number
  AdapterName primaryName{};                      // what ORVX_Init opened
  AdapterName redundantName{};                    // the redundant port ORVX_Init opened, if any
  uint8_t chosen = 0;
  int8_t redundant = -1;  // -1: no redundant port
  std::array<AdapterRecord, kMaxAdapters> records{};

  AdapterRecord& chosenRecord() { return records[chosen]; }
  const AdapterRecord& chosenRecord() const { return records[chosen]; }
};

// The devices by device number (slave number - 1) and the drive list, filled by ORVX_Init and
// only read afterwards. What the drive list and the drive setup have to report waits in
// `setupReports` until the mapping is done: in the master's error list the status rule of the
// setup's own SDO transfers would take it away unread.
struct DeviceTables {
  std::array<DeviceRecord, kMaxDevices> records{};
  std::array<uint32_t, kMaxDevices> productCode{};
  DriveList driveList{};
  ErrorRing setupReports;
};

// The axes of the listed CiA 402 drives, numbered across all drives in device order; filled by
// ORVX_Init. A drive whose axes do not all fit into the 16 entries gets none and is served as an
// unlisted slave. The block pointers are null for an axis whose block does not lie inside its
// drive's part of the process image (a drive that did not take the assignment), so users must
// test them.
struct DriveAxes {
  std::array<uint16_t, kMaxDevices> axisCount{};  // per device
  std::array<DriveKind, kMaxDevices> kind{};
  std::array<uint16_t, kMaxDevices> firstAxis = filled(kNoAxis);  // kNoAxis: no CiA 402 axes
  std::array<uint8_t, kMaxAxes> axisDevice{};
  std::array<uint8_t*, kMaxAxes> txBlock{};  // the axis's input block in the process image
  std::array<uint8_t*, kMaxAxes> rxBlock{};  // its output block
  std::array<uint8_t*, kMaxAxes> rxExtra{};  // byte 19 of the output block (kinds 2 to 4)
  uint16_t totalAxes = 0;

 private:
  static std::array<uint16_t, kMaxDevices> filled(uint16_t value) {
    std::array<uint16_t, kMaxDevices> table;
    table.fill(value);
    return table;
  }
};

// Cyclic operation: flags and figures shared by the caller's thread, the cycle tick and the
// supervision thread, each an atomic with one writer. libraryLock serialises the tick against
// every access of a caller to the process image; it inherits priority, so a caller holding it
// runs at the tick's priority until it lets go.
struct CycleState {
  std::atomic<uint16_t> periodMs{10};
  std::atomic<uint32_t> lowWkcTolerance{10};
  std::atomic<int32_t> lastWkc{0};
  std::atomic<int32_t> expectedWkc{0};
  std::atomic<uint32_t> lowWkcCount{0};
  std::atomic<bool> busFault{false};
  std::atomic<bool> faultEdge{false};  // true only in the tick that raised busFault
  std::atomic<bool> inOperation{false};
  std::atomic<bool> taskRunning{false};
  std::atomic<bool> exchangeInProgress{false};
  // Process-data exchanges made so far (wrapping); a handshake waits for the next one to know
  // that the module has seen its outputs.
  std::atomic<uint32_t> exchanges{0};
  CriticalSection libraryLock;
  // The cycle timer; 0 while none runs. Written by the caller's thread only.
  uint32_t timerId = 0;
};

// The supervision thread. Under `lock`: `finished` tells a bounded stop when the thread has left
// its loop, `passing` that a pass (which may touch the bus) is under way. `wake` is signalled on
// both changes and cuts the thread's 10 ms pause short on a stop.
struct Supervision {
  std::atomic<bool> run{false};
  ThreadHandle thread{};
  bool startOk = false;
  std::mutex lock;
  std::condition_variable wake;
  bool finished = true;
  bool passing = false;
  // Per slave number: how often a pass found the slave gone since the thread started (diagnostic
  // tools read it while the thread writes it).
  std::array<std::atomic<uint32_t>, kMaxSlaves> losses{};
};

// Check counters of the absolute encoder modules (QM-7201, QM-7202) per device and channel:
// [0] counts cycles with state bit 3 set, [1] cycles with state bit 2 clear. The cycle tick and
// the encoder functions touch them only while holding libraryLock.
struct EncoderState {
  std::array<std::array<std::array<uint32_t, 2>, kMaxAbsEncoderChannels>, kMaxDevices>
      absCheckCounts{};
};

}  // namespace orvx
