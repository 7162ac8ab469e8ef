// Raw process-data access: whole-part copies, single objects, sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Orvxlib.h"
#include "api_fixture.h"

namespace orvx::testing {
namespace {

// Filler byte for every buffer, so any byte a call writes beyond what it may shows up as a changed
// value.
constexpr uint8_t kGuard = 0xA5;

using PdoApi = LibraryTest;

// Device 0 has two output bytes and device 1 has one, laid back to back. With a length of 4, only
// those three bytes are copied and the fourth keeps kGuard.
TEST_F(PdoApi, WholeOutputCopyStopsAtTheCallersLength) {
  build({{.outputBits = 16}, {.outputBits = 8}});
  outputsOf(library, 0)[0] = 0x11;
  outputsOf(library, 0)[1] = 0x22;
  outputsOf(library, 1)[0] = 0x33;
  std::vector<uint8_t> buffer(4, kGuard);
  // A device is wider than the length here: only the caller's byte may be written.
  EXPECT_EQ(getRxPdoData(library, buffer.data(), 1), 0);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0x11, kGuard, kGuard, kGuard}));
  EXPECT_EQ(getRxPdoData(library, buffer.data(), 4), 0);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0x11, 0x22, 0x33, kGuard}));
}

TEST_F(PdoApi, InputPartStartsAfterAllWholeOutputBytes) {
  // 8 + 16 output bits put the inputs at image offset 3; a 4-bit device adds nothing.
  build({{.outputBits = 8, .inputBits = 8}, {.outputBits = 4}, {.outputBits = 16}});
  MasterInstance& master = library.master;
  ASSERT_EQ(inputsOf(library, 0), master.image.data() + 3);
  master.image[3] = 0x7E;
  std::vector<uint8_t> buffer(2, kGuard);
  // Device 0 maps the only input byte, so a two-byte copy yields 0x7E and the second byte stays
  // kGuard.
  EXPECT_EQ(getTxPdoData(library, buffer.data(), 2), 0);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0x7E, kGuard}));
}

TEST_F(PdoApi, WholePartCopiesNeverLeaveTheImage) {
  // Thirteen devices of 8191 bytes each claim more than the image holds.
  std::vector<FakeDevice> devices(13, FakeDevice{.outputBits = 65528, .inputBits = 65528});
  scanDevices(library, devices);
  MasterContext& context = library.master.context;
  for (int slave = 1; slave <= 13; ++slave) {
    // Each record of slaves 1 to 13 is made to claim 65528 bits, which is 8191 bytes, each way; 13
    // × 8191 = 106483 bytes are then asked for.
    context.slaves[slave].outputBits = context.slaves[slave].inputBits = 65528;
  }
  library.master.image.back() = 0x5C;
  std::vector<uint8_t> buffer(13 * 8191, kGuard);
  const auto length = static_cast<uint32_t>(buffer.size());
  EXPECT_EQ(getRxPdoData(library, buffer.data(), length), 0);
  // The output copy is cut at the image's end: the marker in the image's last byte arrives, and
  // the byte after it is untouched.
  EXPECT_EQ(buffer[kProcessImageSize - 1], 0x5C);
  EXPECT_EQ(buffer[kProcessImageSize], kGuard);
  std::fill(buffer.begin(), buffer.end(), kGuard);
  // The outputs alone already fill the image, so the input copy writes no byte at all.
  EXPECT_EQ(getTxPdoData(library, buffer.data(), length), 0);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == kGuard; }));
}

TEST_F(PdoApi, SetRxDataWritesOnlyAfterAFullCycle) {
  build({{.outputBits = 16, .inputBits = 8}});
  const uint8_t data[] = {0x12, 0x34, 0x56};
  library.cycle.lastWkc = 2;  // one short of the expected 3
  EXPECT_EQ(setRxPdoData(library, data, 2), 0);
  EXPECT_EQ(outputsOf(library, 0)[0], 0);
  library.cycle.lastWkc = 3;
  // Three bytes are offered to a device with two output bytes. Only 0x12 and 0x34 may land, and
  // the 0x56 must not spill into the inputs that follow.
  EXPECT_EQ(setRxPdoData(library, data, 3), 0);
  EXPECT_EQ(outputsOf(library, 0)[0], 0x12);
  EXPECT_EQ(outputsOf(library, 0)[1], 0x34);
  EXPECT_EQ(inputsOf(library, 0)[0], 0) << "the output copy ran into the inputs";
}

// Offsets count bytes and values are read little-endian and masked to the bit width. For example,
// offset 3 with 7 bits is 0x12 & 0x7F = 0x12, and offset 1 with 16 bits reads FF 34 as 0x34FF.
TEST_F(PdoApi, ObjectsAreLittleEndianAndZeroExtended) {
  build({{.outputBits = 64, .inputBits = 32}});
  const uint8_t raw[] = {0xFE, 0xFF, 0x34, 0x12};
  std::copy(std::begin(raw), std::end(raw), inputsOf(library, 0));
  struct Case {
    uint8_t offset;
    uint8_t bits;
    uint32_t expected;
  };
  for (const Case& c : {Case{0, 16, 65534}, Case{0, 32, 0x1234FFFE}, Case{2, 8, 0x34},
                        Case{3, 7, 0x12}, Case{1, 16, 0x34FF}}) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(getTxPdoObject(library, 0, c.offset, c.bits, &value), 0);
    EXPECT_EQ(value, c.expected) << "offset " << int(c.offset) << " bits " << int(c.bits);
  }
  // 0x1FF is cut to its low 8 bits, so byte 4 gets 0xFF and byte 5 stays 0.
  EXPECT_EQ(setRxPdoObject(library, 0, 4, 8, 0x1FF), 0);
  EXPECT_EQ(setRxPdoObject(library, 0, 0, 32, 0x11223344), 0);
  const std::vector<uint8_t> expected = {0x44, 0x33, 0x22, 0x11, 0xFF, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(outputsOf(library, 0), outputsOf(library, 0) + 6), expected);
  uint32_t value = 0;
  // Reading 16 bits at offset 4 gives FF 00, which is 0xFF.
  EXPECT_EQ(getRxPdoObject(library, 0, 4, 16, &value), 0);
  EXPECT_EQ(value, 0xFFu);
}

TEST_F(PdoApi, ObjectsOutsideTheDeviceAreRefused) {
  build({{.outputBits = 16, .inputBits = 16}, {.outputBits = 16, .inputBits = 16}});
  uint32_t value = 0x77;
  // Device 0 has two input bytes, so bits 8 to 23 would need a third byte.
  EXPECT_EQ(getTxPdoObject(library, 0, 1, 16, &value), 55);  // reaches into device 1
  EXPECT_EQ(getTxPdoObject(library, 1, 255, 8, &value), 55);
  // Only devices 0 and 1 exist, so index 2 is refused with a different code. The value checked
  // next must stay unchanged by all three refusals.
  EXPECT_EQ(getRxPdoObject(library, 2, 0, 8, &value), 2);
  EXPECT_EQ(value, 0x77u);
  EXPECT_EQ(setRxPdoObject(library, 0, 0, 32, 0xFFFFFFFF), 55);
  EXPECT_EQ(setRxPdoObject(library, 7, 0, 8, 1), 2);
  EXPECT_EQ(outputsOf(library, 1)[0], 0);
}

TEST_F(PdoApi, ObjectsStayUntouchedAfterAShortCycle) {
  build({{.outputBits = 8, .inputBits = 8}});
  inputsOf(library, 0)[0] = 9;
  // A working counter of 0 makes both calls return 0 yet neither read nor write the image.
  library.cycle.lastWkc = 0;
  uint32_t value = 0x55;
  EXPECT_EQ(getTxPdoObject(library, 0, 0, 8, &value), 0);
  EXPECT_EQ(value, 0x55u);
  EXPECT_EQ(setRxPdoObject(library, 0, 0, 8, 3), 0);
  EXPECT_EQ(outputsOf(library, 0)[0], 0);
}

TEST_F(PdoApi, SizesComeFromTheSlaveRecord) {
  // Bit counts become bytes: 80 input bits give 10, 24 output bits give 3.
  build({{.outputBits = 24, .inputBits = 4}, {.outputBits = 8, .inputBits = 80}});
  int32_t in = -1, out = -1;
  EXPECT_EQ(getPdoSize(library, 1, &in, &out), 0);
  EXPECT_EQ(in, 10);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(getPdoSize(library, 0, &in, &out), 0);
  EXPECT_EQ(in, 0);  // fewer than 8 bits are mapped bit-wise, not as bytes
  EXPECT_EQ(out, 3);
  // A missing device returns 2 and a null pointer returns 56.
  EXPECT_EQ(getPdoSize(library, 2, &in, &out), 2);
  EXPECT_EQ(getPdoSize(library, 0, nullptr, &out), 56);
}

}  // namespace
}  // namespace orvx::testing
