// The in-process link: adapters, open, send/receive per master end, delays, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/sim_link.h"
#include "tests/sim/frames.h"

namespace orvx::testing {
namespace {

using namespace ecat;
using sim::End;
using sim::test::buildFrame;
using sim::test::Datagram;

// Builds a one-datagram BRD frame with two zeroed data bytes and the given datagram index. The
// tests read that index back at byte 17 of every received frame to tell replies apart.
std::vector<uint8_t> brd(uint8_t index) {
  return buildFrame({Datagram{kBrd, 0, 0, {0, 0}, index}});
}

// Receives everything waiting on `link`: the index byte of each frame.
std::vector<int> drain(FrameLink& link) {
  std::vector<int> indexes;
  uint8_t buffer[kMaxFrameSize];
  int n;
  while ((n = link.receive(buffer, sizeof buffer)) > 0) indexes.push_back(buffer[17]);
  // The loop ends on the first non-positive return, so a negative value (a receive error) fails
  // here instead of being taken as an empty queue.
  EXPECT_EQ(n, 0);
  return indexes;
}

TEST(InProcessLink, ProviderListsAndOpensTheEnds) {
  auto ring = SimBus::create(sim::lineOf(2, true));
  const LinkProvider provider = ring->provider();
  std::vector<AdapterInfo> adapters;
  ASSERT_TRUE(provider.listAdapters(adapters));
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[0].name, "sim0");
  EXPECT_EQ(adapters[0].description, "sim0 (virtual segment, primary end)");
  EXPECT_EQ(adapters[1].name, "sim1");
  EXPECT_EQ(adapters[1].description, "sim1 (virtual segment, secondary end)");
  EXPECT_NE(provider.open("sim0"), nullptr);
  EXPECT_NE(provider.open("sim1"), nullptr);
  // Names other than the listed adapters open nothing.
  EXPECT_EQ(provider.open("eth0"), nullptr);

  auto line = SimBus::create(sim::lineOf(2));
  adapters.clear();
  ASSERT_TRUE(line->provider().listAdapters(adapters));
  EXPECT_EQ(adapters.size(), 1u);
  EXPECT_EQ(line->provider().open("sim1"), nullptr);
}

TEST(InProcessLink, RepliesWaitAtTheEndWhereTheyLeave) {
  // With "ring on" the frame sent at the primary end passes both slaves and leaves at the
  // secondary end, so the primary queue stays empty.
  auto bus = SimBus::fromText("slave a\nslave b\nring on\n");
  auto primary = bus->open(End::kPrimary);
  auto secondary = bus->open(End::kSecondary);
  const std::vector<uint8_t> frame = brd(7);
  ASSERT_EQ(primary->send(frame.data(), frame.size()), 0);
  EXPECT_EQ(drain(*primary), std::vector<int>{});
  uint8_t reply[kMaxFrameSize];
  // The two-byte datagram comes back padded to kEthernetMinFrame.
  ASSERT_EQ(secondary->receive(reply, sizeof reply), static_cast<int>(kEthernetMinFrame));
  EXPECT_EQ(reply[17], 7);
  // The working counter follows the 2 data bytes at byte 28: 14 Ethernet, 2 frame header and 10
  // datagram header bytes, then data. It is 2 because each slave counted the BRD.
  EXPECT_EQ(sim::get16(&reply[28]), 2);
  EXPECT_EQ(secondary->receive(reply, sizeof reply), 0);
  // A small buffer gets the start of the frame and the full length.
  ASSERT_EQ(primary->send(frame.data(), frame.size()), 0);
  uint8_t small[20] = {};
  // A 20-byte buffer is filled from the frame start but the return value is still the full length,
  // so a caller can detect truncation. Byte 17 still fits.
  EXPECT_EQ(secondary->receive(small, sizeof small), static_cast<int>(kEthernetMinFrame));
  EXPECT_EQ(small[17], 7);
  // A 10-byte send is refused with -1 rather than queued.
  EXPECT_EQ(primary->send(frame.data(), 10), -1);
  EXPECT_THROW(SimBus::fromText("slave a\nfoo\n"), std::invalid_argument);
}

TEST(InProcessLink, CommandsAndFaultsApplyInProcess) {
  auto bus = SimBus::create(sim::lineOf(3));
  auto link = bus->open(End::kPrimary);
  // The first frame sent (index 0) is dropped, so only replies 1 and 2 come back.
  EXPECT_EQ(bus->command("drop next 1"), "ok dropping the next 1 frames");
  for (uint8_t i = 0; i < 3; ++i) link->send(brd(i).data(), brd(i).size());
  EXPECT_EQ(bus->command("inject foreign 2"), "ok injected 2 foreign frames");
  // 4 pending means the 2 replies plus the 2 injected foreign frames, queued behind them.
  EXPECT_EQ(bus->pending(End::kPrimary), 4u);
  uint8_t buffer[kMaxFrameSize];
  ASSERT_GT(link->receive(buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer[17], 1);
  ASSERT_GT(link->receive(buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer[17], 2);
  ASSERT_GT(link->receive(buffer, sizeof buffer), 0);
  // The third frame is a foreign one, recognised by its EtherType in bytes 12-13.
  EXPECT_EQ((buffer[12] << 8) | buffer[13], 0x88B5);
  EXPECT_EQ(bus->withSegment([](sim::Segment& s) { return s.stats().framesDropped; }), 1u);
}

TEST(InProcessLink, DelayedRepliesAppearOnlyWhenDue) {
  auto bus = SimBus::create(sim::lineOf(1));
  auto link = bus->open(End::kPrimary);
  uint8_t buffer[kMaxFrameSize];
  // The limit is 10000000 us: one microsecond more is refused with a reply starting "error".
  EXPECT_EQ(bus->command("delay 10000001").rfind("error", 0), 0u);
  EXPECT_EQ(bus->command("delay 10000000"), "ok delay 10000000 us");  // not due within this test
  link->send(brd(1).data(), brd(1).size());
  // The held reply is not visible to receive but still counts as pending.
  EXPECT_EQ(link->receive(buffer, sizeof buffer), 0);
  EXPECT_EQ(bus->pending(End::kPrimary), 1u);

  auto quick = SimBus::create(sim::lineOf(1));
  auto quickLink = quick->open(End::kPrimary);
  quick->command("delay 20000");
  const auto sent = std::chrono::steady_clock::now();
  quickLink->send(brd(2).data(), brd(2).size());
  int n = 0;
  const auto deadline = sent + std::chrono::seconds(10);
  // The 20000 us delay means the reply must not show before 20 ms. The loop polls every
  // millisecond and gives up after 10 s, so a lost reply fails the test instead of hanging it.
  while ((n = quickLink->receive(buffer, sizeof buffer)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(n, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(20));
}

// A late reply is overtaken by the replies after it and turns up on its own once due.
TEST(InProcessLink, LateRepliesAreOvertaken) {
  auto bus = SimBus::create(sim::lineOf(1));
  auto link = bus->open(End::kPrimary);
  ASSERT_EQ(bus->command("late next 1 20000"), "ok holding back the next 1 replies by 20000 us");
  for (uint8_t i = 1; i <= 3; ++i) link->send(brd(i).data(), brd(i).size());
  // Reply 1 is held 20 ms, so drain sees 2 and 3 first. Polling then picks up 1 alone.
  EXPECT_EQ(drain(*link), (std::vector<int>{2, 3}));
  std::vector<int> late;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (late.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    late = drain(*link);
  }
  EXPECT_EQ(late, std::vector<int>{1});
}

// Two master threads (primary and redundant port) send and receive at once; every frame one
// sends arrives exactly once, in order, at the other's end. (Fewer frames than a receive queue
// holds, so that a descheduled thread cannot make the queue overflow.)
TEST(InProcessLink, TwoThreadsShareTheSegment) {
  auto bus = SimBus::create(sim::lineOf(2, true));
  constexpr int kFrames = 250;
  std::atomic<int> badCounters{0};
  // Each worker sends one frame and then takes only what is already queued, without waiting.
  // Whatever arrives later is collected after the joins. badCounters is atomic because both
  // threads increment it.
  auto worker = [&](End end, std::vector<int>& received) {
    auto link = bus->open(end);
    uint8_t buffer[kMaxFrameSize];
    for (int i = 0; i < kFrames; ++i) {
      const std::vector<uint8_t> frame = brd(static_cast<uint8_t>(i));
      link->send(frame.data(), frame.size());
      int n;
      while ((n = link->receive(buffer, sizeof buffer)) > 0) {
        received.push_back(buffer[17]);
        const uint16_t wkc = sim::get16(&buffer[28]);
        // Frames arriving at the secondary end must carry working counter 2, and those at the
        // primary end 0.
        if (wkc != (end == End::kSecondary ? 2 : 0)) ++badCounters;
      }
    }
  };
  std::vector<int> atPrimary, atSecondary;
  std::thread a(worker, End::kPrimary, std::ref(atPrimary));
  std::thread b(worker, End::kSecondary, std::ref(atSecondary));
  a.join();
  b.join();
  // Fresh links on the same ends collect the replies the workers left queued when their loops
  // ended.
  auto pa = bus->open(End::kPrimary);
  auto pb = bus->open(End::kSecondary);
  for (int i : drain(*pa)) atPrimary.push_back(i);
  for (int i : drain(*pb)) atSecondary.push_back(i);
  ASSERT_EQ(atPrimary.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(atSecondary.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_EQ(atPrimary[i], i);
    EXPECT_EQ(atSecondary[i], i);
  }
  EXPECT_EQ(badCounters.load(), 0);
}

}  // namespace
}  // namespace orvx::testing
