// The library against a virtual segment whose slaves have their own EEPROM and process data:
// what a real scan fills in, process data travelling both ways and EEPROM reads, end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/library_api.h"
#include "api_fixture.h"
#include "support/eventually.h"
#include "support/sim_link.h"
#include "support/virtual_clock.h"

namespace orvx::testing {
namespace {

// The vendor ID the virtual slaves report. The records and the EEPROM bytes below are checked
// against it.
constexpr uint32_t kSimVendor = 0x00000A55;

// Three 8-in/8-out slaves without a mailbox; the second has its own product code.
constexpr const char* kSegment =
    "slave plain\n"
    "slave plain product=0x00000123 name=second\n"
    "slave plain\n";

// Formats an ESC address for the segment's text commands as "0x" plus four lower-case hex digits,
// for example 0x1000 as "0x1000". Seven characters plus the terminator fit in the eight-byte
// buffer.
std::string hex(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

// Every test starts with the library initialised on the three-slave segment as adapter 0, with
// time driven by the virtual clock.
class SegmentApi : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = SimBus::fromText(kSegment);
    bus_->useClock(clock_);
    setLinkProvider(bus_->provider());
    ASSERT_EQ(numberAdapters(library), 0);
    int32_t devices = 0;
    ASSERT_EQ(initLibrary(library, 0, &devices), 0);
    ASSERT_EQ(devices, 3);
  }
  // The library is closed while the link provider still exists; the provider is removed only after
  // that.
  void TearDown() override {
    closeLibrary(library);
    setLinkProvider({});
  }

  // ESC address of a device's output (sm 2) or input (sm 3) buffer, as the scan set it up.
  uint16_t bufferOf(uint32_t device, int sm) {
    // Device n is entry n + 1 of the slaves array, because entry 0 is not a device.
    return library.master.context.slaves[device + 1].sm[sm].startAddress;
  }

  // Declared before `library`, which is constructed with it; members are initialised in
  // declaration order.
  VirtualClock clock_;
  std::shared_ptr<SimBus> bus_;
  Library library{clock_};
};

// Each device has one output byte and one input byte, so its offsets equal its number: 0, 1, 2.
// The name is "plain device" unless the segment text gives one.
TEST_F(SegmentApi, RecordsComeFromTheDevicesOwnEeprom) {
  const uint32_t products[] = {0x100, 0x123, 0x100};
  const char* names[] = {"plain device", "second", "plain device"};
  for (uint32_t device = 0; device < 3; ++device) {
    DeviceRecord record{};
    ASSERT_EQ(getDeviceInfo(library, device, &record), 0);
    EXPECT_EQ(record.vendorId, kSimVendor);
    EXPECT_EQ(record.productCode, products[device]) << device;
    EXPECT_EQ(record.outputBits, 8) << device;
    EXPECT_EQ(record.inputBits, 8) << device;
    EXPECT_EQ(record.outputOffset, device) << device;
    EXPECT_EQ(record.inputOffset, device) << device;
    EXPECT_EQ(record.diCount, 0) << "not a maker's module";
    char name[ORVX_DEVICE_NAME_SIZE];
    ASSERT_EQ(getDeviceName(library, device, name), 0);
    EXPECT_STREQ(name, names[device]);
  }
  int32_t in = 0, out = 0;
  // Sizes come back in bytes: the 8 bits of device 2 report as 1 each way.
  ASSERT_EQ(getPdoSize(library, 2, &in, &out), 0);
  EXPECT_EQ(in, 1);
  EXPECT_EQ(out, 1);
  int32_t value = 0;
  // With no mailbox, the read returns 62, the status the SDO rule gives when the working counter
  // is not positive.
  EXPECT_EQ(getSdoData(library, 0, 0x1018, 2, &value), 62) << "a slave without a mailbox";
}

TEST_F(SegmentApi, ProcessDataTravelsBothWays) {
  // Waits until the cycle's working counter reaches the expected value, meaning every slave is
  // exchanging process data.
  ASSERT_EQ(startDeviceOpTask(library, 1, 3), 0);
  ASSERT_TRUE(eventually([&] {
    return library.cycle.lastWkc.load() == library.cycle.expectedWkc.load();
  })) << library.cycle.lastWkc.load()
      << " of " << library.cycle.expectedWkc.load();
  EXPECT_GT(library.cycle.expectedWkc.load(), 0);

  // setRxPdoData copies only one byte from the start, so 0x11 reaches device 0 while 0x22 and 0x33
  // are never written. The bus commands name slaves 1-based, so slave 2 is device 1.
  ASSERT_EQ(writeDo(library, 1, 0, 0xA5), 0);
  const uint8_t outputs[] = {0x11, 0x22, 0x33};
  ASSERT_EQ(setRxPdoData(library, outputs, 1), 0);  // device 0 only
  const std::string second = "read 2 " + hex(bufferOf(1, 2)) + " 1";
  const std::string first = "read 1 " + hex(bufferOf(0, 2)) + " 1";
  EXPECT_TRUE(eventually([&] { return bus_->command(second) == "ok a5"; }))
      << bus_->command(second);
  EXPECT_TRUE(eventually([&] { return bus_->command(first) == "ok 11"; })) << bus_->command(first);

  // A reply beginning with "ok" (rfind at position 0) means the write into the slave's input
  // buffer succeeded.
  ASSERT_EQ(bus_->command("write 1 " + hex(bufferOf(0, 3)) + " 3c").rfind("ok", 0), 0u);
  ASSERT_EQ(bus_->command("write 3 " + hex(bufferOf(2, 3)) + " c3").rfind("ok", 0), 0u);
  EXPECT_TRUE(eventually([this] {
    uint8_t value = 0;
    return readDi(library, 0, 0, &value) == 0 && value == 0x3C;
  }));
  EXPECT_TRUE(eventually([this] {
    uint32_t value = 0;
    return getTxPdoObject(library, 2, 0, 8, &value) == 0 && value == 0xC3;
  }));
  // Sentinel bytes of 0xEE show the copy stops after three bytes. Device 1's input stays 0 because
  // nothing wrote it.
  std::vector<uint8_t> inputs(4, 0xEE);
  ASSERT_EQ(getTxPdoData(library, inputs.data(), 3), 0);
  EXPECT_EQ(inputs, (std::vector<uint8_t>{0x3C, 0x00, 0xC3, 0xEE}));
}

// 24 bytes are read from device 1, the slave with product 0x123, into a 26-byte buffer prefilled
// with 0xEE. Byte 24 staying 0xEE shows nothing is written past the count.
TEST_F(SegmentApi, EepromReadsTheSlavesIdentityWords) {
  std::vector<uint8_t> eeprom(26, 0xEE);
  ASSERT_EQ(readEep(library, 1, 24, eeprom.data()), 0);
  // Words 8 to 11 of the SII: vendor ID and product code, little-endian.
  EXPECT_EQ(std::vector<uint8_t>(eeprom.begin() + 16, eeprom.begin() + 24),
            (std::vector<uint8_t>{0x55, 0x0A, 0x00, 0x00, 0x23, 0x01, 0x00, 0x00}));
  EXPECT_EQ(eeprom[24], 0xEE);
}

}  // namespace
}  // namespace orvx::testing
