// The port against the virtual segment: addressing, ring redundancy and faults on the wire.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "master/byte_order.h"
#include "master/datagram_services.h"
#include "master/master_timing.h"
#include "master_fixture.h"

namespace orvx::testing {
namespace {

class PortSegmentTest : public MasterFixture {};

TEST_F(PortSegmentTest, BroadcastCountsAndAutoIncrementAddressesEachSlave) {
  start(lineSegment(5));
  uint8_t type[2] = {};
  EXPECT_EQ(brd(port, 0, ecat::reg::kType, 2, type, timeoutReturn), 5);
  for (int slave = 1; slave <= 5; ++slave) {
    const auto position = static_cast<uint16_t>(1 - slave);
    EXPECT_EQ(apwrw(port, position, ecat::reg::kStationAddress, 0x1000 + slave, timeoutReturn), 1);
  }
  for (int slave = 1; slave <= 5; ++slave) {
    EXPECT_EQ(fprdw(port, 0x1000 + slave, ecat::reg::kStationAddress, timeoutReturn),
              0x1000 + slave);
  }
  // A position beyond the last slave reaches nobody.
  EXPECT_EQ(aprdw(port, static_cast<uint16_t>(-5), ecat::reg::kStationAddress, timeoutReturn), 0);
}

TEST_F(PortSegmentTest, ClosedRingAnswersThroughTheSecondaryAdapter) {
  start(lineSegment(3, true), true);
  uint8_t type[2] = {};
  EXPECT_EQ(brd(port, 0, ecat::reg::kType, 2, type, timeoutReturn), 3);
  EXPECT_EQ(
      apwrw(port, static_cast<uint16_t>(-2), ecat::reg::kStationAddress, 0x1003, timeoutReturn), 1);
  EXPECT_EQ(fprdw(port, 0x1003, ecat::reg::kStationAddress, timeoutReturn), 0x1003);
}

TEST_F(PortSegmentTest, BrokenRingStillReachesEverySlave) {
  start(lineSegment(4, true), true);
  for (int breakAfter : {0, 1, 2, 3, 4}) {
    control("ring break " + std::to_string(breakAfter));
    uint8_t type[2] = {};
    EXPECT_EQ(brd(port, 0, ecat::reg::kType, 2, type, timeoutReturn), 4) << breakAfter;
    // Auto-increment positions keep counting across the break.
    const uint16_t station = static_cast<uint16_t>(0x2000 + breakAfter);
    EXPECT_EQ(
        apwrw(port, static_cast<uint16_t>(-3), ecat::reg::kStationAddress, station, timeoutReturn),
        1)
        << breakAfter;
    EXPECT_EQ(fprdw(port, station, ecat::reg::kStationAddress, timeoutReturn), station)
        << breakAfter;
    control("ring close");
  }
}

// A one-byte datagram makes a 29-byte frame, which the wire pads to 60 bytes; with the ring
// closed the primary adapter gets the secondary's 30-byte frame in its place (padded as well).
TEST_F(PortSegmentTest, OneByteRequestsWorkWithTheRingClosedAndBroken) {
  start(lineSegment(3, true), true);
  ASSERT_EQ(
      apwrw(port, static_cast<uint16_t>(-2), ecat::reg::kStationAddress, 0x1003, timeoutReturn), 1);
  constexpr uint16_t kRam = 0x1000;
  uint8_t written = 0x50;
  for (const char* topology : {"ring close", "ring break 1", "ring break 0", "ring break 3"}) {
    SCOPED_TRACE(topology);
    control(topology);
    ++written;
    EXPECT_EQ(fpwr(port, 0x1003, kRam, 1, &written, timeoutReturn), 1);
    uint8_t read = 0;
    EXPECT_EQ(fprd(port, 0x1003, kRam, 1, &read, timeoutReturn), 1);
    EXPECT_EQ(read, written);
    EXPECT_EQ(brd(port, 0, kRam, 1, &read, timeoutReturn), 3);
  }
}

TEST_F(PortSegmentTest, LostAndForeignFramesAreRidden) {
  start(lineSegment(2));
  control("drop next 1");
  uint8_t type[2] = {};
  // The first frame is lost; the exchange sends again within its timeout (generous: a loaded
  // machine may keep this thread from the second send for milliseconds).
  EXPECT_EQ(brd(port, 0, ecat::reg::kType, 2, type, 200000), 2);
  control("inject foreign 3");
  control("inject garbage 2");
  EXPECT_EQ(brd(port, 0, ecat::reg::kType, 2, type, timeoutReturn), 2);
  control("drop every 1");
  EXPECT_LT(brd(port, 0, ecat::reg::kType, 2, type, timeoutReturn), 0);
  control("drop off");
}

TEST_F(PortSegmentTest, ThreadsSharingThePortEachGetTheirOwnReplies) {
  start(lineSegment(2));
  ASSERT_EQ(apwrw(port, 0, ecat::reg::kStationAddress, 0x1001, timeoutReturn), 1);
  ASSERT_EQ(
      apwrw(port, static_cast<uint16_t>(-1), ecat::reg::kStationAddress, 0x1002, timeoutReturn), 1);
  // A delay keeps replies in flight while the other thread fetches, so replies get parked. The
  // timeout is generous: this checks which reply each thread gets, not how fast (a loaded
  // machine may deschedule a thread for milliseconds).
  control("delay 200");
  constexpr uint32_t kPatientTimeout = 200000;
  std::atomic<int> wrong{0};
  auto reader = [&](uint16_t station) {
    for (int i = 0; i < 200; ++i) {
      const uint16_t got = fprdw(port, station, ecat::reg::kStationAddress, kPatientTimeout);
      if (got != station) {
        ++wrong;
        ADD_FAILURE() << std::hex << station << " read " << got;
      }
    }
  };
  std::thread a(reader, 0x1001);
  std::thread b(reader, 0x1002);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace orvx::testing
