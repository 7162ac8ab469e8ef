// The encoder functions through libOrvxlib.so, libpcap and veth on the counter and encoder
// models: counts that follow the encoders both ways, the handshakes, the compare positions, a
// module that stops acknowledging, the absolute encoders' check counters and the check order.
#include "device_e2e.h"

namespace orvx::testing {
namespace {

using namespace std::chrono_literals;

// Devices in scan order; the daemon numbers the slaves from 1.
enum Counter : uint32_t { k7119, k7204, k7201, k7202 };

// Four counter modules in the order of the Counter enum, so each enum value is the library's
// device number and that value plus one is the simulator's slave number.
constexpr const char* kCounterSegment =
    "slave QM-7119 alias=11\n"
    "slave QM-7204 alias=12\n"
    "slave QM-7201 alias=13\n"
    "slave QM-7202 alias=14\n";

// Each test gets a fresh simulated segment in a namespace of its own, with the library initialised
// on it and the device operation task started before the test body runs; TearDown only closes the
// library.
class EncoderEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVX_REQUIRE_ROOT();
    ASSERT_TRUE(segment.start(kCounterSegment, {.ownNamespace = true})) << segment.error();
    // The adapter is looked up only after entering the namespace, where the segment's primary
    // interface is visible; a negative number means it was not found.
    ASSERT_TRUE(segment.enterNamespace()) << segment.netns();
    const int adapter = adapterNumber(segment.primary());
    ASSERT_GE(adapter, 0) << segment.primary() << " is not among the adapters";
    int32_t devices = -1;
    ASSERT_EQ(ORVX_Init(static_cast<uint16_t>(adapter), &devices), 0);
    // All four slaves of kCounterSegment must be found, or the device numbers the Counter enum
    // gives would not hold.
    ASSERT_EQ(devices, 4);
    // The tests poll counts that change through the cyclic exchange, so the operation task is
    // started before any test step; its arguments are passed as they stand.
    ASSERT_EQ(ORVX_StartDeviceOpTask(0, 2, 5), 0);
  }
  void TearDown() override { ORVX_Close(); }

  std::string sim(const std::string& line) { return segment.command(line); }
  // Library devices count from 0 and the simulator's slaves from 1: k7204, device 1, is slave "2".
  static std::string slave(Counter device) { return std::to_string(device + 1); }
  // Failures are recorded with EXPECT rather than ASSERT so the helper can sit inside eventually's
  // predicates; a failed read returns 0.
  static int32_t count(Counter device, uint16_t channel) {
    int32_t value = 0;
    EXPECT_EQ(ORVX_GetEncCount(device, channel, &value), 0);
    return value;
  }
  static int32_t latched(Counter device, uint16_t channel) {
    int32_t value = 0;
    EXPECT_EQ(ORVX_GetEncLatchCount(device, channel, &value), 0);
    return value;
  }
  // Only the QM-7204 is asked; -1 stands for no valid compare position, which is what a disabled
  // compare gives.
  static int32_t nextCompare(uint16_t channel) {
    int16_t valid = -1;
    int32_t position = 0;
    EXPECT_EQ(ORVX_GetEncNextComparePos(k7204, channel, &valid, &position), 0);
    return valid == 1 ? position : -1;
  }

  VethSegment segment;
};

TEST_F(EncoderEndToEnd, CountsFollowTheEncodersBothWays) {
  // Channel 1 runs forward at 20000 and then backward at twice that rate: crossing from above 2000
  // to below -2000 shows the count follows the reversal, and channel 0, never given a rate, must
  // still read 0.
  for (const Counter device : {k7119, k7204}) {
    SCOPED_TRACE(device);
    ASSERT_TRUE(ok(sim("enc-rate " + slave(device) + " 1 20000")));
    ASSERT_TRUE(eventually([&] { return count(device, 1) > 2000; }));
    ASSERT_TRUE(ok(sim("enc-rate " + slave(device) + " 1 -40000")));
    ASSERT_TRUE(eventually([&] { return count(device, 1) < -2000; }));
    ASSERT_TRUE(ok(sim("enc-rate " + slave(device) + " 1 0")));
    EXPECT_EQ(count(device, 0), 0) << "the other channels stand still";
  }
}

TEST_F(EncoderEndToEnd, CountsAreSetAndReset) {
  // enc-move shifts slave 2, the QM-7204, by a number of counts, so from 0 the count reaches -777.
  ASSERT_TRUE(ok(sim("enc-move 2 0 -777")));
  ASSERT_TRUE(eventually([] { return count(k7204, 0) == -777; }));
  EXPECT_EQ(ORVX_SetEncCount(k7204, 0, 123456), 0);
  EXPECT_EQ(count(k7204, 0), 123456) << "the load is acknowledged before the call returns";
  // Moving 4 after the load of 123456 must give 123460: the move adds to the loaded count instead
  // of replacing it.
  ASSERT_TRUE(ok(sim("enc-move 2 0 4")));
  ASSERT_TRUE(eventually([] { return count(k7204, 0) == 123460; }));
  EXPECT_EQ(ORVX_ResetEncCount(k7204, 0), 0);
  EXPECT_EQ(count(k7204, 0), 0);
  // The reset is done twice on the QM-7119 so a reset that follows an earlier reset of the same
  // channel is checked as well.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(ok(sim("enc-move 1 2 55")));
    ASSERT_TRUE(eventually([] { return count(k7119, 2) == 55; }));
    EXPECT_EQ(ORVX_ResetEncCount(k7119, 2), 0);
    EXPECT_EQ(count(k7119, 2), 0) << "round " << round;
  }
}

TEST_F(EncoderEndToEnd, LatchesTakeTheCountAndAreEmptied) {
  // QM-7119: an enabled latch stores the count at each edge and counts the edges.
  ASSERT_TRUE(ok(sim("enc-move 1 0 300")));
  ASSERT_EQ(ORVX_SetEnableEncLatch(k7119, 0, 1), 0);
  ASSERT_TRUE(eventually([] { return count(k7119, 0) == 300; }));
  std::this_thread::sleep_for(20ms);  // the enable goes out with the next cycles
  ASSERT_TRUE(ok(sim("enc-edge 1 0 latch")));
  ASSERT_TRUE(ok(sim("enc-edge 1 0 latch")));
  // Two latch edges at a count of 300 must give a trigger count of 2 and a latched value of 300.
  int16_t triggers = 0;
  ASSERT_TRUE(eventually(
      [&] { return ORVX_GetEncLatchTriggerCount(k7119, 0, &triggers) == 0 && triggers == 2; }));
  EXPECT_EQ(latched(k7119, 0), 300);
  // The reset clears the trigger count and the latched value but, as the check below shows, leaves
  // the latch enabled.
  EXPECT_EQ(ORVX_ResetEncLatchCount(k7119, 0), 0);
  ASSERT_EQ(ORVX_GetEncLatchTriggerCount(k7119, 0, &triggers), 0);
  EXPECT_EQ(triggers, 0);
  EXPECT_EQ(latched(k7119, 0), 0);
  int16_t enabled = 0;
  ASSERT_EQ(ORVX_GetEnableEncLatch(k7119, 0, &enabled), 0);
  EXPECT_EQ(enabled, 1);

  // QM-7204: the latch, and the external latch that takes two edges once armed.
  ASSERT_TRUE(ok(sim("enc-move 2 1 -40")));
  ASSERT_TRUE(eventually([] { return count(k7204, 1) == -40; }));
  // On the QM-7204 the latch takes the count here without any enable call.
  ASSERT_TRUE(ok(sim("enc-edge 2 1 latch")));
  ASSERT_TRUE(eventually([] { return latched(k7204, 1) == -40; }));
  EXPECT_EQ(ORVX_ResetEncLatchCount(k7204, 1), 0);
  EXPECT_EQ(latched(k7204, 1), 0);
  // Once armed, the external latch stores the first ext edge at -40 and the second, after a move
  // of 10, at -30; the wait is on the second value because it comes last.
  ASSERT_EQ(ORVX_SetEnableEncExLatch(k7204, 1, 1), 0);
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(ok(sim("enc-edge 2 1 ext")));
  ASSERT_TRUE(ok(sim("enc-move 2 1 10")));
  ASSERT_TRUE(eventually([] { return count(k7204, 1) == -30; }));
  ASSERT_TRUE(ok(sim("enc-edge 2 1 ext")));
  int32_t first = 0, second = 0;
  ASSERT_TRUE(eventually(
      [&] { return ORVX_GetEncExLatchCount(k7204, 1, &first, &second) == 0 && second == -30; }));
  EXPECT_EQ(first, -40);
  // The reset must clear both stored values.
  EXPECT_EQ(ORVX_ResetEncExLatchCount(k7204, 1), 0);
  ASSERT_EQ(ORVX_GetEncExLatchCount(k7204, 1, &first, &second), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
}

TEST_F(EncoderEndToEnd, TheNextComparePositionAdvancesAsTheCountPassesIt) {
  EXPECT_EQ(nextCompare(0), -1);
  // The equidistant compare starts at 100 with a step of 50: at 99 the next position stays 100,
  // one more count reaches it, and the next becomes 150.
  ASSERT_EQ(ORVX_EnableEncEquidCompare(k7204, 0, 0, 100, 50), 0);
  EXPECT_EQ(nextCompare(0), 100);
  ASSERT_TRUE(ok(sim("enc-move 2 0 99")));
  ASSERT_TRUE(eventually([] { return count(k7204, 0) == 99; }));
  EXPECT_EQ(nextCompare(0), 100);
  ASSERT_TRUE(ok(sim("enc-move 2 0 1")));
  ASSERT_TRUE(eventually([] { return nextCompare(0) == 150; }));
  // The count runs on until the next position has advanced to at least 400, and the encoder is
  // stopped before the compare is disabled.
  ASSERT_TRUE(ok(sim("enc-rate 2 0 5000")));
  ASSERT_TRUE(eventually([] { return nextCompare(0) >= 400; }));
  ASSERT_TRUE(ok(sim("enc-rate 2 0 0")));
  EXPECT_EQ(ORVX_DisableEncCompare(k7204, 0), 0);
  EXPECT_EQ(nextCompare(0), -1);

  // The array compare over entries prepared by SDO, from the present count on.
  const int32_t base = count(k7204, 0);
  const int32_t offsets[] = {10, 30, 35};
  for (int32_t k = 0; k < 3; ++k) {
    // Entry k takes base plus offsets[k] with trigger value k + 1, and end index 2 makes the third
    // entry the last one.
    ASSERT_EQ(ORVX_SetArrCmpPosTrigger(k7204, 0, k, base + offsets[k], k + 1), 0);
  }
  ASSERT_EQ(ORVX_SetArrCmpEndIdx(k7204, 0, 2), 0);
  int32_t position = 0;
  int16_t trigger = 0, endIndex = 0;
  ASSERT_EQ(ORVX_GetArrCmpPosTrigger(k7204, 0, 1, &position, &trigger), 0);
  EXPECT_EQ(position, base + 30);
  EXPECT_EQ(trigger, 2);
  ASSERT_EQ(ORVX_GetArrCmpEndIdx(k7204, 0, &endIndex), 0);
  EXPECT_EQ(endIndex, 2);
  ASSERT_EQ(ORVX_EnableEncArrayCompare(k7204, 0), 0);
  EXPECT_EQ(nextCompare(0), base + 10);
  // Moving 31 passes base+10 and base+30, so the next position must be the third entry, base+35.
  ASSERT_TRUE(ok(sim("enc-move 2 0 31")));
  ASSERT_TRUE(eventually([&] { return nextCompare(0) == base + 35; }));
  EXPECT_EQ(ORVX_DisableEncCompare(k7204, 0), 0);
  EXPECT_EQ(nextCompare(0), -1);
}

// With slave 2 no longer acknowledging, a count load and a compare enable must each fail with the
// handshake timeout, the load taking at least the timeout and less than it plus two seconds.
TEST_F(EncoderEndToEnd, AModuleThatStopsAcknowledgingTimesOutAndRecovers) {
  ASSERT_TRUE(ok(sim("enc-ack 2 off")));
  const auto start = Clock::now();
  EXPECT_EQ(ORVX_SetEncCount(k7204, 1, 4242), ORVX_HandshakeTimeout);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(ORVX_HANDSHAKE_TIMEOUT_MS));
  // The bound plus a poll, with room for a loaded machine.
  EXPECT_LT(took, std::chrono::milliseconds(ORVX_HANDSHAKE_TIMEOUT_MS) + 2s);
  EXPECT_EQ(ORVX_EnableEncEquidCompare(k7204, 1, 0, 10, 10), ORVX_HandshakeTimeout);
  ASSERT_TRUE(ok(sim("enc-ack 2 on")));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(count(k7204, 1), 0) << "a withdrawn load is not taken late";
  EXPECT_EQ(nextCompare(1), -1) << "nor a withdrawn compare";
  // With acknowledgements back, the same calls succeed and take effect before they return.
  EXPECT_EQ(ORVX_SetEncCount(k7204, 1, 4242), 0);
  EXPECT_EQ(count(k7204, 1), 4242);
  EXPECT_EQ(ORVX_EnableEncEquidCompare(k7204, 1, 0, 5000, 10), 0);
  EXPECT_EQ(nextCompare(1), 5000);
}

TEST_F(EncoderEndToEnd, AbsoluteEncodersCountAndCheck) {
  // The two bit counts read back as set; with 10 bits a turn holds 1024 counts, which the split of
  // 5000 below relies on.
  ASSERT_EQ(ORVX_SetAbsEncBits(k7202, 3, 10, 8), 0);
  int16_t first = 0, second = 0, state = 0;
  ASSERT_EQ(ORVX_GetAbsEncBits(k7202, 3, &first, &second), 0);
  EXPECT_EQ(first, 10);
  EXPECT_EQ(second, 8);
  ASSERT_EQ(ORVX_SetAbsEncMode(k7202, 3, 1), 0);
  ASSERT_EQ(ORVX_GetAbsEncMode(k7202, 3, &state), 0);
  EXPECT_EQ(state, 1);
  ASSERT_TRUE(ok(sim("enc-move 4 3 5000")));  // 4 turns of 1024 and 904
  int32_t within = 0, turns = 0;
  ASSERT_TRUE(eventually(
      [&] { return ORVX_GetAbsEncCount(k7202, 3, &within, &turns) == 0 && turns == 4; }));
  EXPECT_EQ(within, 904);

  // Data valid (bit 2 set, bit 3 clear): neither counter counts.
  int32_t setCount = -1, clearCount = -1;
  // Reset, then read again 30 ms later: zeros show the counters did not count while the state
  // stayed valid.
  ASSERT_EQ(ORVX_ResetAbsEncCheckCnt(k7201, 1), 0);
  std::this_thread::sleep_for(30ms);
  ASSERT_EQ(ORVX_GetAbsEncCheckCnt(k7201, 1, &setCount, &clearCount), 0);
  EXPECT_EQ(setCount, 0);
  EXPECT_EQ(clearCount, 0);
  // An error (bit 3 set, bit 2 clear): both count every cycle.
  ASSERT_TRUE(ok(sim("enc-state 3 1 0x08")));
  ASSERT_TRUE(
      eventually([&] { return ORVX_GetAbsEncState(k7201, 1, &state) == 0 && state == 0x08; }));
  ASSERT_TRUE(eventually([&] {
    return ORVX_GetAbsEncCheckCnt(k7201, 1, &setCount, &clearCount) == 0 && setCount > 10 &&
           clearCount > 10;
  }));
  // Back to valid, a reset must bring both counters to zero and keep them there.
  ASSERT_TRUE(ok(sim("enc-state 3 1 0x04")));
  ASSERT_TRUE(
      eventually([&] { return ORVX_GetAbsEncState(k7201, 1, &state) == 0 && state == 0x04; }));
  ASSERT_EQ(ORVX_ResetAbsEncCheckCnt(k7201, 1), 0);
  std::this_thread::sleep_for(30ms);
  ASSERT_EQ(ORVX_GetAbsEncCheckCnt(k7201, 1, &setCount, &clearCount), 0);
  EXPECT_EQ(setCount, 0);
  EXPECT_EQ(clearCount, 0);
  // Channel 0 of the same module was never set to an error.
  ASSERT_EQ(ORVX_GetAbsEncCheckCnt(k7201, 0, &setCount, &clearCount), 0);
  EXPECT_EQ(setCount, 0) << "the other channel stayed valid";
}

TEST_F(EncoderEndToEnd, ChecksOnTheWireAndInABusFault) {
  int32_t value = 0;
  int16_t small = 0;
  // The QM-7201 is the wrong kind for an incremental count; channel 3 of the QM-7119, channel 2 of
  // the QM-7204 and channel 4 of the QM-7202 are out of range; the QM-7204 answers
  // DeviceNotPresent for an absolute encoder state.
  EXPECT_EQ(ORVX_GetEncCount(k7201, 0, &value), ORVX_WrongDeviceKind);
  EXPECT_EQ(ORVX_GetEncCount(k7119, 3, &value), ORVX_ChannelOutOfRange);
  EXPECT_EQ(ORVX_GetEncCount(k7204, 2, &value), ORVX_ChannelOutOfRange);
  EXPECT_EQ(ORVX_GetAbsEncState(k7202, 4, &small), ORVX_ChannelOutOfRange);
  EXPECT_EQ(ORVX_GetAbsEncState(k7204, 0, &small), ORVX_DeviceNotPresent);
  // While the simulator runs drop every 1, reads turn into a bus fault once the library notices
  // and a reset fails the same way; after drop off a read must succeed again within 15 s.
  ASSERT_TRUE(ok(sim("drop every 1")));
  EXPECT_TRUE(eventually([&] { return ORVX_GetEncCount(k7119, 0, &value) == ORVX_BusFault; }));
  EXPECT_EQ(ORVX_ResetEncCount(k7204, 0), ORVX_BusFault);
  ASSERT_TRUE(ok(sim("drop off")));
  EXPECT_TRUE(eventually([&] { return ORVX_GetEncCount(k7119, 0, &value) == 0; }, 15s));
}

}  // namespace
}  // namespace orvx::testing
