// Mailbox exchanges when the wire loses, repeats or forges frames: the repeat request keeps the
// read mailbox switched on, a mailbox the slave puts out again is not taken twice, and replies
// that belong to an earlier exchange never pass for the current one's.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "master/byte_order.h"
#include "master/coe_sdo.h"
#include "master/mailbox.h"
#include "master/master_timing.h"
#include "master/scan.h"
#include "master/state.h"
#include "master_fixture.h"

namespace orvx::testing {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kTimeout = 700000;
constexpr size_t kDatagramAt = 16;  // in a frame with its Ethernet header
constexpr size_t kDataAt = 26;
constexpr uint16_t kSm0Status = 0x0805;
constexpr uint16_t kSm1Status = 0x080D;
constexpr uint16_t kSm1Activate = 0x080E;

bool isConfiguredRead(const uint8_t* frame, size_t length, uint16_t offset) {
  return length > kDataAt && frame[kDatagramAt] == ecat::kFprd &&
         readLe16(frame + kDatagramAt + ecat::kDatagramAdo) == offset;
}

bool isConfiguredWrite(const uint8_t* frame, size_t length, uint16_t offset) {
  return length > kDataAt && frame[kDatagramAt] == ecat::kFpwr &&
         readLe16(frame + kDatagramAt + ecat::kDatagramAdo) == offset;
}

// Passes frames on, but lets the test lose a sent frame or change a received one.
class TamperingLink final : public FrameLink {
 public:
  using Hook = std::function<bool(uint8_t* frame, size_t length)>;  // false: the frame is lost
  TamperingLink(std::unique_ptr<FrameLink> inner, Hook& onSend, Hook& onReceive)
      : inner_(std::move(inner)), onSend_(onSend), onReceive_(onReceive) {}
  int send(const uint8_t* frame, size_t length) override {
    Bytes copy(frame, frame + length);
    if (onSend_ && !onSend_(copy.data(), length)) return 0;  // gone on the wire
    return inner_->send(copy.data(), length);
  }
  int receive(uint8_t* buffer, size_t capacity) override {
    const int length = inner_->receive(buffer, capacity);
    if (length > 0 && onReceive_) onReceive_(buffer, static_cast<size_t>(length));
    return length;
  }

 private:
  std::unique_ptr<FrameLink> inner_;
  Hook& onSend_;
  Hook& onReceive_;
};

class MailboxWireTest : public MasterFixture {
 protected:
  void SetUp() override {
    start("slave coe\n");
    const LinkProvider inner = bus->provider();
    closePort(port);
    setLinkProvider({inner.listAdapters, [this, inner](const std::string& name) {
                       return std::unique_ptr<FrameLink>(
                           new TamperingLink(inner.open(name), onSend, onReceive));
                     }});
    ASSERT_EQ(openPort(port, SimBus::kPrimaryName, false), 1);
    ASSERT_EQ(configInit(*context, false), 1);
    ASSERT_EQ(stateCheck(*context, 0, ecat::al::kPreOp, timeoutState), ecat::al::kPreOp);
  }
  void TearDown() override {
    onSend = nullptr;
    onReceive = nullptr;
    MasterFixture::TearDown();
  }

  Bytes read(uint16_t index, uint32_t timeout = kTimeout) {
    Bytes buffer(4);
    int size = 4;
    const int result = sdoRead(*context, 1, index, 0, false, size, buffer.data(), timeout);
    buffer.resize(result > 0 ? size : 0);
    return buffer;
  }

  TamperingLink::Hook onSend;
  TamperingLink::Hook onReceive;
};

// A forged or stale status word showing the read mailbox switched off, and then a lost read:
// the repeat request toggles the repeat bit of what the master configured, and the mailbox
// stays on for every later transfer.
TEST_F(MailboxWireTest, TheRepeatRequestNeverSwitchesTheReadMailboxOff) {
  onReceive = [](uint8_t* frame, size_t length) {
    if (isConfiguredRead(frame, length, kSm1Status)) frame[kDataAt + 1] = 0x00;
    return true;
  };
  control("mbx-lose-read 1");
  EXPECT_EQ(read(0x2002), (Bytes{0xDE, 0xBC, 0x9A, 0x78}));
  onReceive = nullptr;
  const std::string activate = bus->command("read 1 " + std::to_string(kSm1Activate) + " 1");
  EXPECT_EQ(activate.substr(0, 5), "ok 03") << "enabled, repeat requested once";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read(0x2001), (Bytes{0x56, 0x34})) << i;
  EXPECT_FALSE(context->errors.errorFlag());
}

// The read of a reply got lost on its way to the slave, which still holds the reply; asked to
// repeat, the slave puts out the mailbox read before it first (the earlier exchange's reply,
// with the same counter as then), and the new reply after it.
TEST_F(MailboxWireTest, AMailboxPutOutAgainIsNotTakenTwice) {
  EXPECT_EQ(read(0x2002), (Bytes{0xDE, 0xBC, 0x9A, 0x78}));
  control("od-write 1 0x2002 0 11223344");
  const uint16_t readOffset = context->slaves[1].mailboxReadOffset;
  std::atomic<int> lost{0};
  onSend = [&](uint8_t* frame, size_t length) {
    return !(isConfiguredRead(frame, length, readOffset) && lost++ == 0);
  };
  EXPECT_EQ(read(0x2002), (Bytes{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(lost.load(), 3) << "the lost read, the earlier mailbox again, the new one";
  EXPECT_FALSE(context->errors.errorFlag());
}

// A reply the slave counts as read never reached the master (its read came back without a
// working counter, and the repeat request got lost), and the exchange gave up. When a later
// read gets lost on its way to the slave, the repeat puts that old reply out again, ahead of the
// new one: it must not pass for the new one.
TEST_F(MailboxWireTest, AReplyLostForGoodIsNotTakenWhenItComesAgain) {
  EXPECT_EQ(read(0x2002), (Bytes{0xDE, 0xBC, 0x9A, 0x78}));
  control("od-write 1 0x2002 0 01020304");
  control("mbx-lose-read 1");
  onSend = [](uint8_t* frame, size_t length) {
    return !(length > kDataAt && frame[kDatagramAt] == ecat::kFpwr &&
             readLe16(frame + kDatagramAt + ecat::kDatagramAdo) == kSm1Activate);
  };
  EXPECT_TRUE(read(0x2002, 5000).empty());
  control("od-write 1 0x2002 0 0a0b0c0d");
  const uint16_t readOffset = context->slaves[1].mailboxReadOffset;
  std::atomic<int> reads{0};
  onSend = [&](uint8_t* frame, size_t length) {
    return !(isConfiguredRead(frame, length, readOffset) && reads++ == 0);
  };
  EXPECT_EQ(read(0x2002), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
}

// An exchange gave up while its reply (the value of back then) waited unseen in the slave; the
// next exchange's first look at the read mailbox is lost on the wire. The old reply must not
// pass for the new one's.
TEST_F(MailboxWireTest, TheReplyOfAnExchangeThatGaveUpIsDropped) {
  onReceive = [](uint8_t* frame, size_t length) {
    if (isConfiguredRead(frame, length, kSm1Status))
      frame[kDataAt] &= ~ecat::sm::kStatusMailboxFull;
    return true;
  };
  EXPECT_TRUE(read(0x2002, 1000).empty());
  onReceive = nullptr;
  control("od-write 1 0x2002 0 55667788");
  std::atomic<int> polls{0};
  onSend = [&](uint8_t* frame, size_t length) {
    return !(isConfiguredRead(frame, length, kSm1Status) && polls++ == 0);
  };
  EXPECT_EQ(read(0x2002), (Bytes{0x55, 0x66, 0x77, 0x88}));
  EXPECT_EQ(read(0x2002), (Bytes{0x55, 0x66, 0x77, 0x88}));
}

// The slave answers an earlier request (of another object) only once the next exchange has
// begun: that reply is dropped and the exchange goes on to its own.
TEST_F(MailboxWireTest, AReplyForAnotherObjectIsDroppedAndTheWaitGoesOn) {
  MailboxBuffer earlier;
  earlier.begin(10, ecat::mbx::kTypeCoe, nextMailboxCounter(context->slaves[1]));
  writeLe16(earlier.bytes + ecat::coe::kWord,
            ecat::coe::kServiceSdoRequest << ecat::coe::kServiceShift);
  earlier.bytes[ecat::coe::kCommand] = 0x40;
  writeLe16(earlier.bytes + ecat::coe::kIndex, 0x2001);
  control("mbx-delay 1 10");
  ASSERT_GT(mailboxSend(*context, 1, earlier, timeoutSafe), 0);
  EXPECT_EQ(read(0x2002), (Bytes{0xDE, 0xBC, 0x9A, 0x78}));
  EXPECT_FALSE(context->errors.errorFlag());
}

// A mailbox write whose working counter did not come back is sent again when the write mailbox
// shows that the slave did not take it, and only then: the request reaches the slave once.
TEST_F(MailboxWireTest, AWriteWithoutWorkingCounterIsRepeatedOnlyWhenNotTaken) {
  const uint16_t writeOffset = context->slaves[1].mailboxWriteOffset;
  struct Case {
    bool lostOnTheWayIn;  // else the slave took it and the reply's working counter got lost
    int sends;
  };
  for (const Case c : {Case{true, 2}, Case{false, 1}}) {
    SCOPED_TRACE(c.lostOnTheWayIn ? "lost on the way in" : "reply lost");
    std::atomic<int> sends{0};
    onSend = [&](uint8_t* frame, size_t length) {
      if (!isConfiguredWrite(frame, length, writeOffset)) return true;
      return !(sends++ == 0 && c.lostOnTheWayIn);
    };
    onReceive = [&](uint8_t* frame, size_t length) {
      if (c.lostOnTheWayIn || !isConfiguredWrite(frame, length, writeOffset)) return true;
      const size_t data =
          readLe16(frame + kDatagramAt + ecat::kDatagramLength) & ecat::kDatagramLengthMask;
      if (kDataAt + data + 2 <= length) writeLe16(frame + kDataAt + data, 0);
      return true;
    };
    // The slave takes the request only after a few accesses, so the write mailbox still holds it.
    control("mbx-delay 1 3");
    EXPECT_EQ(read(0x2002), (Bytes{0xDE, 0xBC, 0x9A, 0x78}));
    control("mbx-delay 1 0");
    EXPECT_EQ(sends.load(), c.sends);
    onSend = nullptr;
    onReceive = nullptr;
  }
  EXPECT_FALSE(context->errors.errorFlag());
}

// The host stalls past the whole wait for a free write mailbox and the one look at it goes
// unanswered: that tells nothing, the mailbox is looked at again and found free.
TEST_F(MailboxWireTest, AStalledLookAtTheWriteMailboxDoesNotEndTheExchange) {
  std::atomic<int> looks{0};
  onSend = [&](uint8_t* frame, size_t length) {
    if (!isConfiguredRead(frame, length, kSm0Status) || looks++ > 0) return true;
    clock.advance(timeoutSafe + 5000);
    return false;
  };
  EXPECT_EQ(mailboxEmpty(*context, 1, timeoutSafe), 1);
  EXPECT_GE(looks.load(), 2);
  onSend = nullptr;
  EXPECT_EQ(read(0x2002), (Bytes{0xDE, 0xBC, 0x9A, 0x78}));
}

}  // namespace
}  // namespace orvx::testing
