// The encoder handshakes against the in-process counter modules, on a clock the test owns: every
// sleep of the library moves the clock, and each cycle period it passes runs one cycle tick, as
// the timer would while a handshake waits. So the handshakes' bounds can be checked exactly.
//
// Devices: 0 QM-7119, 1 QM-7204, 2 QM-7201, 3 QM-7202; the simulated slaves count from 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "api/cycle_task.h"
#include "api/encoder_channel.h"
#include "api/library_api.h"
#include "api/supervisor.h"
#include "api_fixture.h"
#include "support/sim_link.h"
#include "support/virtual_clock.h"

namespace orvx::testing {
namespace {

constexpr const char* kCounterSegment =
    "slave QM-7119 alias=11\n"
    "slave QM-7204 alias=12\n"
    "slave QM-7201 alias=13\n"
    "slave QM-7202 alias=14\n";

enum Device : uint32_t { k7119, k7204, k7201, k7202 };

constexpr uint64_t kPeriodMicros = 10000;
constexpr uint64_t kLimitMicros = ORVX_HANDSHAKE_TIMEOUT_MS * 1000;

// A virtual clock on which the cycle tick of `library` runs every period once it is set.
class TickingClock final : public Clock {
 public:
  uint64_t nowMicros() override { return time.nowMicros(); }
  void sleepUntil(uint64_t micros) override {
    while (time.peek() < micros) {
      if (library == nullptr) {
        time.sleepUntil(micros);
        return;
      }
      time.sleepUntil(std::min(micros, nextTick_));
      if (time.peek() >= nextTick_) {
        nextTick_ += kPeriodMicros;
        cycleTick(*library);
      }
    }
  }
  void startTicking(Library& running) {
    nextTick_ = time.peek() + kPeriodMicros;
    library = &running;
  }
  void tick(int count = 1) { sleepUntil(nextTick_ + (count - 1) * kPeriodMicros); }

  VirtualClock time;
  Library* library = nullptr;

 private:
  uint64_t nextTick_ = 0;
};

class EncoderHandshake : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = SimBus::fromText(kCounterSegment);
    bus->useClock(clock);
    setLinkProvider(bus->provider());
    ASSERT_EQ(numberAdapters(library), 0);
    int32_t devices = 0;
    ASSERT_EQ(initLibrary(library, 0, &devices), 0);
    ASSERT_EQ(devices, 4);
    ASSERT_EQ(startDeviceOpTask(library, 10, 3), 0);
    stopCycleTimer(library);
    ASSERT_TRUE(stopSupervisor(library));
    clock.startTicking(library);
    clock.tick(3);
  }
  void TearDown() override {
    clock.library = nullptr;
    closeLibrary(library);
    setLinkProvider({});
  }

  std::string sim(const std::string& line) { return bus->command(line); }
  int32_t count(uint32_t device, uint16_t channel) {
    int32_t value = 0;
    EXPECT_EQ(getEncCount(library, device, channel, &value), 0);
    return value;
  }
  uint8_t control(uint32_t device, size_t offset) { return outputsOf(library, device)[offset]; }
  // Runs `call` and returns its status with the time it took in `elapsed`.
  template <class Call>
  int16_t timed(Call call, uint64_t& elapsed) {
    const uint64_t before = clock.time.peek();
    const int16_t result = call();
    elapsed = clock.time.peek() - before;
    return result;
  }

  TickingClock clock;
  std::shared_ptr<SimBus> bus;
  Library library{clock};
};

TEST_F(EncoderHandshake, ALoadTheModuleNeverTakesTimesOutAndIsWithdrawn) {
  ASSERT_EQ(sim("enc-ack 2 off").substr(0, 2), "ok");
  uint64_t elapsed = 0;
  EXPECT_EQ(timed([&] { return setEncCount(library, k7204, 1, 500); }, elapsed), 59);
  EXPECT_GE(elapsed, kLimitMicros);
  EXPECT_LE(elapsed, kLimitMicros + 2 * kPeriodMicros);
  EXPECT_EQ(control(k7204, 20) & compare_encoder::kCountLoad, 0);
  // Acknowledging again, the module finds no request to take late.
  ASSERT_EQ(sim("enc-ack 2 on").substr(0, 2), "ok");
  clock.tick(5);
  EXPECT_EQ(count(k7204, 1), 0);
  EXPECT_EQ(timed([&] { return setEncCount(library, k7204, 1, 500); }, elapsed), 0);
  EXPECT_EQ(count(k7204, 1), 500);
  EXPECT_LT(elapsed, 10 * kPeriodMicros);
}

TEST_F(EncoderHandshake, ASlowCycleWaitsTwentyCycles) {
  library.cycle.periodMs.store(200);
  ASSERT_EQ(sim("enc-ack 1 off").substr(0, 2), "ok");
  uint64_t elapsed = 0;
  EXPECT_EQ(timed([&] { return resetEncCount(library, k7119, 0); }, elapsed), 59);
  EXPECT_GE(elapsed, 20 * 200000u);
  EXPECT_LE(elapsed, 20 * 200000u + 2 * kPeriodMicros);
}

TEST_F(EncoderHandshake, ACompareStartTheModuleIgnoresTimesOutWithTheRunBitsClear) {
  // A compare start waits for the old compares to stop, then for the new one to run.
  ASSERT_EQ(enableEncEquidCompare(library, k7204, 0, 0, 100, 50), 0);
  ASSERT_EQ(sim("enc-ack 2 off").substr(0, 2), "ok");
  uint64_t elapsed = 0;
  EXPECT_EQ(timed([&] { return enableEncArrayCompare(library, k7204, 0); }, elapsed), 59);
  EXPECT_GE(elapsed, kLimitMicros);
  EXPECT_LE(elapsed, kLimitMicros + 2 * kPeriodMicros);
  EXPECT_EQ(control(k7204, compare_encoder::kArrayControl) & compare_encoder::kRun, 0);
  EXPECT_EQ(control(k7204, compare_encoder::kEquidistantControl) & compare_encoder::kRun, 0);
  ASSERT_EQ(sim("enc-ack 2 on").substr(0, 2), "ok");
  EXPECT_EQ(enableEncArrayCompare(library, k7204, 0), 0);
}

TEST_F(EncoderHandshake, ALatchResetThatTimesOutLeavesTheLatchEnabled) {
  ASSERT_EQ(setEnableEncLatch(library, k7119, 2, 1), 0);
  clock.tick(2);
  ASSERT_EQ(sim("enc-move 1 2 40").substr(0, 2), "ok");
  ASSERT_EQ(sim("enc-edge 1 2 latch").substr(0, 2), "ok");
  clock.tick(2);
  int16_t triggers = 0;
  ASSERT_EQ(getEncLatchTriggerCount(library, k7119, 2, &triggers), 0);
  ASSERT_EQ(triggers, 1);
  ASSERT_EQ(sim("enc-ack 1 off").substr(0, 2), "ok");
  EXPECT_EQ(resetEncLatchCount(library, k7119, 2), 59);
  int16_t enabled = 0;
  ASSERT_EQ(getEnableEncLatch(library, k7119, 2, &enabled), 0);
  EXPECT_EQ(enabled, 1);
  ASSERT_EQ(sim("enc-ack 1 on").substr(0, 2), "ok");
  EXPECT_EQ(resetEncLatchCount(library, k7119, 2), 0);
  clock.tick(2);
  int32_t latched = -1;
  ASSERT_EQ(getEncLatchTriggerCount(library, k7119, 2, &triggers), 0);
  ASSERT_EQ(getEncLatchCount(library, k7119, 2, &latched), 0);
  EXPECT_EQ(triggers, 0);
  EXPECT_EQ(latched, 0);
  // The latch works on.
  ASSERT_EQ(sim("enc-edge 1 2 latch").substr(0, 2), "ok");
  clock.tick(2);
  ASSERT_EQ(getEncLatchCount(library, k7119, 2, &latched), 0);
  EXPECT_EQ(latched, 40);
}

TEST_F(EncoderHandshake, ALatchClearedAndSetBetweenTwoCyclesStillEmpties) {
  // 64 edges wrap the trigger count to 0 while the latched count holds a value: the reset must
  // not take the 0 for the module's answer before the module saw the enable fall.
  ASSERT_EQ(setEnableEncLatch(library, k7119, 0, 1), 0);
  clock.tick(2);
  ASSERT_EQ(sim("enc-move 1 0 9").substr(0, 2), "ok");
  for (int n = 0; n < 64; ++n) ASSERT_EQ(sim("enc-edge 1 0 latch").substr(0, 2), "ok");
  clock.tick(2);
  int32_t latched = 0;
  ASSERT_EQ(getEncLatchCount(library, k7119, 0, &latched), 0);
  ASSERT_EQ(latched, 9);
  ASSERT_EQ(resetEncLatchCount(library, k7119, 0), 0);
  clock.tick(2);
  ASSERT_EQ(getEncLatchCount(library, k7119, 0, &latched), 0);
  EXPECT_EQ(latched, 0);
}

TEST_F(EncoderHandshake, ResetsAndCompareOnTheModules) {
  ASSERT_EQ(sim("enc-move 1 1 -300").substr(0, 2), "ok");
  clock.tick(2);
  EXPECT_EQ(count(k7119, 1), -300);
  EXPECT_EQ(resetEncCount(library, k7119, 1), 0);
  EXPECT_EQ(count(k7119, 1), 0);
  // A second reset finds the reset bit still set from the first and makes a fresh edge.
  ASSERT_EQ(sim("enc-move 1 1 7").substr(0, 2), "ok");
  EXPECT_EQ(resetEncCount(library, k7119, 1), 0);
  EXPECT_EQ(count(k7119, 1), 0);
  // The QM-7204's reset loads a preset of 0, all four bytes of it.
  ASSERT_EQ(setEncCount(library, k7204, 0, -1), 0);
  EXPECT_EQ(count(k7204, 0), -1);
  EXPECT_EQ(resetEncCount(library, k7204, 0), 0);
  EXPECT_EQ(count(k7204, 0), 0);
  // Equidistant compare from 100 every 50: the next position moves on as the count passes.
  ASSERT_EQ(enableEncEquidCompare(library, k7204, 0, 0, 100, 50), 0);
  int16_t valid = 0;
  int32_t next = 0;
  ASSERT_EQ(getEncNextComparePos(library, k7204, 0, &valid, &next), 0);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(next, 100);
  ASSERT_EQ(sim("enc-move 2 0 120").substr(0, 2), "ok");
  clock.tick(2);
  ASSERT_EQ(getEncNextComparePos(library, k7204, 0, &valid, &next), 0);
  EXPECT_EQ(next, 150);
  EXPECT_EQ(disableEncCompare(library, k7204, 0), 0);
  ASSERT_EQ(getEncNextComparePos(library, k7204, 0, &valid, &next), 0);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(next, 0);
}

}  // namespace
}  // namespace orvx::testing
