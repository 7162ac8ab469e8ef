// Digital and analog I/O by product code, on hand-built segments.
#include <gtest/gtest.h>

#include <vector>

#include "Orvxlib.h"
#include "api/product_codes.h"
#include "api_fixture.h"
#include "sdo_recorder.h"

namespace orvx::testing {
namespace {

using namespace product;
using Bytes = std::vector<uint8_t>;

// The test cases that name a "-32" variant pass this revision: 2u << 20 = 0x200000.
constexpr uint32_t kRevisionMajor2 = 2u << 20;

using IoApi = LibraryTest;

// Copies the first count output bytes of a device, so the result can be compared as a whole.
Bytes outputBytes(Library& library, uint32_t device, size_t count) {
  return Bytes(outputsOf(library, device), outputsOf(library, device) + count);
}

// Device 0 is the module under test; device 1 follows it so that a stray access shows.
struct DiCase {
  const char* name;
  FakeDevice module;
  Bytes inputs;
  uint16_t port;
  int16_t result;
  uint8_t value;
};

// In the QM-7108, channel n's input is bit 0 of byte 4n. Channels 0, 2 and 7 give 0x85 on port 0.
// Channels 8 and 12 give bits 0 and 4 on port 1, which is 0x11; bit 1 of byte 32 is ignored. Port
// 259 on the QN-09 returns the same byte as port 3.
TEST_F(IoApi, ReadDigitalInputsByLayout) {
  Bytes qm7108(52, 0);
  for (int channel : {0, 2, 7}) qm7108[4 * channel] = 1;
  qm7108[32] = 0x03;  // channel 8; bit 1 is not an input
  qm7108[48] = 0x01;  // channel 12
  // The 0xEE filler stands in the QN-03's analog bytes. Its digital byte is at 32, after them.
  Bytes qn03(33, 0xEE);
  qn03[32] = 0x5A;
  const DiCase cases[] = {
      {"QM-7108 port 0", {kQm7108, 0, 128, 416}, qm7108, 0, 0, 0x85},
      {"QM-7108 port 1", {kQm7108, 0, 128, 416}, qm7108, 1, 0, 0x11},
      {"QM-7108 port 2", {kQm7108, 0, 128, 416}, qm7108, 2, 55, 0},
      {"QM-7109-32 port 2", {kQm7109, kRevisionMajor2, 0, 32}, {1, 2, 3, 4}, 2, 0, 3},
      {"QM-7109-32 port 4", {kQm7109, kRevisionMajor2, 0, 32}, {1, 2, 3, 4}, 4, 55, 0},
      {"QM-7112-32 port 1", {kQm7112, kRevisionMajor2, 16, 16}, {5, 6}, 1, 0, 6},
      {"QM-7112-32 port 2", {kQm7112, kRevisionMajor2, 16, 16}, {5, 6}, 2, 55, 0},
      {"QN-09 port 3", {0x00f10009, 0, 0, 32}, {1, 2, 3, 4}, 3, 0, 4},
      {"QN-09 port 259", {0x00f10009, 0, 0, 32}, {1, 2, 3, 4}, 259, 0, 4},
      {"QN-09 port 4", {0x00f10009, 0, 0, 32}, {1, 2, 3, 4}, 4, 55, 0},
      {"QN-03 behind its analog inputs", {kQn03, 0, 72, 264}, qn03, 0, 0, 0x5A},
      {"QN-03 port 1", {kQn03, 0, 72, 264}, qn03, 1, 55, 0},
  };
  for (const DiCase& c : cases) {
    Library library;
    // Device 1 has eight input bits, all set to 0xFF, so a read that strays past device 0 would
    // show in the value.
    buildSegment(library, {c.module, {.inputBits = 8}});
    std::copy(c.inputs.begin(), c.inputs.end(), inputsOf(library, 0));
    inputsOf(library, 1)[0] = 0xFF;
    uint8_t value = 0;
    EXPECT_EQ(readDi(library, 0, c.port, &value), c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

struct DoCase {
  const char* name;
  FakeDevice module;
  Bytes before;
  uint16_t port;
  uint8_t value;
  int16_t result;
  Bytes after;
};

// In the QM-7108, channel n's output is bit 0 of byte 4n. The port is ignored, and the other bits
// of each byte are kept: 0x05 sets bytes 0 and 8 and clears bytes 4 and 12. In the QM-7115, the
// top bits 0xC0 survive a write of 0. Port 257 on the QN-08 writes byte 1.
TEST_F(IoApi, WriteDigitalOutputsByLayout) {
  const DoCase cases[] = {
      {"QM-7115 all on", {kQm7115, 0, 8, 8}, {0xC0}, 5, 0xFF, 0, {0xFF}},
      {"QM-7115 all off", {kQm7115, 0, 8, 8}, {0xC0}, 0, 0x00, 0, {0xC0}},
      {"QM-7108 port ignored",
       {kQm7108, 0, 128, 416},
       {0x80, 0, 0, 0, 0xF1, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0},
       3,
       0x05,
       0,
       {0x81, 0, 0, 0, 0xF0, 0, 0, 0, 0x01, 0, 0, 0, 0x00, 0, 0, 0}},
      {"QM-7107-32 port 2",
       {kQm7107, kRevisionMajor2, 32, 0},
       {1, 2, 3, 4},
       2,
       0xAB,
       0,
       {1, 2, 0xAB, 4}},
      {"QM-7107-32 port 4",
       {kQm7107, kRevisionMajor2, 32, 0},
       {1, 2, 3, 4},
       4,
       0xAB,
       55,
       {1, 2, 3, 4}},
      {"QM-7112-32 port 0", {kQm7112, kRevisionMajor2, 16, 16}, {1, 2}, 0, 0xAB, 0, {0xAB, 2}},
      {"QM-7112-32 port 1", {kQm7112, kRevisionMajor2, 16, 16}, {1, 2}, 1, 0xAB, 0, {1, 0xAB}},
      {"QM-7112-32 port 2", {kQm7112, kRevisionMajor2, 16, 16}, {1, 2}, 2, 0xAB, 55, {1, 2}},
      {"QN-08 port 257", {0x00f10008, 0, 32, 0}, {1, 2, 3, 4}, 257, 0xAB, 0, {1, 0xAB, 3, 4}},
      {"QN-03 behind its analog outputs",
       {kQn03, 0, 72, 264},
       {1, 2, 3, 4, 5, 6, 7, 8, 0},
       0,
       0x0F,
       0,
       {1, 2, 3, 4, 5, 6, 7, 8, 0x0F}},
  };
  // After each write, device 1's first output byte must still be 0, so any write past device 0
  // would show.
  for (const DoCase& c : cases) {
    Library library;
    buildSegment(library, {c.module, {.outputBits = 8}});
    std::copy(c.before.begin(), c.before.end(), outputsOf(library, 0));
    EXPECT_EQ(writeDo(library, 0, c.port, c.value), c.result) << c.name;
    EXPECT_EQ(outputBytes(library, 0, c.after.size()), c.after) << c.name;
    EXPECT_EQ(outputsOf(library, 1)[0], 0) << c.name;
  }
}

// Channels are 4 bytes apart, with the value at +2. A single read gives the word as signed: 0xFFFF
// becomes -1. The scan gives it unsigned, as 65535, and leaves entries past its count at 7.
TEST_F(IoApi, AnalogInputsSignedSingleUnsignedScan) {
  build({{kQm7101, 0, 0, 512}, {kQm7103, 0, 0, 512}});
  uint8_t* inputs = inputsOf(library, 0);
  inputs[2] = 0xFF, inputs[3] = 0xFF;  // channel 0
  inputs[6] = 0x34, inputs[7] = 0x12;  // channel 1
  int32_t code = 0;
  EXPECT_EQ(readAiH(library, 0, 0, &code), 0);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(readAiH(library, 0, 1, &code), 0);
  EXPECT_EQ(code, 0x1234);
  std::vector<int32_t> codes(3, 7);
  EXPECT_EQ(readAiScanH(library, 0, 2, codes.data()), 0);
  EXPECT_EQ(codes, (std::vector<int32_t>{65535, 0x1234, 7}));
  // QM-7103 has analog channels in its model row but not this layout.
  EXPECT_EQ(readAiH(library, 1, 0, &code), 0);
  // The QM-7103 gives 0xEFFF, both for a single read and in a scan.
  EXPECT_EQ(code, 0xEFFF);
  EXPECT_EQ(readAiScanH(library, 1, 3, codes.data()), 0);
  EXPECT_EQ(codes[0], 0xEFFF);
}

// Sixteen channels fit: a scan of 16 passes, while channel 16 and a scan of 17 give 55. A refused
// call still writes 0xFFFF into the first output and leaves the rest alone. Device 2 lies beyond
// the segment.
TEST_F(IoApi, AnalogInputsBeyondTheDeviceAreRefused) {
  build({{kQm7101, 0, 0, 512}, {.inputBits = 32}});
  int32_t code = 0;
  EXPECT_EQ(readAiH(library, 0, 16, &code), 55);
  EXPECT_EQ(code, 0xFFFF);
  std::vector<int32_t> codes(20, 7);
  EXPECT_EQ(readAiScanH(library, 0, 17, codes.data()), 55);
  EXPECT_EQ(codes[0], 0xFFFF);
  EXPECT_EQ(codes[1], 7);
  EXPECT_EQ(readAiScanH(library, 0, 16, codes.data()), 0);
  EXPECT_EQ(readAiH(library, 2, 0, &code), 55);
}

// A working counter of 1, short of a full cycle, still returns 0. The analog read then gives
// 0xFFFF, and the digital value is left as it was.
TEST_F(IoApi, ShortCycleLeavesTheMarkers) {
  build({{kQm7101, 0, 0, 512}});
  library.cycle.lastWkc = 1;
  int32_t code = 0;
  EXPECT_EQ(readAiH(library, 0, 0, &code), 0);
  EXPECT_EQ(code, 0xFFFF);
  uint8_t value = 0x3C;
  EXPECT_EQ(readDi(library, 0, 0, &value), 0);
  EXPECT_EQ(value, 0x3C);
}

// A device in SAFE-OP refuses writes with status 9. Both the per-device call and the raw
// process-data call leave the output byte at 0.
TEST_F(IoApi, OutsideOpNothingIsTouched) {
  // No port is open, so the fresh state read finds no slave in OP.
  build({{.outputBits = 8, .inputBits = 8}});
  library.master.context.slaves[0].state = ecat::al::kSafeOp;
  EXPECT_EQ(writeDo(library, 0, 0, 0xFF), 9);
  EXPECT_EQ(outputsOf(library, 0)[0], 0);
  const uint8_t data[] = {1};
  EXPECT_EQ(setRxPdoData(library, data, 1), 9);
  EXPECT_EQ(outputsOf(library, 0)[0], 0);
}

// A PRE-OP device would refuse later on, so statuses 14 and 55 show the argument checks run first,
// before any transfer.
TEST_F(IoApi, AnalogOutputChecksComeFirst) {
  build({{kQn03, 0, 64, 64}});
  library.master.context.slaves[0].state = ecat::al::kPreOp;  // checks must not get that far
  SdoRecorder sdo(library);
  EXPECT_EQ(writeAoCurrentH(library, 0, 0, 0, 1), 14);
  EXPECT_EQ(writeAoVoltageH(library, 0, 4, 0, 1), 55);
  EXPECT_EQ(writeAoVoltageH(library, 1, 0, 0, 1), 55);
  EXPECT_TRUE(sdo.calls.empty());
}

struct AoCase {
  const char* name;
  uint32_t productCode;
  uint32_t revision;
  bool current;
  uint16_t rangeObject;  // of channel 1
  size_t codeAt;         // of channel 1
};

// The first write uploads the range, finds 1 instead of 3, and downloads 3. The second finds 3 and
// only uploads, which makes 3 transfers in all. The code is stored little-endian at codeAt: 0xBEEF
// becomes EF BE.
TEST_F(IoApi, AnalogOutputsUpdateTheRangeOnceAndStoreTheCode) {
  const AoCase cases[] = {
      {"QM-7105 voltage", kQm7105, 0, false, 0x8010, 4},
      {"QM-7106C current", kQm7106, 1u << 20, true, 0x8010, 4},
      {"QN-01 voltage", kQn01, 0, false, 0x8010, 2},
      {"QN-03 voltage", kQn03, 0, false, 0x8110, 2},
      {"QN4-01 current", kQn4_01, 0, true, 0x8010, 2},
  };
  for (const AoCase& c : cases) {
    Library library;
    buildSegment(library, {{c.productCode, c.revision, 256, 256}});
    SdoRecorder sdo(library);
    sdo.objects[{c.rangeObject, 9}] = {1, 0, 0, 0};
    auto write = c.current ? writeAoCurrentH : writeAoVoltageH;
    EXPECT_EQ(write(library, 0, 1, 3, 0xBEEF), 0) << c.name;
    EXPECT_EQ(outputBytes(library, 0, c.codeAt + 3), [&] {
      Bytes expected(c.codeAt + 3, 0);
      expected[c.codeAt] = 0xEF;
      expected[c.codeAt + 1] = 0xBE;
      return expected;
    }()) << c.name;
    // The recorder's object is set by hand to the value the first write downloaded.
    sdo.objects[{c.rangeObject, 9}] = {3, 0, 0, 0};
    EXPECT_EQ(write(library, 0, 1, 3, 0x0102), 0) << c.name;
    ASSERT_EQ(sdo.calls.size(), 3u) << c.name;
    EXPECT_TRUE(sdo.calls[0].upload && sdo.calls[2].upload) << c.name;
    EXPECT_EQ(sdo.calls[1].index, c.rangeObject) << c.name;
    EXPECT_EQ(sdo.calls[1].subIndex, 9) << c.name;
    EXPECT_EQ(sdo.calls[1].data, (Bytes{3, 0, 0, 0})) << c.name;
  }
}

// Raw words are scaled by 100/32767 for the voltages and 10/32767 for the current: 32767 gives
// 100.0, and 16384 gives about 5.0. The QN4-02 returns 0 but leaves the first and third outputs
// unchanged.
TEST_F(IoApi, PowerModuleValuesScaleTheRawWords) {
  build({{kQn4_05, 0, 0, 48}, {kQn4_02, 0, 0, 48}});
  const uint8_t words[] = {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x40};  // 32767, -32768, 16384
  std::copy(std::begin(words), std::end(words), inputsOf(library, 0));
  std::copy(std::begin(words), std::end(words), inputsOf(library, 1));
  float v0 = -1, v1 = -1, current = -1;
  EXPECT_EQ(getDevicePowerInfo(library, 0, &v0, &v1, &current), 0);
  EXPECT_FLOAT_EQ(v0, 100.0f);
  EXPECT_FLOAT_EQ(v1, static_cast<float>(-32768 / 32767.0 * 100));
  EXPECT_FLOAT_EQ(current, static_cast<float>(16384 / 32767.0 * 10));
  float untouched[3] = {-1, -2, -3};
  EXPECT_EQ(getDevicePowerInfo(library, 1, &untouched[0], &untouched[1], &untouched[2]), 0);
  EXPECT_EQ(untouched[0], -1);
  EXPECT_EQ(untouched[2], -3);
}

}  // namespace
}  // namespace orvx::testing
