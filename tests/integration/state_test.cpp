// AL state control against the virtual segment: cheap state reads, waiting for states, and
// bringing back slaves that lost their configuration or their address.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "master/config_map.h"
#include "master/datagram_services.h"
#include "master/master_timing.h"
#include "master/scan.h"
#include "master/state.h"
#include "master_fixture.h"

namespace orvx::testing {
namespace {

// Records the length of every frame the master sends.
class RecordingLink : public FrameLink {
 public:
  RecordingLink(std::unique_ptr<FrameLink> inner, std::vector<size_t>& sent, std::mutex& lock)
      : inner_(std::move(inner)), sent_(sent), lock_(lock) {}
  int send(const uint8_t* frame, size_t length) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      sent_.push_back(length);
    }
    return inner_->send(frame, length);
  }
  int receive(uint8_t* buffer, size_t capacity) override {
    return inner_->receive(buffer, capacity);
  }

 private:
  std::unique_ptr<FrameLink> inner_;
  std::vector<size_t>& sent_;
  std::mutex& lock_;
};

class StateTest : public MasterFixture {
 protected:
  void recordFrames() {
    LinkProvider inner = bus->provider();
    closePort(port);
    setLinkProvider({inner.listAdapters, [this, inner](const std::string& name) {
                       return std::unique_ptr<FrameLink>(
                           new RecordingLink(inner.open(name), sent, sentLock));
                     }});
    ASSERT_EQ(openPort(port, SimBus::kPrimaryName, false), 1);
  }
  std::vector<size_t> takeSent() {
    std::lock_guard<std::mutex> guard(sentLock);
    std::vector<size_t> frames;
    frames.swap(sent);
    return frames;
  }
  void request(int slave, uint16_t state) {
    ASSERT_EQ(fpwrw(port, context->slaves[slave].configuredAddress, ecat::reg::kAlControl, state,
                    timeoutReturn3),
              1);
  }

  std::vector<size_t> sent;
  std::mutex sentLock;
};

TEST_F(StateTest, AgreeingSlavesAreReadWithOneDatagram) {
  start("slave plain count=5\n");
  ASSERT_EQ(configInit(*context, false), 5);
  ASSERT_EQ(stateCheck(*context, 0, ecat::al::kPreOp, timeoutState), ecat::al::kPreOp);
  recordFrames();
  EXPECT_EQ(readState(*context), ecat::al::kPreOp);
  EXPECT_EQ(takeSent().size(), 1u);
  for (int slave = 1; slave <= 5; ++slave) EXPECT_EQ(context->slaves[slave].state, 2);
}

TEST_F(StateTest, MixedStatesAreReadInBlocksOfSixtyFour) {
  start("slave plain count=70\n");
  ASSERT_EQ(configInit(*context, false), 70);
  ASSERT_EQ(stateCheck(*context, 0, ecat::al::kPreOp, timeoutState), ecat::al::kPreOp);
  for (int slave = 1; slave <= 70; slave += 3) request(slave, ecat::al::kInit);
  ASSERT_EQ(stateCheck(*context, 1, ecat::al::kInit, timeoutState), ecat::al::kInit);
  recordFrames();
  // INIT and PRE-OP ORed read like BOOT; the slaves are asked one by one.
  EXPECT_EQ(readState(*context), ecat::al::kInit);
  // The broadcast, then 64 and 6 configured reads of 18 bytes each (10 header, 6 data, 2 WKC).
  const std::vector<size_t> frames = takeSent();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1], 14u + 2 + 64 * 18);
  EXPECT_EQ(frames[2], 14u + 2 + 6 * 18);
  for (int slave = 1; slave <= 70; ++slave) {
    EXPECT_EQ(context->slaves[slave].state, (slave - 1) % 3 == 0 ? 1 : 2) << slave;
  }
  EXPECT_EQ(context->slaves[0].state, ecat::al::kInit);
}

TEST_F(StateTest, WaitingOnSlaveZeroWaitsForEverySlave) {
  start("slave plain count=3\n");
  ASSERT_EQ(configInit(*context, false), 3);
  ASSERT_EQ(stateCheck(*context, 0, ecat::al::kPreOp, timeoutState), ecat::al::kPreOp);
  request(2, ecat::al::kInit);
  // INIT and PRE-OP ORed together read as 3: not PRE-OP, so the wait runs to its end.
  const uint64_t before = clock.peek();
  EXPECT_EQ(stateCheck(*context, 0, ecat::al::kPreOp, 50000), 3);
  // Polls 1 ms apart until the deadline, and not one more.
  EXPECT_GE(clock.peek() - before, 50000u);
  EXPECT_LT(clock.peek() - before, 52000u);
  request(2, ecat::al::kPreOp);
  EXPECT_EQ(stateCheck(*context, 0, ecat::al::kPreOp, timeoutState), ecat::al::kPreOp);
  EXPECT_EQ(stateCheck(*context, 9, ecat::al::kPreOp, 1000), 0) << "no such slave";
}

// A request carries the state it asks for, whatever the records hold: another thread's state
// reads rewrite them all the time.
TEST_F(StateTest, RequestsCarryTheirOwnStateWhileStatesAreRead) {
  start("slave plain count=3\n");
  ASSERT_EQ(configInit(*context, false), 3);
  ASSERT_EQ(stateCheck(*context, 0, ecat::al::kPreOp, timeoutState), ecat::al::kPreOp);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) readState(*context);
  });
  int honoured = 0;
  constexpr int kRequests = 300;
  for (int n = 0; n < kRequests; ++n) {
    const uint16_t wanted = n % 2 == 0 ? ecat::al::kInit : ecat::al::kPreOp;
    writeState(*context, 0, wanted);
    if (stateCheck(*context, 0, wanted, 20000) == wanted) ++honoured;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(honoured, kRequests);
}

TEST_F(StateTest, RecoverGivesAPowerCycledSlaveItsAddressBack) {
  start("slave plain count=3 alias=0\n");
  ASSERT_EQ(configInit(*context, false), 3);
  control("power-cycle 2");
  EXPECT_EQ(fprdw(port, 0x1002, ecat::reg::kStationAddress, timeoutReturn), 0);
  EXPECT_GT(recoverSlave(*context, 2, 500), 0);
  EXPECT_EQ(fprdw(port, 0x1002, ecat::reg::kStationAddress, timeoutReturn), 0x1002);
  EXPECT_EQ(context->slaves[2].configuredAddress, 0x1002);
  EXPECT_EQ(recoverSlave(*context, 2, 500), 1) << "already answering at its address";
}

TEST_F(StateTest, RecoverRefusesAReplacedOrReaddressedSlave) {
  start("slave plain vendor=0xA55 product=0x10 count=3\n");
  ASSERT_EQ(configInit(*context, false), 3);
  control("replace 3 plain vendor=0xA55 product=0x99");
  EXPECT_EQ(recoverSlave(*context, 3, 500), 0);
  EXPECT_EQ(aprdw(port, static_cast<uint16_t>(-2), ecat::reg::kStationAddress, timeoutReturn), 0);
  EXPECT_EQ(fprdw(port, 0xFFFF, ecat::reg::kStationAddress, timeoutReturn), 0)
      << "the temporary address is not left behind";
  // A slave answering another address than its own is not touched.
  ASSERT_EQ(
      apwrw(port, static_cast<uint16_t>(-1), ecat::reg::kStationAddress, 0x1005, timeoutReturn), 1);
  EXPECT_EQ(recoverSlave(*context, 2, 500), 0);
  EXPECT_EQ(fprdw(port, 0x1005, ecat::reg::kStationAddress, timeoutReturn), 0x1005);
}

int hookCalls = 0;
int countingHook(uint16_t) {
  return ++hookCalls;
}

TEST_F(StateTest, ReconfigTakesASlaveFromInitBackToSafeOp) {
  start("slave plain count=2\n");
  ASSERT_EQ(configInit(*context, false), 2);
  static uint8_t image[64];
  ASSERT_GT(configMapGroup(*context, image, sizeof image, 0), 0);
  ASSERT_EQ(stateCheck(*context, 0, ecat::al::kSafeOp, timeoutState), ecat::al::kSafeOp);
  context->slaves[2].preOpToSafeOpHook = countingHook;
  hookCalls = 0;
  request(2, ecat::al::kInit);
  ASSERT_EQ(stateCheck(*context, 2, ecat::al::kInit, timeoutState), ecat::al::kInit);
  EXPECT_EQ(reconfigSlave(*context, 2, 500), ecat::al::kSafeOp);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(context->slaves[2].state & 0x0F, ecat::al::kSafeOp);
  // A slave that fell back to PRE-OP with its error indication set is taken up again.
  control("al-error 2 0x0011 preop");
  EXPECT_EQ(reconfigSlave(*context, 2, 500), ecat::al::kSafeOp);
  EXPECT_EQ(context->slaves[2].state, ecat::al::kSafeOp) << "error indication acknowledged";
  // A slave that does not answer ends it at once.
  control("unplug 2");
  EXPECT_EQ(reconfigSlave(*context, 2, 500), 0);
}

}  // namespace
}  // namespace orvx::testing
