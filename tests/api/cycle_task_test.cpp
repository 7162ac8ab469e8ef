// The cycle tick's own logic: the working-counter watchdog, the encoder check counters and the
// lock it shares with the encoder and motion functions.
#include <gtest/gtest.h>

#include <time.h>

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

using CycleTask = LibraryTest;

TEST_F(CycleTask, WatchdogRaisesTheFaultAfterTheToleranceAndFlagsTheEdgeOnce) {
  library.cycle.expectedWkc = 3;
  library.cycle.lowWkcTolerance = 3;
  struct Tick {
    int32_t workingCounter;
    bool busFault;
    bool faultEdge;
    uint32_t lowCount;
  };
  // With an expected count of 3 and a tolerance of 3, each tick below 3 (0 and -1 included) adds
  // one to the low count. The fault comes only on the fourth low tick, once the count exceeds the
  // tolerance, and the edge flag is up for that tick alone. A complete tick (3) clears both count
  // and fault, and a count above the expected one (4) also resets the count.
  const Tick ticks[] = {
      {2, false, false, 1}, {0, false, false, 2}, {-1, false, false, 3}, {2, true, true, 4},
      {2, true, false, 5},  {3, false, false, 0}, {2, false, false, 1},  {4, false, false, 0},
  };
  int n = 0;
  for (const Tick& tick : ticks) {
    library.cycle.lastWkc = tick.workingCounter;
    watchWorkingCounter(library);
    EXPECT_EQ(library.cycle.busFault.load(), tick.busFault) << "tick " << n;
    EXPECT_EQ(library.cycle.faultEdge.load(), tick.faultEdge) << "tick " << n;
    EXPECT_EQ(library.cycle.lowWkcCount.load(), tick.lowCount) << "tick " << n;
    ++n;
  }
}

// A low count already at the tolerance would reach 4 and raise the fault on this tick. While
// loadDefaultActive is set, the watchdog leaves both the count and the fault alone.
TEST_F(CycleTask, WatchdogRestsWhileALoadDefaultRuns) {
  library.cycle.expectedWkc = 3;
  library.cycle.lowWkcTolerance = 3;
  library.cycle.lowWkcCount = 3;
  library.motion.loadDefaultActive = 1;
  library.cycle.lastWkc = 0;
  watchWorkingCounter(library);
  EXPECT_EQ(library.cycle.lowWkcCount.load(), 3u);
  EXPECT_FALSE(library.cycle.busFault.load());
}

TEST_F(CycleTask, TickCountsAbsoluteEncoderStatesWhileOperating) {
  // QM-7201 with two 10-byte channel blocks; QM-7202 whose data holds only three of its four.
  build({{kQm7201, 0, 0, 160}, {kQm7202, 0, 0, 240}});
  inputsOf(library, 0)[0] = 0x08;   // channel 0: bit 3 set, bit 2 clear: both count
  inputsOf(library, 0)[10] = 0x04;  // channel 1: neither counts
  inputsOf(library, 1)[20] = 0x0C;  // channel 2 of the QM-7202: only the first counts
  // Preset one below the top, so three ticks show the counter stopping at UINT32_MAX instead of
  // wrapping to zero.
  library.encoders.absCheckCounts[1][1][0] = UINT32_MAX - 1;
  library.encoders.absCheckCounts[1][1][1] = 0;
  inputsOf(library, 1)[10] = 0x08;
  cycleTick(library);  // not operating yet: nothing counts
  EXPECT_EQ(library.encoders.absCheckCounts[0][0][0], 0u);
  library.cycle.inOperation = true;
  for (int tick = 0; tick < 3; ++tick) cycleTick(library);
  // Going by the bytes above, counter 0 of a channel grows while bit 3 is set and counter 1 while
  // bit 2 is clear: 0x08 feeds both, 0x04 neither, 0x0C only counter 0.
  const auto& counts = library.encoders.absCheckCounts;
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
  build({{kQm7101}});
  library.cycle.inOperation = true;
  // The tick sets the last count to 0, which equals the expected 0, so the -7 left here never
  // counts as low and five ticks past a tolerance of 3 raise no fault.
  library.cycle.lastWkc = -7;
  library.cycle.expectedWkc = 0;
  library.cycle.lowWkcTolerance = 3;
  for (int tick = 0; tick < 5; ++tick) cycleTick(library);
  EXPECT_EQ(library.cycle.lastWkc.load(), 0);
  EXPECT_FALSE(library.cycle.busFault.load());
}

// CPU time used by the calling thread, in microseconds: seconds times a million plus nanoseconds
// divided by 1000.
uint64_t threadCpuMicros() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<uint64_t>(used.tv_sec) * 1000000u + static_cast<uint64_t>(used.tv_nsec) / 1000;
}

// The tick waits for a caller that holds the lock asleep: a tick that spun at real-time priority
// could keep the holder off its processor for good.
TEST_F(CycleTask, TickWaitsForTheLibraryLockWithoutSpinning) {
  build({{kQm7101}});
  library.cycle.lastWkc = 77;
  // The test thread holds the lock, so the tick thread blocks. The 77 stays until the tick runs
  // its exchange, which writes 0 here.
  library.cycle.libraryLock.enter();
  uint64_t tickCpu = 0;
  std::thread tick([&] {
    const uint64_t before = threadCpuMicros();
    cycleTick(library);
    tickCpu = threadCpuMicros() - before;
  });
  sleepMicroseconds(200000);
  EXPECT_EQ(library.cycle.lastWkc.load(), 77) << "the tick ran while the lock was held";
  EXPECT_FALSE(library.cycle.exchangeInProgress.load());
  library.cycle.libraryLock.leave();
  tick.join();
  EXPECT_EQ(library.cycle.lastWkc.load(), 0);
  EXPECT_FALSE(library.cycle.exchangeInProgress.load());
  // Under 20 ms of CPU across the 200 ms wait shows the tick slept rather than spun.
  EXPECT_LT(tickCpu, 20000u) << "the tick used the processor while it waited 200 ms";
}

TEST_F(CycleTask, ImageAccessWaitsForARunningTick) {
  build({{.inputBits = 32}});
  std::atomic<bool> returned{false};
  uint32_t value = 0;
  // This thread plays a tick that holds the lock while it copies new inputs in.
  library.cycle.libraryLock.enter();
  std::thread caller([&] {
    getTxPdoObject(library, 0, 0, 32, &value);
    returned = true;
  });
  sleepMicroseconds(20000);
  EXPECT_FALSE(returned.load()) << "the read went ahead inside the exchange";
  // Written while the lock is still held, so the blocked read can only see these bytes; they come
  // back low byte first as 0x12345678.
  const uint8_t fresh[] = {0x78, 0x56, 0x34, 0x12};
  std::copy(std::begin(fresh), std::end(fresh), inputsOf(library, 0));
  library.cycle.libraryLock.leave();
  caller.join();
  EXPECT_EQ(value, 0x12345678u);
}

TEST_F(CycleTask, TimerTicksUntilStopped) {
  build({{kQm7101}});
  // Starting adds exactly one periodic timer and stopping removes it, measured against the count
  // before the test.
  const size_t before = periodicTimerCount();
  library.cycle.lastWkc = 77;
  ASSERT_TRUE(startCycleTimer(library, 0));
  EXPECT_EQ(periodicTimerCount(), before + 1);
  DeadlineTimer limit(systemClock());
  timerStart(limit, 2000000);
  while (library.cycle.lastWkc.load() == 77 && !timerExpired(limit)) sleepMicroseconds(1000);
  EXPECT_EQ(library.cycle.lastWkc.load(), 0) << "no tick within 2 s";
  stopCycleTimer(library);
  EXPECT_EQ(periodicTimerCount(), before);
  // Set back to 77 after the stop: any tick still running would write 0 within the 20 ms wait.
  library.cycle.lastWkc = 77;
  sleepMicroseconds(20000);
  EXPECT_EQ(library.cycle.lastWkc.load(), 77) << "a tick ran after the stop";
}

TEST_F(CycleTask, StartWithoutInitialisationStartsNothing) {
  const size_t before = periodicTimerCount();
  EXPECT_EQ(stopDeviceOpTask(library), 0);
  // Without initLibrary, stopping returns 0 with nothing to stop, while starting fails with 9 and
  // creates no timer.
  EXPECT_EQ(startDeviceOpTask(library, 10, 3), 9);
  EXPECT_EQ(periodicTimerCount(), before);
  EXPECT_FALSE(library.cycle.taskRunning.load());
}

}  // namespace
}  // namespace orvx::testing
