// The device library through libOrvxlib.so, libpcap and veth on module models: what
// initialisation reports of each device, the way into OP and back, and digital and analog I/O
// reaching the modules and coming back from them.
#include "device_e2e.h"

namespace orvx::testing {
namespace {

using namespace std::chrono_literals;

// Runs on the whole segment in enum order, so device number d is module d and its device ID is d +
// 1. Each field is checked against kModules, and the PDO sizes are the bit counts divided by 8:
// the QM-7108's 392 input and 104 output bits give 49 and 13 bytes.
TEST_F(DeviceEndToEnd, InitDescribesEveryModuleAsItsEepromAndModelSheetSay) {
  ASSERT_NO_FATAL_FAILURE(initialise());
  for (uint32_t d = 0; d < kModuleCount; ++d) {
    SCOPED_TRACE(kModules[d].model);
    const ExpectedDevice& e = kModules[d];
    DeviceRecord r{};
    ASSERT_EQ(ORVX_GetDeviceInfo(d, &r), 0);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.stationAlias, d + 1);
    EXPECT_EQ(r.vendorId, e.vendor);
    EXPECT_EQ(r.productCode, e.product);
    EXPECT_EQ(r.revision, e.revision);
    EXPECT_EQ(r.outputBits, e.outputBits);
    EXPECT_EQ(r.inputBits, e.inputBits);
    EXPECT_EQ(r.outputOffset, e.outputOffset);
    EXPECT_EQ(r.inputOffset, e.inputOffset);
    EXPECT_EQ(r.diCount, e.di);
    EXPECT_EQ(r.doCount, e.dout);
    EXPECT_EQ(r.aiCount, e.ai);
    EXPECT_EQ(r.spareCount, 0);
    EXPECT_EQ(r.aoVoltageCount, e.aoVoltage);
    EXPECT_EQ(r.aoCurrentCount, e.aoCurrent);
    EXPECT_EQ(r.counterCount, e.counters);
    EXPECT_EQ(r.auxCount, 0);
    // Starts at 99 so that a lookup which returns 0 without storing a number still fails the
    // check.
    uint32_t byId = 99;
    EXPECT_EQ(ORVX_GetDeviceNoByID(&byId, static_cast<uint16_t>(d + 1)), 0);
    EXPECT_EQ(byId, d);
    int32_t inputBytes = -1, outputBytes = -1;
    EXPECT_EQ(ORVX_GetPDOSize(d, &inputBytes, &outputBytes), 0);
    EXPECT_EQ(inputBytes, e.inputBits / 8);
    EXPECT_EQ(outputBytes, e.outputBits / 8);
  }
  DeviceRecord beyond{};
  // kModuleCount is one past the last device number; the library answers 2 for it, as
  // ORVX_GetDeviceName does further down.
  EXPECT_EQ(ORVX_GetDeviceInfo(kModuleCount, &beyond), 2);
}

// Checks the record's exact byte image rather than its fields, so field order, width and byte
// order are all fixed: the QN-03's vendor 0x00715A3C must appear as 3C 5A 71 00 at offset 4.
TEST_F(DeviceEndToEnd, DeviceRecordsAreFortyLittleEndianBytes) {
  static_assert(sizeof(DeviceRecord) == 40);
  ASSERT_NO_FATAL_FAILURE(initialise());
  struct Case {
    Module module;
    std::array<uint8_t, 40> bytes;
  };
  // clang-format off
  const Case cases[] = {
      {kMixed, {0x00, 0x00,  0x06, 0x00,               // reserved, device ID
                0x3C, 0x5A, 0x71, 0x00,                // 4: vendor
                0x03, 0x00, 0xF1, 0x00,                // 8: product code
                0x01, 0x00, 0x00, 0x00,                // 12: revision
                0x48, 0x00,  0x08, 0x01,               // 16: output bits 72, input bits 264
                0x1D, 0x00,  0x79, 0x00,               // 20: output offset 29, input offset 121
                0x08, 0x00,  0x04, 0x00,  0x08, 0x00,  // 24: DI 8, DO 4, AI 8
                0x00, 0x00,  0x04, 0x00,  0x00, 0x00,  // 30: spare, AO voltage 4, AO current
                0x00, 0x00,  0x00, 0x00}},             // 36: counters, aux
      {kDigital16, {0x00, 0x00,  0x02, 0x00,
                    0x3C, 0x5A, 0x71, 0x00,
                    0xC8, 0x1B, 0x00, 0x00,
                    0x01, 0x00, 0x20, 0x00,            // 12: revision 0x00200001
                    0x10, 0x00,  0x10, 0x00,
                    0x00, 0x00,  0x06, 0x00,
                    0x10, 0x00,  0x10, 0x00,  0x00, 0x00,
                    0x00, 0x00,  0x00, 0x00,  0x00, 0x00,
                    0x00, 0x00,  0x00, 0x00}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(kModules[c.module].model);
    DeviceRecord record;
    // Filling with 0xEE makes any byte the library leaves unwritten, padding included, show up as
    // a mismatch against the expected bytes.
    std::memset(&record, 0xEE, sizeof record);
    ASSERT_EQ(ORVX_GetDeviceInfo(device(c.module), &record), 0);
    std::array<uint8_t, 40> bytes;
    std::memcpy(bytes.data(), &record, sizeof record);
    EXPECT_EQ(bytes, c.bytes);
  }
}

// Names come back as a 21-byte field and versions as blank-padded text. The versions are compared
// against what each model itself returns for objects 0x1009 and 0x100A.
TEST_F(DeviceEndToEnd, NamesArePaddedAndVersionsAreWhatTheModulesReport) {
  ASSERT_NO_FATAL_FAILURE(initialise());
  // Pads to 20 characters with blanks; the text must be at most 20 characters long.
  const auto blankPadded = [](const std::string& text) {
    return text + std::string(20 - text.size(), ' ');
  };
  for (uint32_t d = 0; d < kModuleCount; ++d) {
    SCOPED_TRACE(kModules[d].model);
    char name[48];
    // The 'x' fill lets the check on byte 21 catch a write past the padded field.
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(ORVX_GetDeviceName(d, name), 0);
    // The name, its terminator, blanks up to byte 20 and a terminator there.
    const std::string model = kModules[d].model;
    // For "QM-7110" (7 characters) this gives the name, a NUL at byte 7 in place of the first
    // blank, 12 blanks and a NUL at byte 20: 21 bytes in all.
    std::string padded = blankPadded(model);
    padded[model.size()] = '\0';
    padded += '\0';
    EXPECT_EQ(std::string(name, 21), padded);
    EXPECT_EQ(name[21], 'x') << "written past the padded name";

    char hardware[ORVX_VERSION_TEXT_SIZE], software[ORVX_VERSION_TEXT_SIZE];
    ASSERT_EQ(ORVX_GetDeviceVersion(d, hardware, software), 0);
    const std::string slaveNumber = std::to_string(d + 1);
    // The daemon's od-read reply is turned back into text by textOfReply, which skips the leading
    // "ok" word and reads each following word as a hex byte.
    EXPECT_EQ(hardware, blankPadded(textOfReply(sim("od-read " + slaveNumber + " 0x1009 0"))));
    EXPECT_EQ(software, blankPadded(textOfReply(sim("od-read " + slaveNumber + " 0x100A 0"))));
  }
  char hardware[ORVX_VERSION_TEXT_SIZE], software[ORVX_VERSION_TEXT_SIZE];
  // A fixed check beside the daemon-derived ones: the QM-7112-32 reports V2.0 and V1.01, padded to
  // 20 characters.
  ASSERT_EQ(ORVX_GetDeviceVersion(device(kDigital16), hardware, software), 0);
  EXPECT_STREQ(hardware, "V2.0                ");
  EXPECT_STREQ(software, "V1.01               ");

  char name[48];
  // Past the last device the call returns 2 and still fills the buffer with "None Device".
  EXPECT_EQ(ORVX_GetDeviceName(kModuleCount, name), 2);
  EXPECT_STREQ(name, "None Device");
}

// The modules of the example segment: I/O, power, counter and motion modules and a drive.
const std::vector<Module> kExampleSegment = {kPower, kDigital16, kSpread, kAnalogIn16, kAnalogOut4,
                                             kMixed, kCounter,   kMotion, kDrive};

// Init alone leaves the slaves short of OP, and I/O is refused with 9 both before the op task
// starts and after it stops.
TEST_F(DeviceEndToEnd, StartBringsEverySlaveToOpAndStopSendsThemToInit) {
  ASSERT_NO_FATAL_FAILURE(initialise(kExampleSegment));
  // alStatus reads two bytes at register 0x130 of the slave; the low byte is the state code shown
  // in the reply.
  EXPECT_EQ(alStatus(kMixed), "ok 04 00") << "Init leaves the segment in SAFE-OP";
  int32_t code = 0;
  EXPECT_EQ(ORVX_ReadAIH(device(kAnalogIn16), 0, &code), 9);
  // A 1 ms cycle on the nine-module example segment.
  ASSERT_EQ(ORVX_StartDeviceOpTask(0, 1, 3), 0);
  MasterState state = masterState();
  EXPECT_EQ(state.responding, 1);
  EXPECT_EQ(state.respondingCount, static_cast<int32_t>(kExampleSegment.size()));
  // The master's segment state uses the same code, 8, that the slaves' status register shows once
  // they are in OP.
  EXPECT_EQ(state.segmentState, 8);
  // A cycle that missed its receive window shows as -1; the next ones count the slaves' work.
  EXPECT_TRUE(eventually([&] { return (state = masterState()).workingCounter > 0; }));
  for (const Module m : modules_) EXPECT_EQ(alStatus(m), "ok 08 00") << kModules[m].model;

  ASSERT_EQ(ORVX_StopDeviceOpTask(0), 0);
  for (const Module m : modules_) EXPECT_EQ(alStatus(m), "ok 01 00") << kModules[m].model;
  EXPECT_EQ(ORVX_WriteDO(device(kDigital16), 0, 1), 9);
}

// Digital modules of each port layout: bytes, a 16-bit and a 32-bit word, one channel per block,
// six channels in a byte, ports behind analog channels.
const std::vector<Module> kDigitalOutputModules = {kDigital16, kSpread,     kMixed,
                                                   kDigital8,  kSixChannel, kOutputs32};
// Differs from the output list only in having the QM-7109-32 in place of the QM-7107-32.
const std::vector<Module> kDigitalInputModules = {kDigital16, kSpread,     kMixed,
                                                  kDigital8,  kSixChannel, kInputs32};

struct Channel {
  Module module;
  uint16_t number;
};

// Labels a channel for SCOPED_TRACE, so a failure names the model and the channel number.
std::string nameOf(const Channel& c) {
  return std::string(kModules[c.module].model) + " channel " + std::to_string(c.number);
}

// A write that falls after a short cycle is dropped without an error (the library's contract),
// so writes are repeated until the module shows the value.
TEST_F(DeviceEndToEnd, DigitalOutputsReachTheModules) {
  // Uses operate's default 2 ms cycle.
  ASSERT_NO_FATAL_FAILURE(operate(kDigitalOutputModules));
  const Channel channels[] = {
      {kDigital16, 0}, {kDigital16, 15}, {kSpread, 0},     {kSpread, 3},
      {kMixed, 0},     {kMixed, 3},      {kDigital8, 7},   {kSixChannel, 5},
      {kOutputs32, 0}, {kOutputs32, 8},  {kOutputs32, 31},
  };
  for (const Channel& c : channels) {
    SCOPED_TRACE(nameOf(c));
    // Ports are 8 channels wide. QM-7107-32 channel 31 is port 3 with value 0x80, and the expected
    // reply is "ok do=0x80000000 count=32", with 8 hex digits for 32 channels.
    const auto port = static_cast<uint16_t>(c.number / 8);
    // The off pass writes 0 to the same port, so each channel starts from all outputs clear and
    // the next channel's expected reply can hold a single bit.
    for (const bool on : {true, false}) {
      const auto value = static_cast<uint8_t>(on ? 1u << c.number % 8 : 0);
      const std::string expected = digitalOutputsReply(c.module, on ? 1ull << c.number : 0);
      int16_t result = -1;
      std::string reply;
      EXPECT_TRUE(eventually([&] {
        result = ORVX_WriteDO(device(c.module), port, value);
        reply = sim("get-do " + slave(c.module));
        // Stopping on a library error ends the wait at once, and the check on result below then
        // reports the error instead of waiting out the deadline.
        return result != 0 || reply == expected;
      }));
      EXPECT_EQ(result, 0);
      EXPECT_EQ(reply, expected);
    }
  }
}

TEST_F(DeviceEndToEnd, DigitalInputsReachTheLibrary) {
  ASSERT_NO_FATAL_FAILURE(operate(kDigitalInputModules));
  // The analog code next to the QN-03's digital input byte is all ones: reading one byte too
  // early would show it.
  ASSERT_TRUE(ok(sim("set-ai " + slave(kMixed) + " 7 0xFFFF")));
  // QM-7108 channels 7 and 8 sit on either side of a port boundary: channel 8 is bit 0 of port 1.
  const Channel channels[] = {
      {kDigital16, 0}, {kDigital16, 15}, {kSpread, 0},    {kSpread, 7},   {kSpread, 8},
      {kSpread, 12},   {kMixed, 0},      {kMixed, 7},     {kDigital8, 3}, {kSixChannel, 5},
      {kInputs32, 0},  {kInputs32, 17},  {kInputs32, 31},
  };
  for (const Channel& c : channels) {
    SCOPED_TRACE(nameOf(c));
    const auto port = static_cast<uint16_t>(c.number / 8);
    for (const bool on : {true, false}) {
      const std::string command = "set-di " + slave(c.module) + " " + std::to_string(c.number);
      ASSERT_TRUE(ok(sim(command + (on ? " 1" : " 0"))));
      const auto expected = static_cast<uint8_t>(on ? 1u << c.number % 8 : 0);
      // 0xAA starts out different from every value expected here, so a read that never stores a
      // value cannot pass.
      uint8_t value = 0xAA;
      int16_t result = -1;
      EXPECT_TRUE(eventually([&] {
        result = ORVX_ReadDI(device(c.module), port, &value);
        return result != 0 || value == expected;
      })) << "port reads "
          << hex(value, 2);
      EXPECT_EQ(result, 0);
    }
  }

  // With the outputs wired to the inputs, the pattern 0x5A written to the QM-7110 must come back
  // on its input port.
  ASSERT_TRUE(ok(sim("wire " + slave(kDigital8) + " on")));
  uint8_t value = 0;
  EXPECT_TRUE(eventually([&] {
    // The write's result is not checked; a write that is dropped is simply repeated on the next
    // pass.
    ORVX_WriteDO(device(kDigital8), 0, 0x5A);
    return ORVX_ReadDI(device(kDigital8), 0, &value) == 0 && value == 0x5A;
  })) << "wired outputs come back as inputs "
      << hex(value, 2);
}

TEST_F(DeviceEndToEnd, AnalogAndPowerInputsReachTheLibrary) {
  ASSERT_NO_FATAL_FAILURE(operate({kPower, kAnalogIn16, kMixed, kDigital8, kAnalogIn8}));
  struct Case {
    Module module;
    uint16_t channel;
    uint16_t code;
    // For example, 0xFFFF reads as -1 and 0x8000 as -32768 through ORVX_ReadAIH, while the scan
    // compares them as 0xFFFF and 0x8000.
    int32_t signedCode;  // as ORVX_ReadAIH gives it; ORVX_ReadAIScanH gives the code unsigned
  };
  const Case cases[] = {
      {kAnalogIn16, 0, 0x1234, 0x1234}, {kAnalogIn16, 15, 0xFFFF, -1},  {kMixed, 0, 0x0101, 0x0101},
      {kMixed, 7, 0x8000, -32768},      {kAnalogIn8, 3, 0x7FFF, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf({c.module, c.channel}));
    ASSERT_TRUE(ok(sim("set-ai " + slave(c.module) + " " + std::to_string(c.channel) + " " +
                       std::to_string(c.code))));
    int32_t code = 0;
    EXPECT_TRUE(eventually([&] {
      return ORVX_ReadAIH(device(c.module), c.channel, &code) == 0 && code == c.signedCode;
    })) << "reads "
        << code;
    // The scan fills codes for channels 0 up to the given count, so channel 15 needs 16 slots; the
    // -7 fill stands out from any 16-bit code.
    std::vector<int32_t> codes(c.channel + 1u, -7);
    EXPECT_TRUE(eventually([&] {
      const auto count = static_cast<uint16_t>(c.channel + 1);
      return ORVX_ReadAIScanH(device(c.module), count, codes.data()) == 0 &&
             codes[c.channel] == c.code;
    })) << "scan reads "
        << codes[c.channel];
  }
  int32_t code = 0;
  EXPECT_TRUE(eventually([&] {
    // 0xFFFF would mean a short cycle cut the read short.
    return ORVX_ReadAIH(device(kDigital8), 0, &code) == 0 && code != 0xFFFF;
  }));
  // A module with no analog inputs still answers with 0 and a fixed code of 0xEFFF.
  EXPECT_EQ(code, 0xEFFF) << "a module without analog inputs";

  // The three values set here come back as voltage0, voltage1 and current. The wait is on the
  // current, and the voltages are checked once it has arrived.
  ASSERT_TRUE(ok(sim("set-power " + slave(kPower) + " 24 12.5 2.5")));
  float voltage0 = 0, voltage1 = 0, current = 0;
  EXPECT_TRUE(eventually([&] {
    return ORVX_GetDevicePowerInfo(device(kPower), &voltage0, &voltage1, &current) == 0 &&
           std::fabs(current - 2.5f) < 0.01f;
  }));
  EXPECT_NEAR(voltage0, 24.0f, 0.01f);
  EXPECT_NEAR(voltage1, 12.5f, 0.01f);
}

TEST_F(DeviceEndToEnd, AnalogOutputsAndTheirRangesReachTheModules) {
  ASSERT_NO_FATAL_FAILURE(operate({kAnalogOut4, kMixed, kAnalogOut2}));
  struct Case {
    Module module;
    bool current;
    uint16_t channel, range, code;
  };
  const Case cases[] = {
      {kAnalogOut4, false, 0, 1, 0x0102}, {kAnalogOut4, false, 3, 2, 0xABCD},
      {kAnalogOut2, false, 0, 3, 0x7FFF}, {kAnalogOut2, true, 3, 5, 0x1234},
      {kMixed, false, 1, 4, 0x0456},      {kMixed, false, 3, 6, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf({c.module, c.channel}));
    // Both writers take device, channel, range and code, so one pointer serves both kinds of case.
    const auto write = c.current ? &ORVX_WriteAOCurrentH : &ORVX_WriteAOVoltageH;
    // For the QM-7105 channel 3 case this gives "ok code=0xABCD range=0x00000002".
    const std::string expected = "ok code=" + hex(c.code, 4) + " range=" + hex(c.range, 8);
    std::string reply;
    int16_t result = -1;
    EXPECT_TRUE(eventually([&] {
      result = write(device(c.module), c.channel, c.range, c.code);
      reply = sim("get-ao " + slave(c.module) + " " + std::to_string(c.channel));
      return result != 0 || reply == expected;
    }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(reply, expected);
  }
  // The QN-03's digital outputs sit in the byte after its last code, which is all ones now.
  EXPECT_EQ(sim("get-do " + slave(kMixed)), digitalOutputsReply(kMixed, 0));
}

// Out-of-range ports, devices and channels, and digital writes to a module without outputs, give
// 55. An analog write of a kind the module does not have gives 14.
TEST_F(DeviceEndToEnd, IoArgumentsOutsideTheDeviceAreRefused) {
  ASSERT_NO_FATAL_FAILURE(operate({kDigital16, kDigital8, kAnalogIn16, kAnalogOut4}));
  uint8_t value = 0;
  EXPECT_EQ(ORVX_ReadDI(device(kDigital16), 2, &value), 55) << "a 16-bit word has two ports";
  EXPECT_EQ(ORVX_ReadDI(device(kDigital8), 1, &value), 55);
  // Only four devices are on this segment, numbered 0 to 3.
  EXPECT_EQ(ORVX_ReadDI(4, 0, &value), 55) << "no such device";
  EXPECT_EQ(ORVX_WriteDO(device(kAnalogIn16), 0, 1), 55) << "no outputs at all";
  EXPECT_EQ(ORVX_WriteAOVoltageH(device(kDigital8), 0, 0, 1), 14);
  EXPECT_EQ(ORVX_WriteAOVoltageH(device(kAnalogOut4), 4, 7, 1), 55);
  // The QM-7105 has voltage outputs only, so a current write is refused with 14 even on a channel
  // that exists.
  EXPECT_EQ(ORVX_WriteAOCurrentH(device(kAnalogOut4), 0, 7, 1), 14);
  EXPECT_EQ(sim("get-ao " + slave(kAnalogOut4) + " 0"), "ok code=0x0000 range=0x00000000")
      << "the refused write set no range";
}

}  // namespace
}  // namespace orvx::testing
