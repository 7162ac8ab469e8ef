// Shared ground of the device library's end-to-end tests: the module models they use, what
// the library must report for each, and a fixture that starts a segment of chosen modules on a
// veth pair and initialises the library on it through its exported functions only.
//
// Starting cyclic operation reads 2 KiB of every device's EEPROM, so each test that needs OP
// runs on the few modules it is about.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Orvxlib.h"
#include "veth_segment.h"

namespace orvx::testing {

using Clock = std::chrono::steady_clock;

inline constexpr uint32_t kMakerVendor = 0x00715A3C;
inline constexpr uint32_t kDriveVendor = 0x00000A55;
inline constexpr char kSupervisorThread[] = "orvx-supervisor";
// Bounds for conditions that take a few cycles or supervision passes; generous for a loaded
// 2-core machine, never waited out when things work.
inline constexpr auto kDataDeadline = std::chrono::seconds(5);
inline constexpr auto kRecoveryDeadline = std::chrono::seconds(15);

// The modules used here, in the order of the whole module segment.
enum Module : uint32_t {
  kPower,       // QN4-05
  kDigital16,   // QM-7112-32: 16 outputs and 16 inputs, one word each
  kSpread,      // QM-7108: one channel per 4-byte block
  kAnalogIn16,  // QM-7101
  kAnalogOut4,  // QM-7105: a code every 4 bytes
  kMixed,       // QN-03: analog channels first, digital ports behind them
  kCounter,     // QM-7119
  kMotion,      // QM-7203S
  kDrive,       // CiA 402 drive of another vendor, two axes
  kDigital8,    // QM-7110
  kSixChannel,  // QM-7115: six channels in the low bits of a byte
  kAnalogOut2,  // QN4-01: voltage and current codes every 2 bytes
  kOutputs32,   // QM-7107-32
  kInputs32,    // QM-7109-32
  kAnalogIn8,   // QN-02
  kModuleCount
};

// What the models put in their EEPROM and process data, and what the maker's model sheet says
// each has: on the whole module segment, the record ORVX_GetDeviceInfo must give. Offsets add up
// the sizes of the devices before.
struct ExpectedDevice {
  const char* model;
  uint32_t vendor, product, revision;
  uint16_t outputBits, inputBits, outputOffset, inputOffset;
  uint16_t di, dout, ai, aoVoltage, aoCurrent, counters;
};

// clang-format off
inline constexpr ExpectedDevice kModules[kModuleCount] = {
    //  model            vendor        product     revision    out  in   @out @in  DI  DO  AI AOV AOC CNT
    {"QN4-05",       kMakerVendor, 0x40f10005, 0x00000001,   0,  48,   0,   0,  0,  0,  0,  0,  0,  0},
    {"QM-7112-32",   kMakerVendor, 0x00001bc8, 0x00200001,  16,  16,   0,   6, 16, 16,  0,  0,  0,  0},
    {"QM-7108",      kMakerVendor, 0x00001bc4, 0x00000001, 104, 392,   2,   8, 13,  4,  0,  0,  0,  0},
    {"QM-7101",      kMakerVendor, 0x00001bbd, 0x00000001,   0, 512,  15,  57,  0,  0, 16,  0,  0,  0},
    {"QM-7105",      kMakerVendor, 0x00001bc1, 0x00000001, 112,   0,  15, 121,  0,  0,  0,  4,  0,  0},
    {"QN-03",        kMakerVendor, 0x00f10003, 0x00000001,  72, 264,  29, 121,  8,  4,  8,  4,  0,  0},
    {"QM-7119",      kMakerVendor, 0x00001bcf, 0x00000001,  48, 240,  38, 154,  0,  0,  0,  0,  0,  3},
    {"QM-7203S",     kMakerVendor, 0x00e10003, 0x00000001, 240, 288,  44, 184,  2,  1,  0,  0,  0,  1},
    {"cia402-k4-a2", kDriveVendor, 0x04020402, 0x00010000, 464, 304,  74, 220,  0,  0,  0,  0,  0,  0},
    {"QM-7110",      kMakerVendor, 0x00001bc6, 0x00000001,   8,   8, 132, 258,  8,  8,  0,  0,  0,  0},
    {"QM-7115",      kMakerVendor, 0x00001bcb, 0x00000001,   8,   8, 133, 259,  6,  6,  0,  0,  0,  0},
    {"QN4-01",       kMakerVendor, 0x40f10001, 0x00000001,  64,   0, 134, 260,  0,  0,  0,  4,  4,  0},
    {"QM-7107-32",   kMakerVendor, 0x00001bc3, 0x00200001,  32,   0, 142, 260,  0, 32,  0,  0,  0,  0},
    {"QM-7109-32",   kMakerVendor, 0x00001bc5, 0x00200001,   0,  32, 146, 260, 32,  0,  0,  0,  0,  0},
    {"QN-02",        kMakerVendor, 0x00f10002, 0x00000001,   0, 256, 146, 264,  0,  0,  8,  0,  0,  0},
};
// clang-format on

inline std::vector<Module> allModules() {
  std::vector<Module> all;
  for (uint32_t m = 0; m < kModuleCount; ++m) all.push_back(static_cast<Module>(m));
  return all;
}

inline std::string hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

inline bool ok(const std::string& reply) {
  return reply.starts_with("ok");
}

// The daemon's get-do reply for a module whose output channels read `bits`.
inline std::string digitalOutputsReply(Module module, uint64_t bits) {
  const int count = kModules[module].dout;
  return "ok do=" + hex(bits, (count + 3) / 4) + " count=" + std::to_string(count);
}

// Text from the hex bytes of an od-read reply ("ok 56 32 2e 30" is "V2.0").
inline std::string textOfReply(const std::string& reply) {
  std::istringstream words(reply);
  std::string word;
  std::string text;
  words >> word;
  while (words >> word) text += static_cast<char>(std::stoi(word, nullptr, 16));
  return text;
}

// Waits for `done`, checking every 2 ms, at most `limit`.
template <class Condition>
bool eventually(Condition done, Clock::duration limit = kDataDeadline) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The library's number for an interface, found as programs find it: by listing the adapters and
// recognising the interface name that heads a description. -1 when it is not listed.
inline int adapterNumber(const std::string& interface) {
  int16_t count = 0;
  char description[ORVX_ADAPTER_DESCRIPTION_SIZE] = {};
  if (ORVX_GetAdapterInfo(&count, 0, description) != 0) return -1;
  for (int16_t n = 0; n < count; ++n) {
    if (ORVX_GetAdapterInfo(&count, static_cast<uint16_t>(n), description) != 0) return -1;
    const std::string text(description);
    if (text == interface || text.starts_with(interface + " (")) return n;
  }
  return -1;
}

inline size_t directoryEntries(const char* path) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path)) ++count;
  return count;
}

inline size_t openDescriptors() {
  return directoryEntries("/proc/self/fd");
}

inline size_t threadCount() {
  return directoryEntries("/proc/self/task");
}

inline size_t supervisorThreads() {
  size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == kSupervisorThread) ++count;
  }
  return count;
}

struct MasterState {
  int32_t responding = -1, respondingCount = -1, segmentState = -1, workingCounter = -1;
};

inline MasterState masterState() {
  MasterState s;
  EXPECT_EQ(
      ORVX_GetMasterState(&s.responding, &s.respondingCount, &s.segmentState, &s.workingCounter),
      0);
  return s;
}

class DeviceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ORVX_REQUIRE_ROOT(); }
  void TearDown() override { ORVX_Close(); }

  // Starts a segment of `modules` in this order, each with its module number + 1 as device ID,
  // and initialises the library on it.
  void initialise(const std::vector<Module>& modules = allModules()) {
    modules_ = modules;
    std::string text;
    for (const Module m : modules) {
      text += "slave " + std::string(kModules[m].model) + " alias=" + std::to_string(m + 1) + "\n";
    }
    ASSERT_TRUE(segment.start(text, {.ownNamespace = true})) << segment.error();
    ASSERT_TRUE(segment.enterNamespace()) << segment.netns();
    const int adapter = adapterNumber(segment.primary());
    ASSERT_GE(adapter, 0) << segment.primary() << " is not among the adapters";
    int32_t devices = -1;
    ASSERT_EQ(ORVX_Init(static_cast<uint16_t>(adapter), &devices), 0);
    ASSERT_EQ(devices, static_cast<int32_t>(modules.size()));
  }
  void operate(const std::vector<Module>& modules, uint16_t periodMs = 2) {
    ASSERT_NO_FATAL_FAILURE(initialise(modules));
    ASSERT_EQ(ORVX_StartDeviceOpTask(0, periodMs, 5), 0);
  }

  // The module's device number on this segment, and its slave number for the daemon.
  uint32_t device(Module m) const {
    return static_cast<uint32_t>(std::find(modules_.begin(), modules_.end(), m) - modules_.begin());
  }
  std::string slave(Module m) const { return std::to_string(device(m) + 1); }

  std::string sim(const std::string& line) { return segment.command(line); }
  std::string alStatus(Module m) { return sim("read " + slave(m) + " 0x130 2"); }

  VethSegment segment;
  std::vector<Module> modules_;
};

}  // namespace orvx::testing
