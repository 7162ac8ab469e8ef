#include "master/port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "fake_link.h"
#include "master/datagram_services.h"
#include "master/frame_builder.h"
#include "master/master_timing.h"
#include "support/virtual_clock.h"

namespace orvx {
namespace {

using testing::FakeLink;
using testing::Frame;
using testing::replyTo;
using testing::VirtualClock;

// Lets the port own a link while the test keeps the fake.
class LinkProxy : public FrameLink {
 public:
  explicit LinkProxy(FakeLink& fake) : fake_(fake) {}
  int send(const uint8_t* frame, size_t length) override { return fake_.send(frame, length); }
  int receive(uint8_t* buffer, size_t capacity) override { return fake_.receive(buffer, capacity); }
  void awaitFrame(uint32_t maxMicros) override { fake_.awaitFrame(maxMicros); }

 private:
  FakeLink& fake_;
};

class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLinkProvider(LinkProvider{[](std::vector<AdapterInfo>& list) {
                                   list.push_back({"fake0", "fake0"});
                                   return true;
                                 },
                                 [this](const std::string& name) -> std::unique_ptr<FrameLink> {
                                   if (name == "fake0") return std::make_unique<LinkProxy>(primary);
                                   if (name == "fake1")
                                     return std::make_unique<LinkProxy>(secondary);
                                   return nullptr;
                                 }});
    port = std::make_unique<NetPort>();
  }
  void TearDown() override {
    closePort(*port);
    setLinkProvider({});
  }

  // Answers every frame at once with the given working counter and data.
  void answerAll(uint16_t wkc, Frame data = {}) {
    primary.onSend = [this, wkc, data](const Frame& f) {
      primary.queueReply(replyTo(f, wkc, data));
    };
  }

  FakeLink primary;
  FakeLink secondary;
  std::unique_ptr<NetPort> port;
};

TEST_F(PortTest, SingleDatagramFrameBytes) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  answerAll(1, {0x34, 0x12});
  const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
  EXPECT_EQ(fpwr(*port, 0x1001, 0x0120, 3, data, timeoutReturn), 1);
  EXPECT_EQ(fprdw(*port, 0x1002, 0x0130, timeoutReturn), 0x1234);

  const auto sent = primary.sent();
  ASSERT_EQ(sent.size(), 2u);
  const Frame expectedWrite = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // destination: broadcast
                               0x01, 0x01, 0x01, 0x01, 0x01, 0x01,  // source: primary adapter
                               0x88, 0xA4,                          // EtherType
                               0x0F, 0x10,  // EtherCAT header: 15 bytes of datagrams, type 1
                               0x05,        // FPWR
                               0x01,        // index = slot 1 (first claim after slot 0)
                               0x01, 0x10, 0x20, 0x01,  // station 0x1001, register 0x0120
                               0x03, 0x00, 0x00, 0x00,  // length 3, no more; interrupt
                               0xAA, 0xBB, 0xCC,        // data
                               0x00, 0x00};             // working counter
  EXPECT_EQ(sent[0], expectedWrite);
  // A read carries zeros and takes the next slot.
  EXPECT_EQ(sent[1].size(), 30u);
  EXPECT_EQ(sent[1][16], 0x04);
  EXPECT_EQ(sent[1][17], 0x02);
  EXPECT_EQ(sent[1][26], 0x00);
  EXPECT_EQ(sent[1][27], 0x00);
}

TEST_F(PortTest, AppendedDatagramsMarkTheirSuccessors) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  primary.onSend = [this](const Frame& f) {
    Frame reply = replyTo(f, 1);
    for (int i = 0; i < 3; ++i) reply[16 + i * 18 + 10] = static_cast<uint8_t>(0x10 + i);
    primary.queueReply(reply);
  };
  const uint16_t stations[3] = {0x1001, 0x1002, 0x1003};
  AlStatusRecord results[3]{};
  EXPECT_EQ(configuredReadMulti(*port, 3, stations, results, timeoutReturn), 1);

  const Frame frame = primary.sent().at(0);
  ASSERT_EQ(frame.size(), 14u + 2 + 3 * 18);
  EXPECT_EQ(frame[14] | frame[15] << 8, 0x1000 + 3 * 18);
  // Length words: the first and second announce a successor, the last does not.
  EXPECT_EQ(frame[16 + 6] | frame[16 + 7] << 8, 0x8006);
  EXPECT_EQ(frame[34 + 6] | frame[34 + 7] << 8, 0x8006);
  EXPECT_EQ(frame[52 + 6] | frame[52 + 7] << 8, 0x0006);
  for (int i = 0; i < 3; ++i) {
    const uint8_t* datagram = &frame[16 + i * 18];
    EXPECT_EQ(datagram[0], 0x04);
    EXPECT_EQ(datagram[2] | datagram[3] << 8, stations[i]);
    EXPECT_EQ(datagram[4] | datagram[5] << 8, 0x0130);
    EXPECT_EQ(results[i].alStatus, 0x10 + i);
  }
  EXPECT_EQ(configuredReadMulti(*port, 0, stations, results, timeoutReturn), -1);
  EXPECT_EQ(configuredReadMulti(*port, kMaxReadMulti + 1, stations, results, timeoutReturn), -1);
}

TEST_F(PortTest, AppendReturnsTheDataOffsetInTheReply) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  const int slot = claimSlot(*port);
  ASSERT_TRUE(buildDatagram(*port, slot, ecat::kLrw, 0, 0, 100, nullptr));
  EXPECT_EQ(port->transmitLengths[slot], 28u + 100);
  EXPECT_EQ(appendDatagram(*port, slot, ecat::kFrmw, false, 0x1001, 0x0910, 8, nullptr), 124);
  EXPECT_EQ(port->transmitLengths[slot], 28u + 100 + 20);
  // Nothing is written past the frame.
  EXPECT_EQ(appendDatagram(*port, slot, ecat::kLrd, false, 0, 0, 1400, nullptr), 0);
  EXPECT_EQ(port->transmitLengths[slot], 148u);
  EXPECT_FALSE(buildDatagram(*port, slot, ecat::kLrd, 0, 0, kMaxDatagramData + 1, nullptr));
  EXPECT_TRUE(buildDatagram(*port, slot, ecat::kLrd, 0, 0, kMaxDatagramData, nullptr));
  EXPECT_EQ(port->transmitLengths[slot], kFrameBufferSize);
  releaseSlot(*port, slot, FrameSlotState::Empty);
}

TEST_F(PortTest, ReadsCopyOnlyWhenASlaveAnswered) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  uint8_t buffer[2] = {0x5A, 0x5A};
  answerAll(0, {0x11, 0x22});
  EXPECT_EQ(aprd(*port, 0, 0x0000, 2, buffer, timeoutReturn), 0);
  EXPECT_EQ(buffer[0], 0x5A);
  // A missing slave reads as 0 through the word form.
  EXPECT_EQ(aprdw(*port, 0xFFFF, 0x0010, timeoutReturn), 0);
  primary.onSend = nullptr;
  EXPECT_LT(brd(*port, 0, 0x0000, 2, buffer, 1000), 0);
  EXPECT_EQ(buffer[0], 0x5A);
  answerAll(3, {0x11, 0x22});
  EXPECT_EQ(brd(*port, 0, 0x0000, 2, buffer, timeoutReturn), 3);
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(buffer[1], 0x22);
}

TEST_F(PortTest, ReplyForAnotherSlotIsParkedUntilItsOwnerWaits) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  const int first = claimSlot(*port);
  const int second = claimSlot(*port);
  buildDatagram(*port, first, ecat::kFprd, 0x1001, 0x0010, 2, nullptr);
  buildDatagram(*port, second, ecat::kFprd, 0x1002, 0x0010, 2, nullptr);
  ASSERT_EQ(sendSlot(*port, first), 0);
  ASSERT_EQ(sendSlot(*port, second), 0);
  const auto sent = primary.sent();
  primary.queueReply(replyTo(sent[0], 1, {0x01, 0x10}));
  primary.queueReply(replyTo(sent[1], 2, {0x02, 0x10}));

  EXPECT_EQ(receiveSlot(*port, second, false), kOtherFrame);
  EXPECT_EQ(port->primary.slotStates[first].load(), FrameSlotState::Received);
  DeadlineTimer deadline(systemClock());
  timerStart(deadline, timeoutReturn);
  EXPECT_EQ(waitSlot(*port, second, deadline), 2);
  EXPECT_EQ(waitSlot(*port, first, deadline), 1);
  EXPECT_EQ(port->primary.slotStates[first].load(), FrameSlotState::Complete);
  EXPECT_EQ(slotReply(*port, first)[kFirstDataOffset], 0x01);
  EXPECT_EQ(slotReply(*port, second)[kFirstDataOffset], 0x02);
}

TEST_F(PortTest, StrayFramesAreDroppedWithoutTouchingAnyBuffer) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  const int slot = claimSlot(*port);
  buildDatagram(*port, slot, ecat::kBrd, 0, 0, 2, nullptr);
  sendSlot(*port, slot);
  const Frame request = primary.sent().at(0);
  Frame foreign = replyTo(request, 1);
  foreign[12] = 0x08;
  foreign[13] = 0x00;
  Frame badIndex = replyTo(request, 1);
  badIndex[17] = 16;
  Frame notSent = replyTo(request, 1);
  notSent[17] = static_cast<uint8_t>((slot + 5) % kSlotCount);
  Frame lengthPastEnd = replyTo(request, 1);
  lengthPastEnd[14] = 0xFF;
  const Frame cases[] = {Frame(10, 0xFF), Frame(request.begin(), request.begin() + 17),
                         foreign,         badIndex,
                         notSent,         lengthPastEnd};
  std::memset(port->primary.receiveBuffers, 0xEE, sizeof port->primary.receiveBuffers);
  for (const Frame& stray : cases) {
    primary.queueReply(stray);
    EXPECT_EQ(receiveSlot(*port, slot, false), kOtherFrame);
  }
  for (const auto& buffer : port->primary.receiveBuffers) {
    for (uint8_t byte : buffer) ASSERT_EQ(byte, 0xEE);
  }
  EXPECT_EQ(port->primary.slotStates[slot].load(), FrameSlotState::Sent);
  EXPECT_EQ(receiveSlot(*port, slot, false), kNothingReceived);
  releaseSlot(*port, slot, FrameSlotState::Empty);
}

TEST_F(PortTest, ForeignFrameDuringAWaitDoesNotEndIt) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  primary.onSend = [this](const Frame& f) {
    primary.queueReply(Frame(60, 0x00));  // no EtherType of ours
    primary.queueReply(replyTo(f, 7));
  };
  EXPECT_EQ(bwr(*port, 0, 0x0120, 1, "\x11", timeoutReturn), 7);
}

TEST_F(PortTest, NoReplyEndsAfterTheTimeoutAndALostFrameIsSentAgain) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  uint64_t start = monotonicMicros();
  EXPECT_EQ(fprdw(*port, 0x1001, 0x0130, timeoutReturn3), 0);
  EXPECT_GE(monotonicMicros() - start, timeoutReturn3);

  // The first frame goes unanswered; the send after the first receive window gets its reply.
  int sends = 0;
  primary.onSend = [&](const Frame& f) {
    if (++sends > 1) primary.queueReply(replyTo(f, 1, {0x34, 0x12}));
  };
  start = monotonicMicros();
  EXPECT_EQ(fprdw(*port, 0x1001, 0x0130, 1000000), 0x1234);
  EXPECT_EQ(sends, 2);
  EXPECT_GE(monotonicMicros() - start, timeoutReturn);

  primary.failSends = true;
  EXPECT_LT(brd(*port, 0, 0, 2, nullptr, 1000), 0);
}

// A reply on its way is caught by spinning; a longer wait sleeps in the link in short slices
// (so that a reply another thread files for this one is seen soon) and still ends on time.
TEST_F(PortTest, WaitsSpinBrieflyThenSleepInTheLink) {
  VirtualClock clock;
  port->clock = &clock;
  primary.clock = &clock;
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  answerAll(1, {0x34, 0x12});
  EXPECT_EQ(fprdw(*port, 0x1001, 0x0130, timeoutReturn), 0x1234);
  EXPECT_EQ(primary.waits.load(), 0);

  primary.onSend = nullptr;
  const uint64_t start = clock.peek();
  EXPECT_EQ(fprdw(*port, 0x1001, 0x0130, timeoutReturn3), 0);
  const uint64_t took = clock.peek() - start;
  EXPECT_GE(took, timeoutReturn3);
  EXPECT_LT(took, timeoutReturn3 + 1000u);
  EXPECT_GT(primary.waits.load(), 0);
  EXPECT_LE(primary.longestWait.load(), 100u);
}

// A virtual clock that runs `onSleep` once, at the next sleep after it was set: a slot released
// from within the claimer's wait, as another thread's exchange would end.
class ReleasingClock final : public Clock {
 public:
  uint64_t nowMicros() override { return time_.nowMicros(); }
  void sleepUntil(uint64_t micros) override {
    if (onSleep) std::exchange(onSleep, nullptr)();
    time_.sleepUntil(micros);
  }
  std::function<void()> onSleep;

 private:
  VirtualClock time_;
};

TEST_F(PortTest, ClaimNeverHandsOutASlotInUse) {
  ReleasingClock clock;
  port->clock = &clock;
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  int slots[kSlotCount];
  for (int& slot : slots) slot = claimSlot(*port);
  std::sort(std::begin(slots), std::end(slots));
  for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(slots[i], i);
  EXPECT_EQ(claimSlot(*port), kNoSlot) << "none came free in the whole wait";
  clock.onSleep = [this] { releaseSlot(*port, 9, FrameSlotState::Empty); };
  EXPECT_EQ(claimSlot(*port), 9) << "the one released while the claimer waited";
  EXPECT_EQ(claimSlot(*port), kNoSlot);
}

// A send that fails leaves the slot with its claimer, who may still send it again; no other
// exchange can claim it meanwhile.
TEST_F(PortTest, AFailedSendKeepsTheSlotWithItsClaimer) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  const int mine = claimSlot(*port);
  buildDatagram(*port, mine, ecat::kFprd, 0x1001, 0x0130, 2, nullptr);
  primary.failSends = true;
  EXPECT_EQ(sendSlot(*port, mine), -1);
  EXPECT_EQ(port->primary.slotStates[mine].load(), FrameSlotState::Allocated);
  for (int other = 1; other < kSlotCount; ++other) EXPECT_NE(claimSlot(*port), mine);
  EXPECT_EQ(claimSlot(*port), kNoSlot);
  primary.failSends = false;
  answerAll(1, {0x08, 0x00});
  EXPECT_EQ(exchangeSlot(*port, mine, timeoutReturn), 1);
  EXPECT_EQ(slotReply(*port, mine)[kFirstDataOffset], 0x08);
}

// The same request in the same slot a little later: the reply to the exchange that gave up
// carries the slot's earlier index and is dropped; the current one's reply is taken.
TEST_F(PortTest, ALateReplyToAnExchangeThatGaveUpIsDropped) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  Frame late;
  primary.onSend = [&](const Frame& f) { late = replyTo(f, 1, {0x11, 0x11}); };
  EXPECT_LT(fprd(*port, 0x1001, 0x080D, 2, nullptr, timeoutReturn), 0);
  const uint8_t firstIndex = late.at(17);
  for (int i = 1; i < kSlotCount; ++i) releaseSlot(*port, claimSlot(*port), FrameSlotState::Empty);
  primary.onSend = [&](const Frame& f) {
    primary.queueReply(late);
    primary.queueReply(replyTo(f, 1, {0x22, 0x22}));
  };
  uint8_t status[2] = {};
  EXPECT_EQ(fprd(*port, 0x1001, 0x080D, 2, status, timeoutReturn), 1);
  EXPECT_EQ(status[0], 0x22);
  const Frame sent = primary.sent().back();
  EXPECT_EQ(sent[17] & 0x0F, firstIndex & 0x0F) << "the same slot";
  EXPECT_NE(sent[17], firstIndex);
}

// A reply is kept as it arrived, padding included, and its working counter is the one behind
// its own datagrams.
TEST_F(PortTest, AReplyIsStoredAsItArrived) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  primary.onSend = [&](const Frame& f) {
    Frame padded = replyTo(f, 3, {0x5A});
    padded.resize(60, 0xEE);
    primary.queueReply(padded);
  };
  const int slot = claimSlot(*port);
  buildDatagram(*port, slot, ecat::kBrd, 0, 0x0805, 1, nullptr);
  EXPECT_EQ(exchangeSlot(*port, slot, timeoutReturn), 3);
  EXPECT_EQ(port->primary.receiveLengths[slot], 46u);
  EXPECT_EQ(slotReply(*port, slot)[kFirstDataOffset], 0x5A);
  EXPECT_EQ(slotReply(*port, slot)[45], 0xEE);
  releaseSlot(*port, slot, FrameSlotState::Empty);
}

TEST_F(PortTest, ConcurrentExchangesEachGetTheirOwnReply) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  // Replies are held back and released in pairs in reverse order, so each thread often fetches
  // the other's reply first and must park it. A lone held reply is released after a moment.
  std::mutex heldLock;
  std::vector<Frame> held;
  primary.onSend = [&](const Frame& f) {
    std::lock_guard<std::mutex> lock(heldLock);
    held.push_back(replyTo(f, 1, {f[18], f[19]}));  // echo the station address as data
    if (held.size() == 2) {
      primary.queueReply(held[1]);
      primary.queueReply(held[0]);
      held.clear();
    }
  };
  std::atomic<bool> running{true};
  std::thread releaser([&] {
    while (running) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::lock_guard<std::mutex> lock(heldLock);
      for (const Frame& f : held) primary.queueReply(f);
      held.clear();
    }
  });
  std::atomic<int> wrong{0};
  // Generous: this checks which reply each thread gets, not how fast a loaded machine is.
  constexpr uint32_t kPatient = 1000000;
  auto worker = [&](uint16_t station) {
    for (int i = 0; i < 500; ++i) {
      if (fprdw(*port, station, 0x0010, kPatient) != station) ++wrong;
    }
  };
  std::thread a(worker, 0x1001);
  std::thread b(worker, 0x2002);
  a.join();
  b.join();
  running = false;
  releaser.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(PortTest, FailingOpenPrintsTheMessage) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(openPort(*port, "nosuch0", false), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "interface nosuch0 could not open with pcap\n");
  EXPECT_EQ(openPort(*port, "fake1", true), 0);  // no redundant port set
}

// Two fake adapters closing a ring through a model of three slaves that each add 1 to the
// working counter of frames entering from the primary side.
class RingTest : public PortTest {
 protected:
  void closeRing() {
    primary.onSend = [this](const Frame& f) { secondary.queueReply(replyTo(f, 3, {0xC1})); };
    secondary.onSend = [this](const Frame& f) { primary.queueReply(f); };
  }
  // Cable cut after the first slave: each side gets its own frames back.
  void breakRing() {
    primary.onSend = [this](const Frame& f) { primary.queueReply(replyTo(f, 1, {0xB1})); };
    secondary.onSend = [this](const Frame& f) {
      const uint16_t wkc = f[26 + 2] | f[27 + 2] << 8;  // 2-byte datagrams only
      secondary.queueReply(replyTo(f, static_cast<uint16_t>(wkc + 2)));
    };
  }
  RedundantPort redundant;
};

TEST_F(RingTest, ClosedRingReturnsWhatCameBackOnTheSecondary) {
  ASSERT_EQ(openRedundant(*port, redundant, "fake0", "fake1"), 1);
  closeRing();
  uint8_t data[2] = {};
  EXPECT_EQ(brd(*port, 0, 0, 2, data, timeoutReturn), 3);
  EXPECT_EQ(data[0], 0xC1);
  const Frame dummy = secondary.sent().at(0);
  ASSERT_EQ(dummy.size(), 30u);
  EXPECT_EQ(dummy[8], 0x04);
  EXPECT_EQ(dummy[9], 0x04);
  EXPECT_EQ(dummy[16], ecat::kBrd);
  EXPECT_EQ(dummy[17], primary.sent().at(0)[17]);  // same index as the primary's frame
}

TEST_F(RingTest, BrokenRingResendsThePrimaryReplyOnTheSecondary) {
  ASSERT_EQ(openRedundant(*port, redundant, "fake0", "fake1"), 1);
  breakRing();
  uint8_t data[2] = {};
  EXPECT_EQ(brd(*port, 0, 0, 2, data, timeoutReturn), 3);
  EXPECT_EQ(data[0], 0xB1);  // what the first slave put in, carried on by the resend
  const auto secondarySent = secondary.sent();
  ASSERT_EQ(secondarySent.size(), 2u);
  EXPECT_EQ(secondarySent[1][28], 1);  // the resend carries the primary's working counter
}

TEST_F(RingTest, WithoutRedundancyThePrimaryDecides) {
  ASSERT_EQ(openPort(*port, "fake0", false), 1);
  answerAll(2);
  EXPECT_EQ(brd(*port, 0, 0, 2, nullptr, timeoutReturn), 2);
  EXPECT_TRUE(secondary.sent().empty());
}

}  // namespace
}  // namespace orvx
