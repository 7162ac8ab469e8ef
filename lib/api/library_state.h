// The library's process-wide state: one instance for the one segment the library drives.
//
// Threads: the caller's thread writes the adapter and device tables (ORVX_GetAdapterInfo,
// ORVX_Init) and only reads them afterwards; the flags and working-counter figures below are
// shared with the cycle tick and the supervision thread and are atomics with one writer each.
// libraryLock serialises the cycle tick against the encoder and motion functions.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Orvxlib.h"
#include "api/drive_list.h"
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

struct MotionModuleState;  // one per motion module, owned by the adapter record

// Per adapter; all zero until ORVX_Init recreates it.
struct AdapterRecord {
  uint32_t open = 0;  // 1 after a successful ORVX_Init on this adapter, 0 after ORVX_Close
  MotionModuleState* motionModules = nullptr;  // motionModuleCount records, or nullptr
  uint16_t deviceCount = 0;                    // slaves found by ORVX_Init
};

struct LibraryState {
  // Adapters, numbered by ORVX_GetAdapterInfo.
  uint16_t adapterCount = 0;
  std::array<AdapterName, kMaxAdapters> adapterNames{};  // pcap names by adapter number
  AdapterName primaryName{};                             // what ORVX_Init opened
  AdapterName redundantName{};  // the redundant port ORVX_Init opened, if any
  uint8_t chosenAdapter = 0;
  int8_t redundantAdapter = -1;  // -1: no redundant port
  std::array<AdapterRecord, kMaxAdapters> adapters{};

  // Devices, by device number (slave number - 1), filled by ORVX_Init.
  std::array<DeviceRecord, kMaxDevices> devices{};
  DriveList driveList{};
  std::array<uint32_t, kMaxDevices> deviceProductCode{};
  std::array<uint16_t, kMaxDevices> motionModuleIndex{};
  std::array<uint16_t, kMaxDevices> driveAxisCount{};
  std::array<DriveKind, kMaxDevices> driveKind{};
  std::array<uint16_t, kMaxDevices> firstAxis{};  // kNoAxis for devices without CiA 402 axes

  // CiA 402 axes, numbered across all listed drives in device order. A drive whose axes do not
  // all fit into the 16 entries gets none and is served as an unlisted slave. The block pointers
  // are null for an axis whose block does not lie inside its drive's part of the process image
  // (a drive that did not take the assignment), so users must test them.
  std::array<uint8_t, kMaxAxes> axisDevice{};
  std::array<uint8_t*, kMaxAxes> axisTxBlock{};  // the axis's input block in the process image
  std::array<uint8_t*, kMaxAxes> axisRxBlock{};  // its output block
  std::array<uint8_t*, kMaxAxes> axisRxExtra{};  // byte 19 of the output block (kinds 2 to 4)
  uint16_t motionModuleCount = 0;
  uint16_t totalAxes = 0;

  // Cyclic operation, shared with the cycle tick and the supervision thread.
  std::atomic<uint16_t> cyclePeriodMs{10};
  std::atomic<uint32_t> lowWkcTolerance{10};
  std::atomic<int32_t> lastWkc{0};
  std::atomic<int32_t> expectedWkc{0};
  std::atomic<uint32_t> lowWkcCount{0};
  std::atomic<bool> busFault{false};
  std::atomic<bool> faultEdge{false};  // true only in the tick that raised busFault
  std::atomic<bool> inOperation{false};
  std::atomic<bool> taskRunning{false};
  std::atomic<bool> exchangeInProgress{false};
  std::atomic<bool> supervisorRun{false};
  std::atomic<int32_t> loadDefaultActive{0};
  CriticalSection libraryLock;

  // Check counters of the absolute encoder modules (QM-7201, QM-7202) per device and channel:
  // [0] counts cycles with state bit 3 set, [1] cycles with state bit 2 clear. The cycle tick
  // and the encoder functions touch them only while holding libraryLock.
  std::array<std::array<std::array<uint32_t, 2>, kMaxAbsEncoderChannels>, kMaxDevices>
      absEncoderCheckCounts{};

  // The cycle timer; 0 while none runs. Written by the caller's thread only.
  uint32_t timerId = 0;

  // The supervision thread. Under supervisorLock: supervisorFinished tells a bounded stop when
  // the thread has left its loop, supervisorPassing that a pass (which may touch the bus) is
  // under way, so that initialisation can wait for it to end before it rescans. supervisorWake
  // is signalled on both changes and cuts the thread's 10 ms pause short on a stop.
  ThreadHandle supervisorThread{};
  bool supervisorStartOk = false;
  std::mutex supervisorLock;
  std::condition_variable supervisorWake;
  bool supervisorFinished = true;
  bool supervisorPassing = false;

  LibraryState();
};

// The one instance, created on first use.
LibraryState& libraryState();

}  // namespace orvx
