// The library in cyclic operation on the in-process motion segment, with the test holding the
// clock: each tick() moves the virtual clock (and with it the models) on by one cycle and runs
// one cycle tick and one supervision pass, as the timer and the supervision thread would.
//
// Devices: 0 QM-7203S, 1 QM-7206S, 2 QM-7205 (four CiA 402 axes of kind 2 by the drive list),
// 3 cia402-k4-a2 (two axes of kind 4). The simulated slaves are numbered from 1.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "api/cycle_task.h"
#include "api/library_api.h"
#include "api/motion_module_block.h"
#include "api/supervisor.h"
#include "api_fixture.h"
#include "support/sim_link.h"
#include "support/virtual_clock.h"

namespace orvx::testing {

inline constexpr const char* kMotionSegment =
    "slave QM-7203S alias=1\n"
    "slave QM-7206S alias=2\n"
    "slave QM-7205 alias=3\n"
    "slave cia402-k4-a2 alias=4\n";

inline constexpr const char* kMotionDriveList =
    "VendorID,ProductCode,Axes,Spare,TorqueActual,Velocity,Torque\n"
    "0x00715A3C,0x00E10005,4,0,0,1,0\n"
    "0x00000A55,0x04020402,2,0,1,1,1\n";

enum MotionDevice : uint32_t { kSingleAxis = 0, kFourAxes = 1, kStepper = 2, kDrive = 3 };

class MotionSegment {
 public:
  static constexpr uint16_t kPeriodMs = 10;
  static constexpr uint32_t kTolerance = 3;

  // Call start() (in an ASSERT_NO_FATAL_FAILURE) before anything else.
  MotionSegment() : previous_(std::filesystem::current_path()) {}
  ~MotionSegment() {
    closeLibrary(library);
    setLinkProvider({});
    std::filesystem::current_path(previous_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  void start() {
    char dir[] = "/tmp/orvx-motion-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::filesystem::current_path(dir_);
    std::ofstream("DriveInfo.csv") << kMotionDriveList;
    bus = SimBus::fromText(kMotionSegment);
    bus->useClock(clock);
    setLinkProvider(bus->provider());
    ASSERT_EQ(numberAdapters(library), 0);
    int32_t devices = 0;
    ASSERT_EQ(initLibrary(library, 0, &devices), 0);
    ASSERT_EQ(devices, 4);
    ASSERT_EQ(library.drives.totalAxes, 6);
    ASSERT_EQ(startDeviceOpTask(library, kPeriodMs, kTolerance), 0);
    // From here the test makes the cycles and the supervision passes (which run while the
    // supervision's flag is up, as in its thread).
    stopCycleTimer(library);
    ASSERT_TRUE(stopSupervisor(library));
    library.supervision.run.store(true);
    tick(3);
  }

  void tick(int count = 1) {
    for (int n = 0; n < count; ++n) {
      clock.advance(kPeriodMs * 1000u);
      cycleTick(library);
      supervisePass(library, counters_);
    }
  }
  // Ticks until `done()` holds; the ticks it took, or -1 after `limit`.
  template <class Done>
  int ticksUntil(Done done, int limit = 3000) {
    for (int n = 1; n <= limit; ++n) {
      tick();
      if (done()) return n;
    }
    return -1;
  }

  uint8_t state(uint32_t device, uint16_t axis) {
    uint8_t value = 0xEE;
    const int16_t result = mcGetAxisState(library, device, axis, &value);
    return result == 0 ? value : static_cast<uint8_t>(0xE0 | (result & 0x0F));
  }
  bool stateIs(uint32_t device, uint16_t axis, AxisState wanted) {
    return state(device, axis) == static_cast<uint8_t>(wanted);
  }
  int32_t position(uint32_t device, uint16_t axis) {
    int32_t value = 0;
    EXPECT_EQ(mcGetAxisActualPos(library, device, axis, &value), 0);
    return value;
  }
  int32_t encoder(uint32_t device, uint16_t axis) {
    int32_t value = 0;
    EXPECT_EQ(mcGetAxisActualEnc(library, device, axis, &value), 0);
    return value;
  }
  // Servo on and Ready within a bound.
  void enable(uint32_t device, uint16_t axis) {
    ASSERT_EQ(mcSetAxisServoOn(library, device, axis, 1), 0);
    ASSERT_GT(ticksUntil([&] { return stateIs(device, axis, AxisState::Ready); }, 200), 0)
        << "state " << int(state(device, axis));
  }
  // A module axis's blocks in the process image.
  ModuleAxisBlock moduleBlock(uint32_t device, size_t axis) {
    return moduleAxisBlock(library, static_cast<uint16_t>(device), axis);
  }
  std::string sim(const std::string& line) { return bus->command(line); }

  VirtualClock clock;
  std::shared_ptr<SimBus> bus;
  Library library{clock};

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
  SupervisorCounters counters_;
};

}  // namespace orvx::testing
