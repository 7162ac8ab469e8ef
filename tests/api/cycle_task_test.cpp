// The cycle tick's own logic: the working-counter watchdog, the encoder check counters and the
// lock it shares with the encoder and motion functions.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Orvxlib.h"
#include "api/cycle_task.h"
#include "api/product_codes.h"
#include "api_fixture.h"
#include "platform/clock.h"
#include "platform/periodic_timer.h"

namespace orvx::testing {
namespace {

using namespace product;

class CycleTask : public ::testing::Test {
 protected:
  void TearDown() override {
    stopCycleTimer(libraryState());
    resetLibrary();
  }
};

TEST_F(CycleTask, WatchdogRaisesTheFaultAfterTheToleranceAndFlagsTheEdgeOnce) {
  LibraryState& state = libraryState();
  state.expectedWkc = 3;
  state.lowWkcTolerance = 3;
  struct Tick {
    int32_t workingCounter;
    bool busFault;
    bool faultEdge;
    uint32_t lowCount;
  };
  const Tick ticks[] = {
      {2, false, false, 1}, {0, false, false, 2}, {-1, false, false, 3}, {2, true, true, 4},
      {2, true, false, 5},  {3, false, false, 0}, {2, false, false, 1},  {4, false, false, 0},
  };
  int n = 0;
  for (const Tick& tick : ticks) {
    state.lastWkc = tick.workingCounter;
    watchWorkingCounter(state);
    EXPECT_EQ(state.busFault.load(), tick.busFault) << "tick " << n;
    EXPECT_EQ(state.faultEdge.load(), tick.faultEdge) << "tick " << n;
    EXPECT_EQ(state.lowWkcCount.load(), tick.lowCount) << "tick " << n;
    ++n;
  }
}

TEST_F(CycleTask, WatchdogRestsWhileALoadDefaultRuns) {
  LibraryState& state = libraryState();
  state.expectedWkc = 3;
  state.lowWkcTolerance = 3;
  state.lowWkcCount = 3;
  state.loadDefaultActive = 1;
  state.lastWkc = 0;
  watchWorkingCounter(state);
  EXPECT_EQ(state.lowWkcCount.load(), 3u);
  EXPECT_FALSE(state.busFault.load());
}

TEST_F(CycleTask, TickCountsAbsoluteEncoderStatesWhileOperating) {
  // QM-7201 with two 10-byte channel blocks; QM-7202 whose data holds only three of its four.
  buildSegment({{kQm7201, 0, 0, 160}, {kQm7202, 0, 0, 240}});
  LibraryState& state = libraryState();
  inputsOf(0)[0] = 0x08;   // channel 0: bit 3 set, bit 2 clear: both count
  inputsOf(0)[10] = 0x04;  // channel 1: neither counts
  inputsOf(1)[20] = 0x0C;  // channel 2 of the QM-7202: only the first counts
  state.absEncoderCheckCounts[1][1][0] = UINT32_MAX - 1;
  state.absEncoderCheckCounts[1][1][1] = 0;
  inputsOf(1)[10] = 0x08;
  MasterInstance& master = masterInstance();
  cycleTick(master, state);  // not operating yet: nothing counts
  EXPECT_EQ(state.absEncoderCheckCounts[0][0][0], 0u);
  state.inOperation = true;
  for (int tick = 0; tick < 3; ++tick) cycleTick(master, state);
  const auto& counts = state.absEncoderCheckCounts;
  EXPECT_EQ(counts[0][0][0], 3u);
  EXPECT_EQ(counts[0][0][1], 3u);
  EXPECT_EQ(counts[0][1][0], 0u);
  EXPECT_EQ(counts[0][1][1], 0u);
  EXPECT_EQ(counts[1][1][0], UINT32_MAX) << "the counters stop at their top";
  EXPECT_EQ(counts[1][2][0], 3u);
  EXPECT_EQ(counts[1][2][1], 0u);
  EXPECT_EQ(counts[1][3][1], 0u) << "channel 3 lies outside the module's data";
}

TEST_F(CycleTask, TickWithoutProcessDataSeesACompleteCycle) {
  buildSegment({{kQm7101}});
  LibraryState& state = libraryState();
  state.inOperation = true;
  state.lastWkc = -7;
  state.expectedWkc = 0;
  state.lowWkcTolerance = 3;
  for (int tick = 0; tick < 5; ++tick) cycleTick(masterInstance(), state);
  EXPECT_EQ(state.lastWkc.load(), 0);
  EXPECT_FALSE(state.busFault.load());
}

TEST_F(CycleTask, TickWaitsForTheLibraryLock) {
  buildSegment({{kQm7101}});
  LibraryState& state = libraryState();
  state.lastWkc = 77;
  state.libraryLock.enter();
  std::thread tick([&] { cycleTick(masterInstance(), state); });
  sleepMicroseconds(20000);
  EXPECT_EQ(state.lastWkc.load(), 77) << "the tick ran while the lock was held";
  EXPECT_FALSE(state.exchangeInProgress.load());
  state.libraryLock.leave();
  tick.join();
  EXPECT_EQ(state.lastWkc.load(), 0);
  EXPECT_FALSE(state.exchangeInProgress.load());
}

TEST_F(CycleTask, ImageAccessWaitsForARunningTick) {
  buildSegment({{.inputBits = 32}});
  LibraryState& state = libraryState();
  std::atomic<bool> returned{false};
  uint32_t value = 0;
  // This thread plays a tick that holds the lock while it copies new inputs in.
  state.libraryLock.enter();
  std::thread caller([&] {
    ORVX_GetTxPDOObject(0, 0, 32, &value);
    returned = true;
  });
  sleepMicroseconds(20000);
  EXPECT_FALSE(returned.load()) << "the read went ahead inside the exchange";
  const uint8_t fresh[] = {0x78, 0x56, 0x34, 0x12};
  std::copy(std::begin(fresh), std::end(fresh), inputsOf(0));
  state.libraryLock.leave();
  caller.join();
  EXPECT_EQ(value, 0x12345678u);
}

TEST_F(CycleTask, TimerTicksUntilStopped) {
  buildSegment({{kQm7101}});
  LibraryState& state = libraryState();
  const size_t before = periodicTimerCount();
  state.lastWkc = 77;
  ASSERT_TRUE(startCycleTimer(state, 0));
  EXPECT_EQ(periodicTimerCount(), before + 1);
  DeadlineTimer limit(systemClock());
  timerStart(limit, 2000000);
  while (state.lastWkc.load() == 77 && !timerExpired(limit)) sleepMicroseconds(1000);
  EXPECT_EQ(state.lastWkc.load(), 0) << "no tick within 2 s";
  stopCycleTimer(state);
  EXPECT_EQ(periodicTimerCount(), before);
  state.lastWkc = 77;
  sleepMicroseconds(20000);
  EXPECT_EQ(state.lastWkc.load(), 77) << "a tick ran after the stop";
}

TEST_F(CycleTask, StartWithoutInitialisationStartsNothing) {
  const size_t before = periodicTimerCount();
  EXPECT_EQ(ORVX_StopDeviceOpTask(0), 0);
  EXPECT_EQ(ORVX_StartDeviceOpTask(0, 10, 3), 9);
  EXPECT_EQ(periodicTimerCount(), before);
  EXPECT_FALSE(libraryState().taskRunning.load());
}

}  // namespace
}  // namespace orvx::testing
