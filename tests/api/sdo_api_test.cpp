// The SDO status rule and the SDO functions built on it.
#include <gtest/gtest.h>

#include <vector>

#include "Orvxlib.h"
#include "api/sdo_access.h"
#include "api_fixture.h"
#include "sdo_recorder.h"

namespace orvx::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Each case builds a fresh ring holding at most one record and checks what sdoStatus returns and
// leaves in the abort output. An SDO abort or a packet error yields 63 even with a working counter
// of 1, so the ring is consulted before the counter. An emergency does not change the result,
// which then follows the counter: 0 when it is positive, 62 at 0 or below.
TEST(SdoStatusRule, ResultFollowsTheErrorRingThenTheWorkingCounter) {
  enum class Entry { None, Abort, Packet, Emergency };
  struct Case {
    Entry entry;
    int workingCounter;
    int16_t expected;
    int32_t abortCode;  // what the abort output holds afterwards
  };
  // Trace of {Entry::Packet, 1, 63, 3}: the packet error pushed with code 3 gives 63 despite a
  // working counter of 1, and its code 3 lands in the abort output just as an abort code would.
  const Case cases[] = {
      {Entry::None, 1, 0, -1},           {Entry::None, 0, 62, -1},  {Entry::None, -1, 62, -1},
      {Entry::Abort, 1, 63, 0x06090011}, {Entry::Packet, 1, 63, 3}, {Entry::Emergency, 1, 0, -1},
      {Entry::Emergency, 0, 62, -1},
  };
  for (const Case& c : cases) {
    ErrorRing ring;
    if (c.entry == Entry::Abort) ring.pushSdoError(2, 0x6040, 0, 0x06090011);
    if (c.entry == Entry::Packet) ring.pushPacketError(2, 0x1C12, 0, 3);
    if (c.entry == Entry::Emergency) ring.pushEmergency(2, 0x8130, 1, 0, 0, 0);
    // Starts at -1 so the cases where sdoStatus leaves the output untouched (every 0 and 62 result
    // here) show up as -1.
    int32_t abort = -1;
    EXPECT_EQ(sdoStatus(ring, c.workingCounter, &abort), c.expected)
        << "entry " << int(c.entry) << " wkc " << c.workingCounter;
    EXPECT_EQ(abort, c.abortCode);
    // One record is taken per transfer, whatever its type.
    ErrorRecord left;
    // The ring must be empty afterwards even for an emergency, which is taken without affecting
    // the result.
    EXPECT_FALSE(ring.popError(left));
  }
}

// With an emergency queued ahead of an abort, the first call takes only the emergency and returns
// 0. The second takes the abort and returns 63. The third finds the ring empty and returns 0. A
// null abort output is accepted throughout.
TEST(SdoStatusRule, TakesOnlyOneRecordPerTransfer) {
  ErrorRing ring;
  ring.pushEmergency(1, 0x1000, 0, 0, 0, 0);
  ring.pushSdoError(1, 0x1018, 1, 0x06020000);
  EXPECT_EQ(sdoStatus(ring, 1, nullptr), 0);  // the emergency is dropped, the abort stays
  EXPECT_EQ(sdoStatus(ring, 1, nullptr), 63);
  EXPECT_EQ(sdoStatus(ring, 1, nullptr), 0);
  // Draining the last record also clears the ring's error flag.
  EXPECT_FALSE(ring.errorFlag());
}

// Built with two default devices, so devices 0 and 1 exist and 2 is refused. The recorder replaces
// the transport as soon as the fixture is constructed, before SetUp.
class SdoApi : public LibraryTest {
 protected:
  void SetUp() override { build({{}, {}}); }
  SdoRecorder sdo{library};
};

// Device numbers are 0-based and slaves 1-based: device 1 reaches slave 2, device 0 reaches slave
// 1. Uploaded bytes are read little-endian and zero-extended, so the single byte 0xAA replaces the
// initial -1 entirely. getSdoData takes no size, and the recorder delivers only the one byte the
// table holds.
TEST_F(SdoApi, ObjectUploadsTakeTheSizeAndZeroExtend) {
  sdo.objects[{0x8000, 9}] = {0xAA, 0xBB, 0xCC, 0xDD};
  sdo.objects[{0x6041, 0}] = {0xAA};
  int32_t value = -1, abort = 0;
  EXPECT_EQ(getSdoObject(library, 1, 0x6041, 0, 1, &value, &abort), 0);
  EXPECT_EQ(value, 0xAA);
  EXPECT_EQ(getSdoObject(library, 1, 0x8000, 9, 4, &value, &abort), 0);
  // The cast is needed because 0xDDCCBBAA does not fit in int32_t.
  EXPECT_EQ(value, static_cast<int32_t>(0xDDCCBBAA));
  EXPECT_EQ(getSdoData(library, 0, 0x6041, 0, &value), 0);
  EXPECT_EQ(value, 0xAA);
  ASSERT_EQ(sdo.calls.size(), 3u);
  EXPECT_EQ(sdo.calls[0].slave, 2);
  EXPECT_EQ(sdo.calls[0].timeout, 20000u);
  EXPECT_EQ(sdo.calls[2].slave, 1);
  EXPECT_FALSE(sdo.calls[1].completeAccess);
}

// Sizes 3 and 8 are refused with 56 before anything reaches the transport. The upload output is
// still cleared to 0.
TEST_F(SdoApi, WrongSizeIsRefusedWithoutATransfer) {
  int32_t value = 99, abort = 0;
  EXPECT_EQ(getSdoObject(library, 0, 0x6041, 0, 3, &value, &abort), 56);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(setSdoObject(library, 0, 0x6040, 0, 8, 1, &abort), 56);
  EXPECT_TRUE(sdo.calls.empty());
}

// Only the low `size` bytes are sent, least significant first: 0x12345678 at size 2 sends 78 56,
// and -1 at size 1 sends FF. setSdoData always sends four bytes, so -2 goes out as FE FF FF FF,
// with its own longer timeout.
TEST_F(SdoApi, DownloadsSendTheLowBytesOfTheValue) {
  int32_t abort = 0;
  EXPECT_EQ(setSdoObject(library, 0, 0x6040, 0, 2, 0x12345678, &abort), 0);
  EXPECT_EQ(setSdoObject(library, 0, 0x6060, 0, 1, -1, &abort), 0);
  EXPECT_EQ(setSdoData(library, 1, 0x607A, 0, -2), 0);
  const auto writes = sdo.downloads();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].data, (Bytes{0x78, 0x56}));
  EXPECT_EQ(writes[1].data, (Bytes{0xFF}));
  EXPECT_EQ(writes[2].data, (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(writes[2].slave, 2);
  EXPECT_EQ(writes[2].timeout, 700000u);
}

// With abortEach set, the recorder pushes an abort after every transfer. Both the sized and
// unsized calls then report 63, and the sized one copies the code out. A working counter of 0 with
// no abort gives 62 and leaves the abort output at 7.
TEST_F(SdoApi, AbortsAndSilenceReachTheCaller) {
  sdo.abortEach = true;
  sdo.abortCode = 0x06010002;
  int32_t value = 0, abort = 0;
  EXPECT_EQ(setSdoObject(library, 0, 0x6040, 0, 2, 1, &abort), 63);
  EXPECT_EQ(abort, 0x06010002);
  EXPECT_EQ(getSdoData(library, 0, 0x1000, 0, &value), 63);
  sdo.abortEach = false;
  sdo.workingCounter = 0;
  abort = 7;
  EXPECT_EQ(getSdoObject(library, 0, 0x6041, 0, 2, &value, &abort), 62);
  EXPECT_EQ(abort, 7) << "the abort output is written only for 63";
}

// The typed calls fix the width themselves, reading and writing little-endian. Device 2 is refused
// with 2 on both paths, so only the three accepted transfers (one upload, two downloads) are
// recorded.
TEST_F(SdoApi, TypedTransfersUseTheirWidthAndRefuseUnknownDevices) {
  sdo.objects[{0x2000, 1}] = {0x34, 0x12};
  uint16_t word = 0;
  EXPECT_EQ(readSdo16(library, 1, 0x2000, 1, word), 0);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(writeSdo32(library, 0, 0x2001, 2, 0xA1B2C3D4), 0);
  int32_t abort = 0;
  EXPECT_EQ(writeSdo8(library, 1, 0x2002, 3, 0x5A, &abort), 0);
  uint32_t value = 0;
  EXPECT_EQ(readSdo32(library, 2, 0x2000, 1, value), 2);
  EXPECT_EQ(writeSdo16(library, 2, 0x2000, 1, 1), 2);
  const auto writes = sdo.downloads();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].data, (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(writes[1].data, (Bytes{0x5A}));
  EXPECT_EQ(sdo.calls.size(), 3u) << "a refused device must not reach the bus";
}

// Both an out-of-range device and 0xFFFF are refused with 2. The output is left unchanged and no
// transfer is made.
TEST_F(SdoApi, UnknownDeviceIsRefused) {
  int32_t value = 5, abort = 0;
  EXPECT_EQ(getSdoData(library, 2, 0x1000, 0, &value), 2);
  EXPECT_EQ(setSdoObject(library, 0xFFFF, 0x1000, 0, 4, 0, &abort), 2);
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(sdo.calls.empty());
}

}  // namespace
}  // namespace orvx::testing
