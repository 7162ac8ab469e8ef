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

class DeviceQuery : public ::testing::Test {
 protected:
  void TearDown() override { resetLibrary(); }
};

TEST_F(DeviceQuery, NamesArePaddedToTwentyAndUnknownDevicesSayNone) {
  buildSegment({{}, {}, {}, {}});
  std::strcpy(masterContext().slaves[1].name, "abc");
  std::memset(masterContext().slaves[2].name, 'N', kMaxNameLength);
  char name[48];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(ORVX_GetDeviceName(5, name), 2);
  EXPECT_STREQ(name, "None Device");
  EXPECT_EQ(name[12], 'x');
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(ORVX_GetDeviceName(0, name), 0);
  std::string expected("abc\0                ", 20);
  EXPECT_EQ(std::string(name, 20), expected);
  EXPECT_EQ(name[20], '\0');
  EXPECT_EQ(name[21], 'x');
  EXPECT_EQ(ORVX_GetDeviceName(1, name), 0);
  EXPECT_EQ(std::string(name), std::string(40, 'N'));
}

TEST_F(DeviceQuery, IdLookupTakesTheLowestDevice) {
  buildSegment({{.alias = 3}, {.alias = 7}, {.alias = 7}});
  uint32_t device = 99;
  EXPECT_EQ(ORVX_GetDeviceNoByID(&device, 7), 0);
  EXPECT_EQ(device, 1u);
  device = 99;
  EXPECT_EQ(ORVX_GetDeviceNoByID(&device, 9), 4);
  EXPECT_EQ(device, 99u);
  DeviceRecord record{};
  EXPECT_EQ(ORVX_GetDeviceInfo(2, &record), 0);
  EXPECT_EQ(record.stationAlias, 7);
  EXPECT_EQ(ORVX_GetDeviceInfo(3, &record), 2);
}

TEST_F(DeviceQuery, MasterStateCountsSlavesThatAnswer) {
  int32_t responding = -1, count = -1, state = -1, workingCounter = -1;
  EXPECT_EQ(ORVX_GetMasterState(&responding, &count, &state, &workingCounter), 51);
  buildSegment({{}, {}, {}});
  setSlaveLost(masterContext().slaves[2], true);
  libraryState().lastWkc = 5;
  EXPECT_EQ(ORVX_GetMasterState(&responding, &count, &state, &workingCounter), 0);
  EXPECT_EQ(responding, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(state, 8);
  EXPECT_EQ(workingCounter, 5);
  for (int slave = 1; slave <= 3; ++slave) setSlaveLost(masterContext().slaves[slave], true);
  EXPECT_EQ(ORVX_GetMasterState(&responding, &count, &state, &workingCounter), 0);
  EXPECT_EQ(responding, 0);
}

TEST_F(DeviceQuery, VersionsAreUploadedOverBlanks) {
  buildSegment({{}, {}});
  SdoRecorder sdo;
  sdo.objects[{0x1009, 0}] = {'H', 'W', '1'};
  sdo.objects[{0x100A, 0}] = std::vector<uint8_t>(20, 'S');  // fills the field
  char hardware[24], software[24];
  EXPECT_EQ(ORVX_GetDeviceVersion(1, hardware, software), 0);
  EXPECT_STREQ(hardware, "HW1                 ");
  EXPECT_STREQ(software, std::string(20, 'S').c_str());
  ASSERT_EQ(sdo.calls.size(), 2u);
  EXPECT_EQ(sdo.calls[0].slave, 2);
  EXPECT_EQ(sdo.calls[0].timeout, 700000u);
}

TEST_F(DeviceQuery, VersionFailuresStopAtTheFirstUpload) {
  buildSegment({{}});
  SdoRecorder sdo;
  char hardware[24], software[24];
  sdo.abortEach = true;
  EXPECT_EQ(ORVX_GetDeviceVersion(0, hardware, software), 63);
  EXPECT_EQ(sdo.calls.size(), 1u);
  EXPECT_STREQ(software, "                    ");
  sdo.abortEach = false;
  sdo.workingCounter = 0;
  EXPECT_EQ(ORVX_GetDeviceVersion(0, hardware, software), 62);
  EXPECT_EQ(ORVX_GetDeviceVersion(1, hardware, software), 2);
  EXPECT_STREQ(hardware, "                    ");
  EXPECT_EQ(sdo.calls.size(), 2u);
}

}  // namespace
}  // namespace orvx::testing
