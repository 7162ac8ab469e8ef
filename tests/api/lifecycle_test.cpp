// The library's life cycle against the in-process virtual segment: initialisation, cyclic
// operation, supervision and shutdown, repeated, with nothing left running afterwards.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "api/library_api.h"
#include "api/supervisor.h"
#include "api_fixture.h"
#include "platform/periodic_timer.h"
#include "support/eventually.h"
#include "support/sim_link.h"
#include "support/virtual_clock.h"
#include "tap_link.h"

namespace orvx::testing {
namespace {

constexpr uint16_t kAlControl = 0x0120;

// Supervision threads alive in the process, found by their name. A thread that has been joined
// may still be listed by the kernel for a moment, so tests wait for the count with a bound.
size_t supervisorThreads() {
  size_t count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == kSupervisorThreadName) ++count;
  }
  closedir(tasks);
  return count;
}

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = SimBus::create(sim::lineOf(3));
    bus_->useClock(clock_);
    setLinkProvider(tap_.provider(bus_));
    ASSERT_EQ(numberAdapters(library), 0);
    ASSERT_EQ(library.adapters.count, 1);
    baselineTimers_ = periodicTimerCount();
  }
  void TearDown() override {
    closeLibrary(library);
    setLinkProvider({});
  }

  std::string alStatus(int slave) {
    return bus_->command("read " + std::to_string(slave) + " 0x130 2");
  }

  // The library's polls and timeouts run on a virtual clock; its threads (the cycle timer, the
  // supervision) keep their real pace.
  VirtualClock clock_;
  std::shared_ptr<SimBus> bus_;
  FrameTap tap_;
  size_t baselineTimers_ = 0;
  Library library{clock_};
};

TEST_F(Lifecycle, InitStartStopClose) {
  int32_t devices = -1;
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  EXPECT_EQ(devices, 3);
  EXPECT_EQ(supervisorThreads(), 1u);
  int32_t responding = 0, respondingCount = 0, segmentState = 0, workingCounter = -1;
  ASSERT_EQ(getMasterState(library, &responding, &respondingCount, &segmentState, &workingCounter),
            0);
  EXPECT_EQ(responding, 1);
  EXPECT_EQ(respondingCount, 3);
  EXPECT_EQ(segmentState, 4);
  EXPECT_EQ(alStatus(3), "ok 04 00");

  ASSERT_EQ(startDeviceOpTask(library, 0, 1), 0);
  EXPECT_EQ(periodicTimerCount(), baselineTimers_ + 1);
  EXPECT_EQ(library.cycle.periodMs.load(), 1);
  EXPECT_EQ(library.cycle.lowWkcTolerance.load(), 3u);
  EXPECT_TRUE(library.cycle.inOperation.load());
  EXPECT_EQ(alStatus(1), "ok 08 00");
  ASSERT_EQ(getMasterState(library, &responding, &respondingCount, &segmentState, &workingCounter),
            0);
  EXPECT_EQ(segmentState, 8);

  ASSERT_EQ(stopDeviceOpTask(library), 0);
  EXPECT_EQ(periodicTimerCount(), baselineTimers_);
  EXPECT_EQ(alStatus(2), "ok 01 00");
  ASSERT_EQ(getMasterState(library, &responding, &respondingCount, &segmentState, &workingCounter),
            0);
  EXPECT_EQ(segmentState, 1) << "the segment is no longer taken for operational";
  ASSERT_EQ(closeLibrary(library), 0);
  EXPECT_EQ(getMasterState(library, &responding, &respondingCount, &segmentState, &workingCounter),
            51);
  EXPECT_TRUE(eventually([] { return supervisorThreads() == 0; }));
}

TEST_F(Lifecycle, StartGivesTheEepromsBackWithOneByteThenNone) {
  int32_t devices = 0;
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  ASSERT_EQ(startDeviceOpTask(library, 10, 10), 0);
  std::vector<SentDatagram> writes;
  for (const SentDatagram& d : tap_.sent()) {
    if (d.command == ecat::kBwr && d.offset == ecat::reg::kEepromConfig) writes.push_back(d);
  }
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes.end()[-2].data, std::vector<uint8_t>{1});
  EXPECT_TRUE(writes.back().data.empty());
}

// The start looks at the low byte of each device's SII revision to switch SYNC0 on, and reads
// that one EEPROM access per device, not the EEPROM's first 2 KiB.
TEST(LifecycleStart, Sync0FollowsTheRevisionByteReadOncePerDevice) {
  VirtualClock clock;
  auto bus = SimBus::fromText("slave plain dc=1 revision=0x00010064\nslave plain dc=1\n");
  bus->useClock(clock);
  setLinkProvider(bus->provider());
  Library library{clock};
  ASSERT_EQ(numberAdapters(library), 0);
  int32_t devices = 0;
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  const auto reads = [&](size_t slave) {
    return bus->withSegment(
        [&](sim::Segment& segment) { return segment.esc(slave).eeprom().counts().reads; });
  };
  const uint64_t before[] = {reads(0), reads(1)};
  ASSERT_EQ(startDeviceOpTask(library, 10, 3), 0);
  EXPECT_EQ(reads(0) - before[0], 1u);
  EXPECT_EQ(reads(1) - before[1], 1u);
  EXPECT_NE(bus->command("read 1 0x981 1"), "ok 00") << "SYNC0 on for revision 0x64";
  EXPECT_EQ(bus->command("read 2 0x981 1"), "ok 00");
  closeLibrary(library);
  setLinkProvider({});
}

TEST_F(Lifecycle, FailedStartLeavesTheTimerToClose) {
  // The slaves never see the OP request: it reaches them as a SAFE-OP request.
  tap_.rewrite = [](SentDatagram& d) {
    if (d.command == ecat::kBwr && d.offset == kAlControl && d.data[0] == ecat::al::kOp) {
      d.data[0] = ecat::al::kSafeOp;
    }
  };
  int32_t devices = 0;
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  const uint64_t before = clock_.peek();
  EXPECT_EQ(startDeviceOpTask(library, 5, 3), 9);
  // One poll finds SAFE-OP; then 51 polls 100 ms apart wait for OP in vain.
  EXPECT_GE(clock_.peek() - before, 5200000u);
  EXPECT_LT(clock_.peek() - before, 5300000u);
  EXPECT_EQ(periodicTimerCount(), baselineTimers_ + 1) << "exchange goes on after a failed start";
  EXPECT_FALSE(library.cycle.taskRunning.load());
  EXPECT_EQ(stopDeviceOpTask(library), 0);
  EXPECT_EQ(periodicTimerCount(), baselineTimers_ + 1) << "stop does nothing without a start";
  EXPECT_EQ(closeLibrary(library), 0);
  EXPECT_EQ(periodicTimerCount(), baselineTimers_);
  EXPECT_TRUE(eventually([] { return supervisorThreads() == 0; }));
}

// Initialisation waits for SAFE-OP with 41 polls 100 ms apart, and does not count failing to
// reach it as an error.
TEST_F(Lifecycle, InitWaitsFortyOnePollsForSafeOp) {
  int32_t devices = 0;
  uint64_t before = clock_.peek();
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  EXPECT_LT(clock_.peek() - before, 200000u) << "SAFE-OP at the first poll";
  ASSERT_EQ(closeLibrary(library), 0);
  // The slaves never see the SAFE-OP request: it reaches them as a PRE-OP request.
  tap_.rewrite = [](SentDatagram& d) {
    if (d.command == ecat::kBwr && d.offset == kAlControl && d.data[0] == ecat::al::kSafeOp) {
      d.data[0] = ecat::al::kPreOp;
    }
  };
  before = clock_.peek();
  EXPECT_EQ(initLibrary(library, 0, &devices), 0);
  EXPECT_GE(clock_.peek() - before, 4100000u);
  EXPECT_LT(clock_.peek() - before, 4200000u);
  EXPECT_EQ(devices, 3);
  EXPECT_EQ(alStatus(1), "ok 02 00");
}

TEST_F(Lifecycle, SupervisionAcknowledgesASafeOpErrorAndReturnsTheSlaveToOp) {
  int32_t devices = 0;
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  ASSERT_EQ(startDeviceOpTask(library, 2, 3), 0);
  // The segment has no process data; a higher expectation makes every cycle look short, which
  // is what sends the supervision looking for slaves outside OP.
  library.cycle.expectedWkc = 1;
  ASSERT_EQ(bus_->command("write 2 0x130 1400"), "ok wrote 2 bytes");
  const auto acknowledged = [this] {
    for (const SentDatagram& d : tap_.sent()) {
      if (d.command == ecat::kFpwr && d.address == 0x1002 && d.offset == kAlControl &&
          d.data == std::vector<uint8_t>{0x14, 0x00}) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(eventually(acknowledged));
  EXPECT_TRUE(eventually([this] { return alStatus(2) == "ok 08 00"; })) << alStatus(2);
}

// A supervision pass that is bringing a slave back when cyclic operation stops must end before
// the slaves are sent to INIT: otherwise its remaining steps take the slave up again.
TEST_F(Lifecycle, StopEndsTheSupervisionPassBeforeRequestingInit) {
  int32_t devices = 0;
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  ASSERT_EQ(startDeviceOpTask(library, 2, 3), 0);
  std::atomic<bool> held{false}, release{false};
  // The pass is held at its request of PRE-OP for slave 2, in the middle of a reconfiguration.
  tap_.rewrite = [&](SentDatagram& d) {
    if (d.command != ecat::kFpwr || d.address != 0x1002 || d.offset != kAlControl ||
        d.data[0] != ecat::al::kPreOp) {
      return;
    }
    held = true;
    eventually([&] { return release.load(); });
  };
  library.cycle.expectedWkc = 1;  // every cycle looks short: the supervision looks for slaves
  ASSERT_EQ(bus_->command("write 2 0x130 0200"), "ok wrote 2 bytes");
  ASSERT_TRUE(eventually([&] { return held.load(); }));
  std::thread stopper([this] { EXPECT_EQ(stopDeviceOpTask(library), 0); });
  ASSERT_TRUE(eventually([this] { return !library.supervision.run.load(); }));
  release = true;
  stopper.join();
  EXPECT_TRUE(eventually([] { return supervisorThreads() == 0; }));
  for (int slave = 1; slave <= 3; ++slave) EXPECT_EQ(alStatus(slave), "ok 01 00") << slave;
}

// What the queries of a program answer, as one text, and whether they sent anything.
std::string answers(Library& library, FrameTap& tap) {
  const size_t framesBefore = tap.sent().size();
  std::string text;
  const auto add = [&text](const char* call, int code, const std::string& result = "") {
    text += std::string(call) + "=" + std::to_string(code) + result + " ";
  };
  DeviceRecord record{};
  add("info", getDeviceInfo(library, 0, &record), std::to_string(record.productCode));
  char name[ORVX_DEVICE_NAME_SIZE] = {};
  add("name", getDeviceName(library, 0, name), name);
  uint32_t device = 77;
  add("id", getDeviceNoById(library, &device, 0), std::to_string(device));
  int32_t responding = 5, count = 5, state = 5, workingCounter = 5;
  add("master", getMasterState(library, &responding, &count, &state, &workingCounter),
      std::to_string(count));
  int32_t inputs = 5, outputs = 5;
  add("pdo size", getPdoSize(library, 0, &inputs, &outputs), std::to_string(inputs));
  int32_t value = 5;
  add("sdo", getSdoData(library, 0, 0x1018, 1, &value), std::to_string(value));
  uint8_t eeprom[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  add("eeprom", readEep(library, 0, sizeof eeprom, eeprom), std::to_string(eeprom[0]));
  uint8_t input = 0xEE;
  add("di", readDi(library, 0, 0, &input), std::to_string(input));
  char hardware[ORVX_VERSION_TEXT_SIZE], software[ORVX_VERSION_TEXT_SIZE];
  add("version", getDeviceVersion(library, 0, hardware, software));
  add("start", startDeviceOpTask(library, 10, 3));
  add("stop", stopDeviceOpTask(library));
  add("frames", static_cast<int>(tap.sent().size() - framesBefore));
  return text;
}

// After ORVX_Close every call answers as it did before the first ORVX_Init, and none of them
// tries the closed port.
TEST_F(Lifecycle, CloseLeavesTheLibraryAsBeforeTheFirstInit) {
  const std::string before = answers(library, tap_);
  int32_t devices = 0;
  ASSERT_EQ(initLibrary(library, 0, &devices), 0);
  ASSERT_EQ(startDeviceOpTask(library, 2, 3), 0);
  ASSERT_EQ(closeLibrary(library), 0);
  const uint64_t start = clock_.peek();
  EXPECT_EQ(answers(library, tap_), before);
  EXPECT_LT(clock_.peek() - start, 1000u) << "no call waited for an answer";
  EXPECT_EQ(before.find("frames=0"), before.size() - 9) << before;
}

TEST_F(Lifecycle, RepeatedInitAndCloseLeaveNothingRunning) {
  for (int round = 0; round < 8; ++round) {
    int32_t devices = 0;
    ASSERT_EQ(initLibrary(library, 0, &devices), 0) << round;
    ASSERT_EQ(devices, 3);
    if (round % 2 == 1) {
      ASSERT_EQ(startDeviceOpTask(library, 1, 3), 0) << round;
    }
    if (round == 5) {
      // A second initialisation without a close in between must not stack threads or timers.
      ASSERT_EQ(initLibrary(library, 0, &devices), 0);
    }
    ASSERT_EQ(closeLibrary(library), 0);
    EXPECT_EQ(periodicTimerCount(), baselineTimers_) << round;
    EXPECT_TRUE(eventually([] { return supervisorThreads() == 0; })) << round;
  }
  EXPECT_FALSE(library.master.portOpen.load());
}

TEST_F(Lifecycle, MotionModuleRecordsLiveFromInitToClose) {
  // Devices that identify as the maker's motion modules (without their mailbox).
  auto modules = SimBus::fromText(
      "slave plain vendor=0x00715A3C product=0x00e10006\n"
      "slave plain\n"
      "slave plain vendor=0x00715A3C product=0x00e10003\n");
  // On the library's clock: EEPROM reads take time, which a master on a virtual clock would
  // not wait for on the host's.
  modules->useClock(clock_);
  setLinkProvider(modules->provider());
  ASSERT_EQ(numberAdapters(library), 0);
  for (int round = 0; round < 2; ++round) {
    int32_t devices = 0;
    ASSERT_EQ(initLibrary(library, 0, &devices), 0);
    EXPECT_EQ(library.motion.moduleCount, 2);
    EXPECT_EQ(library.motion.moduleIndex[2], 1);
    ASSERT_NE(library.motion.moduleOf(2), nullptr);
    EXPECT_EQ(library.motion.moduleOf(2)->loadDefaultBusy, 0);
  }
  ASSERT_EQ(closeLibrary(library), 0);
  EXPECT_EQ(library.motion.moduleOf(2), nullptr);
}

// A segment whose process data the mapping refuses (one cycle would need 17 frames) is not
// reported as initialised.
TEST_F(Lifecycle, InitReportsARefusedMapping) {
  auto large = SimBus::fromText("slave plain in=8000 out=0 count=17\n");
  large->useClock(clock_);
  setLinkProvider(large->provider());
  ASSERT_EQ(numberAdapters(library), 0);
  int32_t devices = -1;
  EXPECT_EQ(initLibrary(library, 0, &devices), ORVX_ProcessDataTooLarge);
  EXPECT_EQ(devices, 0);
  int32_t responding = 0, respondingCount = 0, segmentState = 0, workingCounter = 0;
  EXPECT_EQ(getMasterState(library, &responding, &respondingCount, &segmentState, &workingCounter),
            ORVX_NotInitialised);
  EXPECT_TRUE(eventually([] { return supervisorThreads() == 0; }));
}

TEST_F(Lifecycle, InitRefusesAnUnknownAdapterAndASilentSegment) {
  int32_t devices = -1;
  EXPECT_EQ(initLibrary(library, 1, &devices), 3);
  EXPECT_EQ(devices, -1);
  ASSERT_EQ(bus_->command("drop every 1").rfind("ok", 0), 0u);
  EXPECT_EQ(initLibrary(library, 0, &devices), 4);
  EXPECT_EQ(devices, 0);
  EXPECT_TRUE(eventually([] { return supervisorThreads() == 0; }))
      << "a failed initialisation ends the supervision";

  // An adapter that is listed but cannot be opened (gone, or no right to capture).
  LinkProvider unopenable = tap_.provider(bus_);
  unopenable.open = [](const std::string&) { return std::unique_ptr<FrameLink>(); };
  setLinkProvider(unopenable);
  ASSERT_EQ(numberAdapters(library), 0);
  const uint64_t start = monotonicMicros();
  EXPECT_EQ(initLibrary(library, 0, &devices), 5);
  EXPECT_LT(monotonicMicros() - start, 1000000u) << "a failed open answers at once";
  EXPECT_TRUE(eventually([] { return supervisorThreads() == 0; }));
  EXPECT_FALSE(library.master.portOpen.load());
}

}  // namespace
}  // namespace orvx::testing
