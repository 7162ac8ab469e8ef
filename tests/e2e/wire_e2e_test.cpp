// The device library through libOrvxlib.so over veth when the wire misbehaves, with the cyclic
// task running: lost, repeated, late and foreign frames never turn into a value returned as
// success and SDO works again as soon as they stop; forged and replayed process-data replies
// never reach the inputs; a redundant ring carries mailbox traffic closed and broken; a slave
// stack's unpadded complete access still maps its process data.
//
// Verdicts count what the protocol's own repeats deliver over many transfers, never a single
// receive window: a loaded machine may let any one transfer time out.
#include <algorithm>
#include <initializer_list>

#include "device_e2e.h"

namespace orvx::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint16_t kDigitalInputs = 0x60FD;  // the drive's, a 32-bit value the device sets

struct Tally {
  int succeeded = 0;
  int wrong = 0;  // succeeded with another value than the device held
};

class WireEndToEnd : public DeviceEndToEnd {
 protected:
  // Starts `segmentFile` (the modules in `modules` order) and initialises the library on it,
  // with the ring's second adapter when the file closes a ring.
  void initialiseSegment(const std::string& segmentFile, const std::vector<Module>& modules) {
    modules_ = modules;
    ASSERT_TRUE(segment.start(segmentFile, {.ownNamespace = true})) << segment.error();
    ASSERT_TRUE(segment.enterNamespace()) << segment.netns();
    const int adapter = adapterNumber(segment.primary());
    ASSERT_GE(adapter, 0) << segment.primary() << " is not among the adapters";
    if (!segment.secondary().empty()) {
      const int second = adapterNumber(segment.secondary());
      ASSERT_GE(second, 0);
      ASSERT_EQ(ORVX_SetRedundantAdapter(static_cast<uint16_t>(second)), 0);
    }
    int32_t devices = -1;
    ASSERT_EQ(ORVX_Init(static_cast<uint16_t>(adapter), &devices), 0);
    ASSERT_EQ(devices, static_cast<int32_t>(modules.size()));
  }

  // Sets the drive's digital inputs to a new value before each of `reads` SDO reads of them,
  // running `beforeRead` (a control line, if any) first.
  Tally readChangingValues(int reads, const std::string& beforeRead = {}) {
    Tally tally;
    const auto number = static_cast<uint16_t>(device(kDrive));
    for (int i = 0; i < reads; ++i) {
      const uint32_t value = 0x5A000000u + static_cast<uint32_t>(++written_);
      EXPECT_TRUE(ok(sim("od-write " + slave(kDrive) + " 0x60FD 0 " + littleEndian(value))));
      if (!beforeRead.empty()) {
        EXPECT_TRUE(ok(sim(beforeRead)));
      }
      int32_t read = 0;
      if (ORVX_GetSdoData(number, kDigitalInputs, 0, &read) != 0) continue;
      ++tally.succeeded;
      if (static_cast<uint32_t>(read) != value && ++tally.wrong <= 3) {
        ADD_FAILURE() << "read " << hex(static_cast<uint32_t>(read), 8) << " where the drive held "
                      << hex(value, 8);
      }
    }
    return tally;
  }

  // Reading again right after a disturbance: nearly every transfer succeeds, none wrongly.
  void expectSdoWorks() {
    constexpr int kReads = 30;
    const Tally after = readChangingValues(kReads);
    EXPECT_EQ(after.wrong, 0);
    EXPECT_GE(after.succeeded, kReads - 3) << "SDO did not come back";
  }

  static std::string littleEndian(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", value & 0xFF, (value >> 8) & 0xFF,
                  (value >> 16) & 0xFF, value >> 24);
    return text;
  }

  // The control line that forges a frame from another station for every index: the drive's
  // read-mailbox status (as another master polling it would send), mailbox full.
  std::string forgedMailboxStatus() {
    const std::string station = hex(0x1001 + device(kDrive), 4);
    return "inject datagram all 4 0x080D" + station.substr(2) + " 2 fill=0x08 wkc=1";
  }

  uint32_t written_ = 0;
};

TEST_F(WireEndToEnd, SdoReadsUnderEachDisturbanceReturnNoWrongValue) {
  ASSERT_NO_FATAL_FAILURE(operate({kDigital8, kDrive}));
  struct Disturbance {
    const char* on;
    const char* off;
    bool perRead;  // `on` is repeated before every read
  };
  const std::string forged = forgedMailboxStatus();
  const Disturbance disturbances[] = {
      {"drop every 5", "drop off", false},
      {"drop replies every 5", "drop off", false},
      {"duplicate every 2", "duplicate off", false},
      {"late every 4 3000", "late off", false},
      {forged.c_str(), "status", true},
  };
  constexpr int kReads = 150;
  for (const Disturbance& d : disturbances) {
    SCOPED_TRACE(d.on);
    if (!d.perRead) {
      ASSERT_TRUE(ok(sim(d.on)));
    }
    const Tally during = readChangingValues(kReads, d.perRead ? d.on : "");
    EXPECT_EQ(during.wrong, 0);
    EXPECT_GT(during.succeeded, 0) << "the master gave up on every transfer";
    ASSERT_TRUE(ok(sim(d.off)));
    expectSdoWorks();
  }
}

// Another station's process-data frames for every index, shaped like the cycle's own, and late
// and repeated copies of the cycle's own replies: the inputs only ever show what the module
// holds now (after a change, the value before it until the new one arrives).
TEST_F(WireEndToEnd, ForgedAndReplayedProcessDataNeverReachesTheInputs) {
  ASSERT_NO_FATAL_FAILURE(operate({kDigital8}));
  int32_t inputBytes = 0, outputBytes = 0;
  ASSERT_EQ(ORVX_GetPDOSize(0, &inputBytes, &outputBytes), 0);
  const std::string forged =
      "inject datagram all 12 0 " + std::to_string(inputBytes + outputBytes) + " fill=0xA5 wkc=3";
  ASSERT_TRUE(ok(sim("duplicate every 3")));
  const uint32_t lateUs[] = {2500, 9000, 21000, 33000};
  uint8_t previous = 0;
  // Reads the inputs once while forged frames arrive; false when they show something else
  // than one of `allowed`. After a short cycle ORVX_ReadDI returns 0 and leaves the value as it
  // was, so a value no pattern has marks a read that did not happen.
  constexpr uint8_t kUnread = 0x5A;
  const auto readShows = [&](uint8_t& value, std::initializer_list<uint8_t> allowed) {
    EXPECT_TRUE(ok(sim(forged)));
    const uint8_t before = value;
    value = kUnread;
    if (ORVX_ReadDI(device(kDigital8), 0, &value) != 0 || value == kUnread) {
      value = before;
      return true;
    }
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
  };
  for (int phase = 0; phase < 8; ++phase) {
    const auto pattern = static_cast<uint8_t>(1u << phase);
    SCOPED_TRACE("inputs " + hex(pattern, 2));
    ASSERT_TRUE(ok(sim("late every 3 " + std::to_string(lateUs[phase % 4]))));
    ASSERT_TRUE(ok(sim("set-di " + slave(kDigital8) + " " + std::to_string(phase) + " 1")));
    if (phase > 0) {
      ASSERT_TRUE(ok(sim("set-di " + slave(kDigital8) + " " + std::to_string(phase - 1) + " 0")));
    }
    uint8_t value = 0;
    const auto deadline = Clock::now() + kDataDeadline;
    while (value != pattern && Clock::now() < deadline) {
      const auto between =
          static_cast<uint8_t>(previous | pattern);  // one set, one not yet cleared
      ASSERT_TRUE(readShows(value, {previous, between, pattern}))
          << "inputs read " << hex(value, 2);
    }
    ASSERT_EQ(value, pattern) << "the new inputs never arrived";
    for (const auto until = Clock::now() + 300ms; Clock::now() < until;) {
      ASSERT_TRUE(readShows(value, {pattern})) << "inputs read " << hex(value, 2);
    }
    previous = pattern;
  }
}

// With the ring closed the primary adapter gets the secondary's short frame in place of its
// own; broken, each adapter serves its side. The mailbox's one-byte status polls and every SDO
// transfer work in both, and the process data is mapped in full.
TEST_F(WireEndToEnd, RedundantRingCarriesSdoTransfersClosedAndBroken) {
  ASSERT_NO_FATAL_FAILURE(initialiseSegment(
      "slave QM-7110 alias=10\nslave cia402-k4-a2 alias=9\nslave QM-7101 alias=4\nring on\n",
      {kDigital8, kDrive, kAnalogIn16}));
  int32_t inputBytes = 0, outputBytes = 0;
  ASSERT_EQ(ORVX_GetPDOSize(device(kDrive), &inputBytes, &outputBytes), 0);
  EXPECT_EQ(inputBytes, kModules[kDrive].inputBits / 8);
  EXPECT_EQ(outputBytes, kModules[kDrive].outputBits / 8);
  ASSERT_EQ(ORVX_StartDeviceOpTask(0, 2, 5), 0);
  for (const char* topology : {"ring close", "ring break 1", "ring break 3", "ring close"}) {
    SCOPED_TRACE(topology);
    ASSERT_TRUE(ok(sim(topology)));
    expectSdoWorks();
    const auto channel = static_cast<uint8_t>(written_ % 8);
    ASSERT_TRUE(ok(sim("set-di 1 " + std::to_string(channel) + " 1")));
    uint8_t value = 0;
    EXPECT_TRUE(eventually([&] {
      return ORVX_ReadDI(device(kDigital8), 0, &value) == 0 && (value & (1u << channel));
    })) << "inputs read "
        << hex(value, 2);
    ASSERT_TRUE(ok(sim("set-di 1 " + std::to_string(channel) + " 0")));
  }
}

// Some slave stacks send sub-index 0 of a complete-access upload unpadded: 0x1C00 of a slave
// with four sync managers comes as 5 bytes, not 6. Its mapping must not shift by a byte.
TEST_F(WireEndToEnd, UnpaddedCompleteAccessRepliesStillMapTheProcessData) {
  ASSERT_NO_FATAL_FAILURE(
      initialiseSegment("slave QM-7110 alias=10 ca-sub0=8\nslave cia402-k4-a2 alias=9 ca-sub0=8\n",
                        {kDigital8, kDrive}));
  for (const Module m : {kDigital8, kDrive}) {
    SCOPED_TRACE(kModules[m].model);
    int32_t inputBytes = 0, outputBytes = 0;
    ASSERT_EQ(ORVX_GetPDOSize(device(m), &inputBytes, &outputBytes), 0);
    EXPECT_EQ(inputBytes, kModules[m].inputBits / 8);
    EXPECT_EQ(outputBytes, kModules[m].outputBits / 8);
  }
  ASSERT_EQ(ORVX_StartDeviceOpTask(0, 2, 5), 0);
  EXPECT_TRUE(eventually([&] {
    ORVX_WriteDO(device(kDigital8), 0, 0x3C);
    return sim("get-do " + slave(kDigital8)) == digitalOutputsReply(kDigital8, 0x3C);
  }));
}

}  // namespace
}  // namespace orvx::testing
