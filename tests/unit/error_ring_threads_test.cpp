// Several threads push while one pops. Run it also in the thread-sanitizer build.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "master/error_ring.h"

namespace orvx {
namespace {

constexpr int kPushers = 4;
constexpr int kPushesEach = 20000;

// Every field derives from (pusher, sequence), so a record torn between two pushes shows.
ErrorRecord recordOf(uint16_t pusher, uint16_t sequence) {
  ErrorRecord record;
  record.slave = pusher;
  record.index = sequence;
  record.abortCode = pusher * 65536 + sequence;
  record.word1 = static_cast<uint16_t>(~sequence);
  return record;
}

// A record is intact when signal is set, slave names one of the four pushers, and both derived
// fields match index.
bool intact(const ErrorRecord& record) {
  return record.signal && record.slave < kPushers &&
         record.abortCode == record.slave * 65536 + record.index &&
         record.word1 == static_cast<uint16_t>(~record.index);
}

TEST(ErrorRingThreads, ConcurrentPushesAndPopsKeepRecordsWholeAndInOrder) {
  ErrorRing ring;
  std::atomic<int> running{kPushers};
  std::vector<std::thread> pushers;
  for (uint16_t p = 0; p < kPushers; ++p) {
    pushers.emplace_back([&ring, &running, p] {
      for (uint16_t n = 0; n < kPushesEach; ++n) ring.pushError(recordOf(p, n));
      running.fetch_sub(1);
    });
  }

  std::array<int, kPushers> lastSeen;
  lastSeen.fill(-1);
  int popped = 0;
  int broken = 0;
  auto take = [&](const ErrorRecord& record) {
    ++popped;
    // Within one pusher, sequences must strictly rise, so a repeat or a step back counts as
    // broken. Gaps are allowed because overflow discards records.
    if (!intact(record) || record.index <= lastSeen[record.slave]) {
      ++broken;
      return;
    }
    lastSeen[record.slave] = record.index;
  };
  ErrorRecord record;
  // Pops run while the pushers work. After the join, the drain takes what is left, at most one
  // full ring of 64.
  while (running.load() > 0) {
    if (ring.popError(record)) take(record);
  }
  for (std::thread& t : pushers) t.join();
  int drained = 0;
  for (; ring.popError(record); ++drained) take(record);

  EXPECT_EQ(broken, 0);
  EXPECT_GT(popped, 0);
  EXPECT_LE(popped, kPushers * kPushesEach);
  EXPECT_LE(drained, 64);
  // The final pop found the ring empty, which clears the flag.
  EXPECT_FALSE(ring.errorFlag());
}

}  // namespace
}  // namespace orvx
