// The encoder functions on a hand-built segment: the checks in their order, the channel blocks
// they read and write byte by byte, and the objects their settings go to.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/cycle_task.h"
#include "api/product_codes.h"
#include "api_fixture.h"
#include "master/byte_order.h"
#include "sdo_recorder.h"

namespace orvx::testing {
namespace {

using namespace product;

// 0 QM-7119, 1 QM-7204, 2 QM-7201, 3 QM-7202, 4 a QM-7119 of another vendor, 5 a QM-7204 whose
// data holds only channel 0's blocks.
const std::vector<FakeDevice> kDevices = {
    {kQm7119, 0, 48, 240}, {kQm7204, 0, 320, 352},        {kQm7201, 0, 0, 160},
    {kQm7202, 0, 0, 320},  {kQm7119, 0, 48, 240, 0x0A55}, {kQm7204, 0, 160, 176},
};

// Indices into kDevices, so each test names a module by its place in the segment.
enum Device : uint32_t { k7119, k7204, k7201, k7202, kForeign, kShort };

// Each instance builds its own library and segment, so a setup or a write made in one case cannot
// reach the next one. The constructor switches cyclic operation on, which lets the checks pass
// unless a case turns it off.
struct Segment {
  VirtualClock clock;
  Library library{clock};
  Segment() {
    buildSegment(library, kDevices);
    library.cycle.inOperation = true;
  }
  // These are pointers into the device's input and output bytes. Channel blocks follow at a fixed
  // stride: in the QM-7119, channel 2's input block starts at 20 and channel 1's control byte is
  // at output 2.
  uint8_t* in(uint32_t device) { return inputsOf(library, device); }
  uint8_t* out(uint32_t device) { return outputsOf(library, device); }
};

// The expected statuses show the order of the checks. A closed adapter in a fault gives 51 rather
// than 61, so the open check runs first. A bus fault on a QM-7201 gives 61 rather than 58, so the
// fault check comes before the kind check.
TEST(EncoderChecks, ComeInTheirOrder) {
  using Call = std::function<int16_t(Library&)>;
  using Setup = std::function<void(Segment&)>;
  // This setup leaves the fresh Segment as it is.
  const Setup none = [](Segment&) {};
  const Setup busFault = [](Segment& s) { s.library.cycle.busFault = true; };
  const Setup stopped = [](Segment& s) { s.library.cycle.inOperation = false; };
  // Closes the adapter and also raises a bus fault, so the case can show which of the two checks
  // runs first.
  const Setup closedInFault = [](Segment& s) {
    s.library.adapters.records[0].open = 0;
    s.library.cycle.busFault = true;
  };
  // Device 6 has a product code but lies beyond the adapter's device count.
  const Setup fewerDevices = [](Segment& s) {
    // Device 6 now has a QM-7204 code and so passes the kind check. It still sits beyond the count
    // of 6 devices (0 to 5), so the device-count check is the one that fails.
    s.library.adapters.records[0].deviceCount = 6;
    s.library.devices.productCode[6] = kQm7204;
  };
  // These are output sinks shared by the lambdas, which capture them by reference. Their values
  // are never checked here; only the statuses are.
  int32_t count = 0;
  int16_t value = 0;
  struct Case {
    const char* name;
    Setup setup;
    Call call;
    int16_t expected;
  };
  // Channel limits follow from the bit sizes in kDevices. The QM-7119's 240 input bits are 30
  // bytes, three 10-byte blocks, so channel 2 passes and channel 3 gives 55. The short QM-7204's
  // 176 bits hold only its first 22-byte block, so channel 1 gives 58.
  const std::vector<Case> cases = {
      {"not initialised before the bus fault", closedInFault,
       [&](Library& l) { return getEncCount(l, k7119, 0, &count); }, 51},
      {"the bus fault before the kind", busFault,
       [&](Library& l) { return getEncCount(l, k7201, 0, &count); }, 61},
      {"the bus fault on a handshake", busFault,
       [](Library& l) { return resetEncCount(l, k7204, 0); }, 61},
      {"the bus fault on an absolute encoder", busFault,
       [&](Library& l) { return getAbsEncCheckCnt(l, k7202, 0, &count, &count); }, 61},
      {"counts of a QM-7201", none, [&](Library& l) { return getEncCount(l, k7201, 0, &count); },
       58},
      {"a preset on a QM-7119", none, [](Library& l) { return setEncCount(l, k7119, 0, 5); }, 58},
      {"an absolute encoder function on a QM-7119", none,
       [&](Library& l) { return getAbsEncState(l, k7119, 0, &value); }, 54},
      {"a device beyond all: no kind", none,
       [&](Library& l) { return getEncCount(l, 250, 0, &count); }, 58},
      {"a device beyond all, absolute", none,
       [&](Library& l) { return getAbsEncState(l, 250, 0, &value); }, 54},
      {"the kind before the device count", fewerDevices,
       [&](Library& l) { return getEncCount(l, 6, 0, &count); }, 54},
      {"the kind before cyclic operation", stopped,
       [&](Library& l) { return getEncCount(l, k7201, 0, &count); }, 58},
      {"cyclic operation before the channel", stopped,
       [&](Library& l) { return getEncCount(l, k7119, 7, &count); }, 57},
      {"the identity: another vendor", none,
       [&](Library& l) { return getEncCount(l, kForeign, 0, &count); }, 58},
      {"the identity before the channel", none,
       [&](Library& l) { return getEncCount(l, kForeign, 9, &count); }, 58},
      {"a channel without its block", none,
       [&](Library& l) { return getEncCount(l, kShort, 1, &count); }, 58},
      {"the short module's first channel", none,
       [&](Library& l) { return getEncCount(l, kShort, 0, &count); }, 0},
      {"channel 3 of a QM-7119", none, [&](Library& l) { return getEncCount(l, k7119, 3, &count); },
       55},
      {"channel 2 of a QM-7119", none, [&](Library& l) { return getEncCount(l, k7119, 2, &count); },
       0},
      {"channel 2 of a QM-7204", none, [&](Library& l) { return getEncCount(l, k7204, 2, &count); },
       55},
      {"channel 2 of a QM-7201", none,
       [&](Library& l) { return getAbsEncState(l, k7201, 2, &value); }, 55},
      {"channel 4 of a QM-7202", none,
       [&](Library& l) { return getAbsEncState(l, k7202, 4, &value); }, 55},
      {"channel 3 of a QM-7202", none,
       [&](Library& l) { return getAbsEncState(l, k7202, 3, &value); }, 0},
      {"the counting mode skips the device checks", stopped,
       [&](Library& l) { return getEncCountingMode(l, k7204, 2, &value); }, 55},
      {"but not the kind", stopped,
       [&](Library& l) { return getEncCountingMode(l, k7202, 0, &value); }, 58},
      {"setting it makes them all", stopped,
       [](Library& l) { return setEncCountingMode(l, k7204, 0, 1); }, 57},
      {"a null pointer", none, [](Library& l) { return getEncCount(l, k7119, 0, nullptr); }, 56},
      {"an array entry beyond the channel's", none,
       [](Library& l) { return setArrCmpPosTrigger(l, k7204, 0, 512, 5, 1); }, 56},
      {"a negative array entry", none,
       [&](Library& l) { return getArrCmpPosTrigger(l, k7204, 0, -1, &count, &value); }, 56},
  };
  // Each case runs on a new Segment with its own setup applied first.
  for (const Case& c : cases) {
    Segment segment;
    c.setup(segment);
    // The case name is printed on failure, because the statuses alone do not show which row
    // failed.
    EXPECT_EQ(c.call(segment.library), c.expected) << c.name;
  }
}

// Output byte 2 holds channel 1's control bits, and 0x04 is a marker that any write would disturb.
TEST(EncoderChecks, AFailedCheckChangesNothing) {
  Segment s;
  s.out(k7119)[2] = 0x04;
  s.library.cycle.busFault = true;
  EXPECT_EQ(setEnableEncLatch(s.library, k7119, 1, 1), 61);
  EXPECT_EQ(resetEncCount(s.library, k7119, 1), 61);
  // Neither call in the fault reached the byte.
  EXPECT_EQ(s.out(k7119)[2], 0x04);
  s.library.cycle.busFault = false;
  // Channel 3 would be the next device's first output byte.
  EXPECT_EQ(setEnableEncLatch(s.library, k7119, 3, 1), 55);
  EXPECT_EQ(s.out(k7204)[0], 0);
}

// The fields are little-endian and sit at fixed offsets within each channel's input block.
TEST(EncoderBlocks, ReadTheChannelsFields) {
  Segment s;
  // Channel 2's count is written as the two's-complement bytes of -123456, and the read turns them
  // back into a signed value.
  writeLe32(s.in(k7119) + 20 + 2, static_cast<uint32_t>(-123456));  // channel 2's count
  writeLe32(s.in(k7119) + 20 + 6, 777);                             // and its latched count
  // The trigger count is read from the low six bits: 0xC5 & 0x3F = 5.
  s.in(k7119)[20 + 1] = 0xC5;  // latch triggers 5 with the top bits set
  // The QM-7204's input blocks are 22 bytes long, so channel 1 starts at 22. Its count is at +2,
  // the extended latch pair at +6 and +10, the next compare position at +14, and the latch count
  // at +18.
  writeLe32(s.in(k7204) + 22 + 2, 4242);
  writeLe32(s.in(k7204) + 22 + 6, 11);
  writeLe32(s.in(k7204) + 22 + 10, 12);
  writeLe32(s.in(k7204) + 22 + 14, 900);
  writeLe32(s.in(k7204) + 22 + 18, static_cast<uint32_t>(-5));
  s.in(k7202)[30] = 0x0C;
  writeLe32(s.in(k7202) + 30 + 2, 8191);
  writeLe32(s.in(k7202) + 30 + 6, 4095);
  Library& l = s.library;
  int32_t a = 0, b = 0;
  int16_t v = 0;
  ASSERT_EQ(getEncCount(l, k7119, 2, &a), 0);
  EXPECT_EQ(a, -123456);
  ASSERT_EQ(getEncLatchCount(l, k7119, 2, &a), 0);
  EXPECT_EQ(a, 777);
  ASSERT_EQ(getEncLatchTriggerCount(l, k7119, 2, &v), 0);
  EXPECT_EQ(v, 5);
  ASSERT_EQ(getEncCount(l, k7204, 1, &a), 0);
  EXPECT_EQ(a, 4242);
  ASSERT_EQ(getEncLatchCount(l, k7204, 1, &a), 0);
  EXPECT_EQ(a, -5);
  ASSERT_EQ(getEncExLatchCount(l, k7204, 1, &a, &b), 0);
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 12);
  // No valid next position: both outputs 0, whatever the field holds.
  v = 7;
  ASSERT_EQ(getEncNextComparePos(l, k7204, 1, &v, &a), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(a, 0);
  // Setting bit 3 of the channel's status byte (0x08) makes the next position valid, so the call
  // reports 1 and the value 900 from +14.
  s.in(k7204)[22 + 1] = 0x08;
  ASSERT_EQ(getEncNextComparePos(l, k7204, 1, &v, &a), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(a, 900);
  // Channel 3 of the QM-7202 starts at 30. Its state byte is at +0, and its two counts are at +2
  // and +6.
  ASSERT_EQ(getAbsEncState(l, k7202, 3, &v), 0);
  EXPECT_EQ(v, 0x0C);
  ASSERT_EQ(getAbsEncCount(l, k7202, 3, &a, &b), 0);
  EXPECT_EQ(a, 8191);
  EXPECT_EQ(b, 4095);
}

// Enable calls read the control byte and write it back, changing only their own bit.
TEST(EncoderBlocks, EnableBitsChangeOnlyThemselves) {
  Segment s;
  Library& l = s.library;
  s.out(k7119)[2] = 0x04;  // channel 1: counter reset held
  s.out(k7204)[20 + 6] = 0xF0;
  int16_t enabled = -1;
  // Any non-zero value sets bit 0: 0x04 | 0x01 = 0x05. The reset bit (0x04) already there stays
  // set.
  ASSERT_EQ(setEnableEncLatch(l, k7119, 1, 7), 0);
  EXPECT_EQ(s.out(k7119)[2], 0x05);
  ASSERT_EQ(getEnableEncLatch(l, k7119, 1, &enabled), 0);
  EXPECT_EQ(enabled, 1);
  ASSERT_EQ(setEnableEncLatch(l, k7119, 1, 0), 0);
  EXPECT_EQ(s.out(k7119)[2], 0x04);
  // Channel 0's control byte does not change.
  EXPECT_EQ(s.out(k7119)[0], 0);
  // The QM-7204's output blocks are 20 bytes, so channel 1's byte 6 is at 26. Setting the bit
  // gives 0xF0 | 0x01 = 0xF1, and the upper bits are kept.
  ASSERT_EQ(setEnableEncExLatch(l, k7204, 1, 1), 0);
  EXPECT_EQ(s.out(k7204)[20 + 6], 0xF1);
  ASSERT_EQ(getEnableEncExLatch(l, k7204, 1, &enabled), 0);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(s.out(k7204)[6], 0);
}

// Channel 2's control byte has bit 0 clear, so its latch is off, even though three triggers are
// counted. The reset returns 0, leaves the byte as it was, and spends under 1000 µs of virtual
// time, so it never waits for a handshake.
TEST(EncoderBlocks, ALatchResetOnADisabledLatchDoesNothing) {
  Segment s;
  s.out(k7119)[4] = 0x04;
  s.in(k7119)[20 + 1] = 3;
  const uint64_t before = s.clock.peek();
  EXPECT_EQ(resetEncLatchCount(s.library, k7119, 2), 0);
  EXPECT_EQ(s.out(k7119)[4], 0x04);
  EXPECT_LT(s.clock.peek() - before, 1000u);
}

// Each update counts per channel. The first counter adds one when state bit 3 is set, and the
// second adds one when bit 2 is clear. Channel 0's state byte is 0, so three updates give first 0
// and second 3.
TEST(EncoderChecks, CheckCountersReadAndReset) {
  Segment s;
  Library& l = s.library;
  s.in(k7201)[10] = 0x08;  // channel 1: bit 3 set, bit 2 clear: both count
  for (int n = 0; n < 3; ++n) updateAbsEncoderCheckCounts(l, k7201);
  int32_t first = 0, second = 0;
  ASSERT_EQ(getAbsEncCheckCnt(l, k7201, 1, &first, &second), 0);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 3);
  ASSERT_EQ(getAbsEncCheckCnt(l, k7201, 0, &first, &second), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 3);
  // A reset zeroes both counters of channel 1.
  ASSERT_EQ(resetAbsEncCheckCnt(l, k7201, 1), 0);
  ASSERT_EQ(getAbsEncCheckCnt(l, k7201, 1, &first, &second), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  // The stored counts are unsigned, and the getter hands them back as int32: UINT32_MAX reads as
  // -1.
  l.encoders.absCheckCounts[k7201][1] = {UINT32_MAX, 1};
  ASSERT_EQ(getAbsEncCheckCnt(l, k7201, 1, &first, &second), 0);
  EXPECT_EQ(first, -1);
}

// Each case describes the last mailbox transfer its call should leave behind.
struct SettingCase {
  const char* name;
  std::function<int16_t(Library&)> call;
  uint16_t index;
  uint8_t subIndex;
  std::vector<uint8_t> bytes;  // a download's bytes; empty for an upload
};

// The object follows from the channel. Counting mode is at 0x8000 + 0x10·channel, subindex 9
// (0x8020 for channel 2). An array entry is at 0x2000 + 0x200·channel + entry, so entry 0x1FF of
// channel 1 is at 0x23FF. Downloads carry only the low bytes: 0x1FF sends 0xFF, and 0x12345 sends
// 45 23.
TEST(EncoderSettings, GoToTheChannelsObjects) {
  const std::vector<SettingCase> cases = {
      {"counting mode",
       [](Library& l) { return setEncCountingMode(l, k7119, 2, 0x1FF); },
       0x8020,
       9,
       {0xFF}},
      {"trigger property",
       [](Library& l) { return setCmpTrigProperty(l, k7204, 1, 0x12345); },
       0x8011,
       1,
       {0x45, 0x23}},
      {"end index", [](Library& l) { return setArrCmpEndIdx(l, k7204, 0, 3); }, 0x8001, 11, {3, 0}},
      {"absolute mode", [](Library& l) { return setAbsEncMode(l, k7202, 3, 2); }, 0x8030, 8, {2}},
      {"array entry 0x1FF of channel 1",
       [](Library& l) { return setArrCmpPosTrigger(l, k7204, 1, 0x1FF, -2, 0x101); },
       0x23FF,
       2,
       {1}},
      {"reading the counting mode",
       [](Library& l) {
         int16_t mode = 0;
         return getEncCountingMode(l, k7204, 1, &mode);
       },
       0x8010,
       9,
       {}},
  };
  // The recorder is attached to a fresh Segment, so calls from one case never mix with another's.
  for (const SettingCase& c : cases) {
    Segment s;
    SdoRecorder sdo(s.library);
    ASSERT_EQ(c.call(s.library), 0) << c.name;
    ASSERT_FALSE(sdo.calls.empty()) << c.name;
    // Only the last transfer is checked. The array-entry case sends its trigger, 0x101 cut down to
    // one byte, last at subindex 2.
    const SdoCall& last = sdo.calls.back();
    EXPECT_EQ(last.index, c.index) << c.name;
    EXPECT_EQ(last.subIndex, c.subIndex) << c.name;
    EXPECT_EQ(last.upload, c.bytes.empty()) << c.name;
    if (!c.bytes.empty()) {
      EXPECT_EQ(last.data, c.bytes) << c.name;
    }
  }
}

// With every transfer aborted, each call returns 63 after its first transfer. That leaves 3
// recorded calls for 3 functions.
TEST(EncoderSettings, AFailingTransferStopsTheCall) {
  Segment s;
  SdoRecorder sdo(s.library);
  sdo.abortEach = true;
  int32_t position = 9;
  int16_t trigger = 9;
  EXPECT_EQ(getArrCmpPosTrigger(s.library, k7204, 0, 4, &position, &trigger), 63);
  EXPECT_EQ(setArrCmpPosTrigger(s.library, k7204, 0, 4, 100, 1), 63);
  EXPECT_EQ(setAbsEncBits(s.library, k7201, 0, 13, 12), 63);
  EXPECT_EQ(sdo.calls.size(), 3u);  // each stopped after its first transfer
  sdo.abortEach = false;
  // A working counter of 0 makes the upload fail with status 62 instead of 63.
  sdo.workingCounter = 0;
  EXPECT_EQ(getArrCmpPosTrigger(s.library, k7204, 0, 4, &position, &trigger), 62);
  sdo.workingCounter = 1;
  // Entry 4 of channel 0 is object 0x2004. The position's bytes 9C FF FF FF read little-endian as
  // -100.
  sdo.objects[{0x2004, 1}] = {0x9C, 0xFF, 0xFF, 0xFF};
  sdo.objects[{0x2004, 2}] = {3};
  ASSERT_EQ(getArrCmpPosTrigger(s.library, k7204, 0, 4, &position, &trigger), 0);
  EXPECT_EQ(position, -100);
  EXPECT_EQ(trigger, 3);
  int16_t first = 0, second = 0;
  // The QM-7202's channel 1 keeps its two bit settings in 0x8010, subindexes 6 and 7.
  sdo.objects[{0x8010, 6}] = {17};
  sdo.objects[{0x8010, 7}] = {11};
  ASSERT_EQ(getAbsEncBits(s.library, k7202, 1, &first, &second), 0);
  EXPECT_EQ(first, 17);
  EXPECT_EQ(second, 11);
}

}  // namespace
}  // namespace orvx::testing
