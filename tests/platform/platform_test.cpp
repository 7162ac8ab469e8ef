#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/critical_section.h"
#include "platform/file_version.h"
#include "platform/periodic_timer.h"
#include "platform/thread.h"

// The test program carries a version note of its own, as the library does.
ORVX_EMBED_FILE_VERSION(1, 2, 3, 4);

namespace orvx {
namespace {

TEST(Clock, SleepUsesTheSystemSleepOnlyFromOneMillisecond) {
  // The sleep counter may already be nonzero from earlier tests, so only its change is checked:
  // 999 µs, just under a millisecond, must add nothing, and 2500 µs must add exactly one system
  // sleep.
  const uint64_t sleepsBefore = coarseSleepCount();
  uint64_t start = monotonicMicros();
  sleepMicroseconds(999);
  EXPECT_GE(monotonicMicros() - start, 999u);
  EXPECT_EQ(coarseSleepCount(), sleepsBefore);

  start = monotonicMicros();
  sleepMicroseconds(2500);
  EXPECT_GE(monotonicMicros() - start, 2500u);
  EXPECT_EQ(coarseSleepCount(), sleepsBefore + 1);
}

TEST(Clock, DeadlineTimerExpiresAfterItsTime) {
  DeadlineTimer timer(systemClock());
  timerStart(timer, 3000);
  EXPECT_FALSE(timerExpired(timer));
  while (!timerExpired(timer)) {
  }
  // A zero-length timer is already expired when it starts.
  timerStart(timer, 0);
  EXPECT_TRUE(timerExpired(timer));
}

TEST(Clock, WallClockIsSecondsAndMicrosecondsSince1970) {
  const WallTime now = currentTime();
  // time() reads a coarser clock and may lag the precise one by a tick, so either may lead.
  const auto reference = static_cast<int64_t>(std::time(nullptr));
  EXPECT_LE(std::llabs(reference - static_cast<int64_t>(now.seconds)), 1);
  EXPECT_LT(now.microseconds, 1000000u);
}

TEST(CriticalSection, OwnerMayReenterOthersCannotTryEnter) {
  CriticalSection section;
  section.enter();
  // The owner may enter again, and each entry needs its own leave, so the section is held until
  // the second leave below.
  EXPECT_TRUE(section.tryEnter());
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = section.tryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);
  section.leave();
  section.leave();
  // Once both leaves are done, another thread can take the section; it leaves again so the section
  // is free when it is destroyed.
  std::thread([&] {
    otherGotIt = section.tryEnter();
    if (otherGotIt) section.leave();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

TEST(Thread, RunsTheBodyWithTheChosenStackSize) {
  ThreadHandle handle;
  size_t stackSize = 0;
  // The body reads its own stack size from its thread's attributes; stackSize is read only after
  // the join.
  ASSERT_TRUE(startThread(handle, 128000, [&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stackSize);
    pthread_attr_destroy(&attributes);
  }));
  joinThread(handle);
  EXPECT_FALSE(handle.running);
  // The upper bound shows that the requested size was used rather than some much larger one.
  EXPECT_GE(stackSize, 128000u);
#if !defined(__SANITIZE_THREAD__)
  // ThreadSanitizer enlarges every thread's stack for its own bookkeeping.
  EXPECT_LT(stackSize, 512u * 1024);
#endif
}

TEST(PeriodicTimer, TicksEveryPeriodUntilStopped) {
  std::atomic<int> ticks{0};
  // A zero id means the timer did not start, as a period of 0 shows at the end of this test.
  const uint32_t id = periodicTimerStart(2, [&] { ++ticks; });
  ASSERT_NE(id, 0u);
  EXPECT_EQ(periodicTimerCount(), 1u);
  const uint64_t start = monotonicMicros();
  while (ticks.load() < 10 && monotonicMicros() - start < 5000000) sleepMicroseconds(1000);
  EXPECT_GE(ticks.load(), 10);
  // Ten ticks of 2 ms cannot come sooner than 20 ms.
  EXPECT_GE(monotonicMicros() - start, 19000u);
  EXPECT_TRUE(periodicTimerStop(id));
  const int afterStop = ticks.load();
  // A 10 ms pause with no new ticks shows that stop also ends any further callbacks.
  sleepMicroseconds(10000);
  EXPECT_EQ(ticks.load(), afterStop);
  EXPECT_FALSE(periodicTimerStop(id));
  EXPECT_EQ(periodicTimerCount(), 0u);
  EXPECT_EQ(periodicTimerStart(0, [] {}), 0u);
}

TEST(PeriodicTimer, StopDoesNotWaitForALongPeriod) {
  // With a 60-second period, a stop that waited for the next tick would overrun the one-second
  // bound.
  const uint32_t id = periodicTimerStart(60000, [] {});
  ASSERT_NE(id, 0u);
  const uint64_t start = monotonicMicros();
  EXPECT_TRUE(periodicTimerStop(id));
  EXPECT_LT(monotonicMicros() - start, 1000000u);
}

std::string writeTempFile(const std::vector<char>& bytes) {
  // mkstemp fills in the XXXXXX in place, so the returned path names the file that was written.
  char path[] = "/tmp/orvx-version-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  if (fd >= 0) {
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  return path;
}

TEST(FileVersion, ReadsTheNoteOfTheFileItWasBuiltInto) {
  const std::string self = fileContaining(reinterpret_cast<const void*>(&writeTempFile));
  ASSERT_FALSE(self.empty());
  const auto version = readFileVersion(self);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->major, 1);
  EXPECT_EQ(version->minor, 2);
  EXPECT_EQ(version->build, 3);
  EXPECT_EQ(version->revision, 4);
}

TEST(FileVersion, FilesWithoutANoteGiveNothing) {
  EXPECT_FALSE(readFileVersion("/nonexistent/file").has_value());
  EXPECT_FALSE(readFileVersion("/bin/sh").has_value());  // an ELF file without our note
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::vector<char> elf((std::istreambuf_iterator<char>(self)), {});
  // Truncated or scrambled headers never read past the file.
  for (size_t cut : {size_t{0}, size_t{4}, size_t{64}, size_t{4096}, elf.size() / 2}) {
    const std::string path = writeTempFile({elf.begin(), elf.begin() + cut});
    EXPECT_FALSE(readFileVersion(path).has_value()) << cut;
    std::remove(path.c_str());
  }
  std::vector<char> scrambled = elf;
  // Bytes 0x28 up to 0x3F of the header are set to 0xFF; the reader must reject them rather than
  // follow them.
  for (size_t i = 0x28; i < 0x40; ++i) scrambled[i] = static_cast<char>(0xFF);
  const std::string path = writeTempFile(scrambled);
  EXPECT_FALSE(readFileVersion(path).has_value());
  std::remove(path.c_str());
}

}  // namespace
}  // namespace orvx
