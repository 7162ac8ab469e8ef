// Device queries answered from the tables initialisation filled, or by short CoE uploads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Orvxlib.h"
#include "api_fixture.h"
#include "master/master_context.h"
#include "sdo_recorder.h"

namespace orvx::testing {
namespace {

using DeviceQuery = LibraryTest;

TEST_F(DeviceQuery, NamesArePaddedToTwentyAndUnknownDevicesSayNone) {
  build({{}, {}, {}, {}});
  std::strcpy(library.master.context.slaves[1].name, "abc");
  std::memset(library.master.context.slaves[2].name, 'N', kMaxNameLength);
  char name[48];
  std::memset(name, 'x', sizeof name);
  // Device 5 lies past the four built, so the call returns 2 and writes only "None Device" with
  // its terminator, leaving byte 12 as it was.
  EXPECT_EQ(getDeviceName(library, 5, name), 2);
  EXPECT_STREQ(name, "None Device");
  EXPECT_EQ(name[12], 'x');
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(getDeviceName(library, 0, name), 0);
  // A short name comes back as a 20-byte field: 'abc', its terminator and blanks, then one
  // terminator at byte 20 and nothing written after it.
  std::string expected("abc\0                ", 20);
  EXPECT_EQ(std::string(name, 20), expected);
  EXPECT_EQ(name[20], '\0');
  EXPECT_EQ(name[21], 'x');
  EXPECT_EQ(getDeviceName(library, 1, name), 0);
  // A name that fills the slave's whole name field comes back whole, all 40 characters, not cut to
  // 20.
  EXPECT_EQ(std::string(name), std::string(40, 'N'));
}

TEST_F(DeviceQuery, IdLookupTakesTheLowestDevice) {
  build({{.alias = 3}, {.alias = 7}, {.alias = 7}});
  uint32_t device = 99;
  // Two devices share alias 7, and the lookup gives the lower one, device 1. An unknown id returns
  // 4 and leaves the output untouched.
  EXPECT_EQ(getDeviceNoById(library, &device, 7), 0);
  EXPECT_EQ(device, 1u);
  device = 99;
  EXPECT_EQ(getDeviceNoById(library, &device, 9), 4);
  EXPECT_EQ(device, 99u);
  DeviceRecord record{};
  EXPECT_EQ(getDeviceInfo(library, 2, &record), 0);
  EXPECT_EQ(record.stationAlias, 7);
  EXPECT_EQ(getDeviceInfo(library, 3, &record), 2);
}

TEST_F(DeviceQuery, MasterStateCountsSlavesThatAnswer) {
  int32_t responding = -1, count = -1, state = -1, workingCounter = -1;
  // Before any segment is built, the call fails with 51.
  EXPECT_EQ(getMasterState(library, &responding, &count, &state, &workingCounter), 51);
  build({{}, {}, {}});
  setSlaveLost(library.master.context.slaves[2], true);
  library.cycle.lastWkc = 5;
  EXPECT_EQ(getMasterState(library, &responding, &count, &state, &workingCounter), 0);
  EXPECT_EQ(responding, 1);
  EXPECT_EQ(count, 2);
  // 8 is the OP state that build put on the segment; the working counter is the last cycle's, 5.
  EXPECT_EQ(state, 8);
  EXPECT_EQ(workingCounter, 5);
  for (int slave = 1; slave <= 3; ++slave) setSlaveLost(library.master.context.slaves[slave], true);
  EXPECT_EQ(getMasterState(library, &responding, &count, &state, &workingCounter), 0);
  EXPECT_EQ(responding, 0);
}

TEST_F(DeviceQuery, VersionsAreUploadedOverBlanks) {
  build({{}, {}});
  SdoRecorder sdo(library);
  sdo.objects[{0x1009, 0}] = {'H', 'W', '1'};
  sdo.objects[{0x100A, 0}] = std::vector<uint8_t>(20, 'S');  // fills the field
  char hardware[24], software[24];
  // Device 1 is slave 2. Each string is uploaded with a 700 ms timeout and blank-padded to 20
  // characters, so 20 bytes fill the field with no blank.
  EXPECT_EQ(getDeviceVersion(library, 1, hardware, software), 0);
  EXPECT_STREQ(hardware, "HW1                 ");
  EXPECT_STREQ(software, std::string(20, 'S').c_str());
  ASSERT_EQ(sdo.calls.size(), 2u);
  EXPECT_EQ(sdo.calls[0].slave, 2);
  EXPECT_EQ(sdo.calls[0].timeout, 700000u);
}

TEST_F(DeviceQuery, VersionFailuresStopAtTheFirstUpload) {
  build({{}});
  SdoRecorder sdo(library);
  char hardware[24], software[24];
  sdo.abortEach = true;
  // An aborted first upload returns 63 without trying the second, with the fields already blanked.
  // A zero working counter returns 62. Device 1, beyond the one built, returns 2 with no upload at
  // all.
  EXPECT_EQ(getDeviceVersion(library, 0, hardware, software), 63);
  EXPECT_EQ(sdo.calls.size(), 1u);
  EXPECT_STREQ(software, "                    ");
  sdo.abortEach = false;
  sdo.workingCounter = 0;
  EXPECT_EQ(getDeviceVersion(library, 0, hardware, software), 62);
  EXPECT_EQ(getDeviceVersion(library, 1, hardware, software), 2);
  EXPECT_STREQ(hardware, "                    ");
  EXPECT_EQ(sdo.calls.size(), 2u);
}

}  // namespace
}  // namespace orvx::testing
