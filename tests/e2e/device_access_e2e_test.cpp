// The device library through libOrvxlib.so, libpcap and veth on module models: SDO transfers
// with their abort codes, and process-data objects and whole-image copies.
#include "device_e2e.h"

namespace orvx::testing {
namespace {

using namespace std::chrono_literals;

// Each upload is compared with the value the module model holds, and abortCode must keep its -1.
// For 4-byte objects, ORVX_GetSdoData must return the same value as ORVX_GetSdoObject.
TEST_F(DeviceEndToEnd, SdoTransfersReadAndWriteTheModulesObjects) {
  ASSERT_NO_FATAL_FAILURE(initialise());
  struct Upload {
    Module module;
    uint16_t index;
    uint8_t subIndex;
    int16_t size;
    int32_t value;
  };
  const Upload uploads[] = {
      {kDigital16, 0x1018, 1, 4, static_cast<int32_t>(kMakerVendor)},
      {kPower, 0x1018, 2, 4, 0x40f10005},
      {kDrive, 0x1000, 0, 4, 0x00020192},
      {kAnalogOut4, 0x1C12, 1, 2, 0x1600},
      {kDigital16, 0x1018, 0, 1, 4},
  };
  for (const Upload& u : uploads) {
    SCOPED_TRACE(hex(u.index, 4) + ":" + std::to_string(u.subIndex));
    const auto number = static_cast<uint16_t>(device(u.module));
    int32_t value = -1, abortCode = -1;
    EXPECT_EQ(ORVX_GetSdoObject(number, u.index, u.subIndex, u.size, &value, &abortCode), 0);
    EXPECT_EQ(value, u.value);
    EXPECT_EQ(abortCode, -1) << "untouched on success";
    if (u.size == 4) {
      value = -1;
      EXPECT_EQ(ORVX_GetSdoData(number, u.index, u.subIndex, &value), 0);
      EXPECT_EQ(value, u.value);
    }
  }

  struct Download {
    Module module;
    uint16_t index;
    uint8_t subIndex;
    int16_t size;
    int32_t value;
    const char* stored;  // od-read reply
  };
  // The daemon's od-read shows the stored bytes little-endian, e.g. 0x00010002 as "02 00 01 00".
  // Each object is then read back over SDO at the same size.
  const Download downloads[] = {
      {kAnalogOut2, 0x8030, 9, 4, 0x00010002, "ok 02 00 01 00"},
      {kDrive, 0x6040, 0, 2, 0x000F, "ok 0f 00"},
      {kCounter, 0x8010, 9, 1, 2, "ok 02"},
  };
  for (const Download& w : downloads) {
    SCOPED_TRACE(hex(w.index, 4) + ":" + std::to_string(w.subIndex));
    const auto number = static_cast<uint16_t>(device(w.module));
    int32_t abortCode = -1;
    EXPECT_EQ(ORVX_SetSdoObject(number, w.index, w.subIndex, w.size, w.value, &abortCode), 0);
    EXPECT_EQ(sim("od-read " + slave(w.module) + " " + hex(w.index, 4) + " " +
                  std::to_string(w.subIndex)),
              w.stored);
    int32_t value = -1;
    EXPECT_EQ(ORVX_GetSdoObject(number, w.index, w.subIndex, w.size, &value, &abortCode), 0);
    EXPECT_EQ(value, w.value);
  }
  const auto analogOut = static_cast<uint16_t>(device(kAnalogOut4));
  // ORVX_SetSdoData always writes 4 bytes, so 3 is stored as "03 00 00 00".
  EXPECT_EQ(ORVX_SetSdoData(analogOut, 0x8010, 9, 0x00000003), 0);
  EXPECT_EQ(sim("od-read " + slave(kAnalogOut4) + " 0x8010 9"), "ok 03 00 00 00");
}

TEST_F(DeviceEndToEnd, SdoAbortsGive63WithTheCodeAndASilentMailboxGives62) {
  // A failed transfer returns 63 and fills abortCode. The digital8 module is initialised as well,
  // so it can show that a silent mailbox on one module leaves another answering.
  ASSERT_NO_FATAL_FAILURE(initialise({kDigital8, kDigital16}));
  const auto digital16 = static_cast<uint16_t>(device(kDigital16));
  struct Case {
    const char* name;
    bool upload;
    uint16_t index;
    uint8_t subIndex;
    int32_t abortCode;
  };
  const Case cases[] = {
      {"missing object read", true, 0x2345, 0, 0x06020000},
      {"missing subindex read", true, 0x1018, 9, 0x06090011},
      {"missing object write", false, 0x2345, 0, 0x06020000},
      {"read-only object write", false, 0x1018, 1, 0x06010002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t value = 0, abortCode = 0;
    const int16_t result =
        c.upload ? ORVX_GetSdoObject(digital16, c.index, c.subIndex, 4, &value, &abortCode)
                 : ORVX_SetSdoObject(digital16, c.index, c.subIndex, 4, 7, &abortCode);
    EXPECT_EQ(result, 63);
    EXPECT_EQ(abortCode, c.abortCode) << hex(static_cast<uint32_t>(abortCode), 8);
  }
  int32_t value = 0, abortCode = 0;
  EXPECT_EQ(ORVX_GetSdoData(digital16, 0x2345, 0, &value), 63);
  EXPECT_EQ(ORVX_SetSdoData(digital16, 0x2345, 0, 1), 63);
  // sdo-abort makes the module answer with the given abort code, which comes back unchanged.
  ASSERT_TRUE(ok(sim("sdo-abort " + slave(kDigital16) + " 0x08000022")));
  EXPECT_EQ(ORVX_GetSdoObject(digital16, 0x1018, 1, 4, &value, &abortCode), 63);
  EXPECT_EQ(abortCode, 0x08000022);

  // With the mailbox silent, SDO and version reads return 62 and give no abort code. After it is
  // switched back on, the read is retried with eventually until it succeeds.
  ASSERT_TRUE(ok(sim("mbx-silent " + slave(kDigital16) + " on")));
  EXPECT_EQ(ORVX_GetSdoData(digital16, 0x1018, 1, &value), 62);
  EXPECT_EQ(ORVX_SetSdoObject(digital16, 0x1018, 1, 4, 7, &abortCode), 62);
  char hardware[ORVX_VERSION_TEXT_SIZE], software[ORVX_VERSION_TEXT_SIZE];
  EXPECT_EQ(ORVX_GetDeviceVersion(digital16, hardware, software), 62);
  EXPECT_EQ(ORVX_GetDeviceVersion(device(kDigital8), hardware, software), 0)
      << "only one is silent";
  ASSERT_TRUE(ok(sim("mbx-silent " + slave(kDigital16) + " off")));
  value = 0;
  EXPECT_TRUE(eventually([&] {
    return ORVX_GetSdoData(digital16, 0x1018, 2, &value) == 0 && value == 0x1bc8;
  })) << "the mailbox answers again";
}

// The drive's objects sit at odd offsets (a one-byte object before a 32-bit one); its second
// axis follows the first after 29 output and 19 input bytes.
TEST_F(DeviceEndToEnd, PdoObjectsOfEachWidthTravelBothWays) {
  // Output writes are retried with eventually until od-read shows the bytes at the module. Offsets
  // are byte offsets: 32 = 29 + 3 is the second axis's copy of the 32-bit object at 3.
  ASSERT_NO_FATAL_FAILURE(operate({kPower, kDrive}));
  const uint32_t drive = device(kDrive);
  struct Case {
    uint8_t offset, bits;
    uint16_t index;
    uint32_t value;
    const char* bytes;  // as the daemon's od-read shows them (outputs) or od-write takes them
  };
  const Case outputs[] = {
      {0, 16, 0x6040, 0x1234, "34 12"},
      {2, 8, 0x6060, 0x06, "06"},
      {3, 32, 0x607A, 0x12345678, "78 56 34 12"},
      {32, 32, 0x687A, 0xCAFEF00D, "0d f0 fe ca"},
  };
  for (const Case& c : outputs) {
    SCOPED_TRACE(hex(c.index, 4));
    const std::string expected = std::string("ok ") + c.bytes;
    std::string reply;
    EXPECT_TRUE(eventually([&] {
      ORVX_SetRxPDOObject(drive, c.offset, c.bits, c.value);
      reply = sim("od-read " + slave(kDrive) + " " + hex(c.index, 4) + " 0");
      return reply == expected;
    })) << reply;
    uint32_t value = 0;
    EXPECT_TRUE(eventually([&] {
      return ORVX_GetRxPDOObject(drive, c.offset, c.bits, &value) == 0 && value == c.value;
    })) << "reads back "
        << hex(value, 8);
  }
  // od-write takes the bytes without spaces. Offset 24 = 19 + 5 is the second axis's copy of the
  // input at 5.
  const Case inputs[] = {
      {0, 16, 0x6041, 0x1237, "3712"},
      {4, 8, 0x6061, 0xFD, "fd"},  // -3, read zero-extended
      {5, 32, 0x6064, 0xDEADBEEF, "efbeadde"},
      {24, 32, 0x6864, 0x01020304, "04030201"},
  };
  for (const Case& c : inputs) {
    SCOPED_TRACE(hex(c.index, 4));
    ASSERT_TRUE(ok(sim("od-write " + slave(kDrive) + " " + hex(c.index, 4) + " 0 " + c.bytes)));
    uint32_t value = 0;
    EXPECT_TRUE(eventually([&] {
      return ORVX_GetTxPDOObject(drive, c.offset, c.bits, &value) == 0 && value == c.value;
    })) << hex(value, 8);
  }
  // The drive has 38 input bytes, so an 8-bit read at offset 37 fits, but 16 bits there returns
  // 55. So do an output write at offset 55 and any output read on the power module, which has no
  // outputs. Device number 2 returns 2.
  uint32_t value = 0;
  EXPECT_EQ(ORVX_GetTxPDOObject(drive, 37, 8, &value), 0) << "the last input byte";
  EXPECT_EQ(ORVX_GetTxPDOObject(drive, 37, 16, &value), 55);
  EXPECT_EQ(ORVX_SetRxPDOObject(drive, 55, 32, 0), 55);
  EXPECT_EQ(ORVX_GetRxPDOObject(device(kPower), 0, 8, &value), 55) << "no outputs at all";
  EXPECT_EQ(ORVX_GetTxPDOObject(2, 0, 8, &value), 2);
}

// The offsets in the device records are where the devices' data lie in the whole image.
TEST_F(DeviceEndToEnd, RecordOffsetsLocateTheDevicesInTheWholeImage) {
  // The analog output module's 14 bytes come first in the output image, placing the drive at 14.
  // The last module's inputs start at 102 = 64 + 38.
  ASSERT_NO_FATAL_FAILURE(operate({kAnalogIn16, kAnalogOut4, kDrive, kAnalogIn8}));
  DeviceRecord first{}, drive{}, last{};
  ASSERT_EQ(ORVX_GetDeviceInfo(device(kAnalogIn16), &first), 0);
  ASSERT_EQ(ORVX_GetDeviceInfo(device(kDrive), &drive), 0);
  ASSERT_EQ(ORVX_GetDeviceInfo(device(kAnalogIn8), &last), 0);
  EXPECT_EQ(drive.outputOffset, 14) << "after the analog output module's 14 bytes";
  EXPECT_EQ(last.inputOffset, 64 + 38) << "after the analog inputs and the drive's";

  ASSERT_TRUE(ok(sim("set-ai " + slave(kAnalogIn16) + " 0 0x4321")));
  ASSERT_TRUE(ok(sim("set-ai " + slave(kAnalogIn8) + " 7 0x8765")));
  // The buffer ends at the last module's inputs. Each analog input takes 4 bytes with its value 2
  // bytes in, so channel 7 sits at 28 + 2. Values are little-endian: 0x4321 is stored as 0x21,
  // 0x43.
  std::vector<uint8_t> inputs(last.inputOffset + last.inputBits / 8);
  const size_t firstCode = first.inputOffset + 2;
  const size_t lastCode = last.inputOffset + 4 * 7 + 2;
  EXPECT_TRUE(eventually([&] {
    ORVX_GetTxPDOData(inputs.data(), static_cast<uint32_t>(inputs.size()));
    return inputs[firstCode] == 0x21 && inputs[firstCode + 1] == 0x43 && inputs[lastCode] == 0x65 &&
           inputs[lastCode + 1] == 0x87;
  }));

  // The write is retried until the module shows it. The whole output image is then copied, and the
  // 4 bytes at the drive's offset + 3 must hold the same value.
  EXPECT_TRUE(eventually([&] {
    return ORVX_SetRxPDOObject(device(kDrive), 3, 32, 0x0BADCAFE) == 0 &&
           sim("od-read " + slave(kDrive) + " 0x607A 0") == "ok fe ca ad 0b";
  }));
  std::vector<uint8_t> outputs(drive.outputOffset + drive.outputBits / 8);
  ORVX_GetRxPDOData(outputs.data(), static_cast<uint32_t>(outputs.size()));
  uint32_t stored = 0;
  std::memcpy(&stored, outputs.data() + drive.outputOffset + 3, 4);
  EXPECT_EQ(stored, 0x0BADCAFEu);
}

// After each fault the module must be in OP again and hold the outputs the master still sends:
// a power-cycled module has forgotten its address and its whole configuration. A module after
// it must keep working meanwhile.

}  // namespace
}  // namespace orvx::testing
