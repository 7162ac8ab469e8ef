// Classification of the scanned slaves and the per-device tables initialisation fills.
#include <gtest/gtest.h>

#include <vector>

#include "api/pdo_assign.h"
#include "api/product_codes.h"
#include "api_fixture.h"
#include "sdo_recorder.h"

namespace orvx::testing {
namespace {

using namespace product;

constexpr uint32_t kDriveVendor = 0x000000AB;

DriveList drivesOf(std::vector<DriveEntry> entries) {
  DriveList list;
  for (const DriveEntry& entry : entries) list.entries[list.count++] = entry;
  return list;
}

// The last field carries the torque choice: when set, the drive's kind becomes DriveKind::Torque;
// when clear, the assignment hook writes the velocity layout.
DriveEntry drive(uint32_t productCode, uint8_t axes, bool torque = false) {
  return DriveEntry{kDriveVendor, productCode, axes, 0, 1, 1, static_cast<uint8_t>(torque)};
}

FakeDevice driveDevice(uint32_t productCode, uint16_t outputBits = 0, uint16_t inputBits = 0) {
  return {productCode, 0, outputBits, inputBits, kDriveVendor};
}

using DeviceInit = LibraryTest;

TEST_F(DeviceInit, ClassifiesByProductCode) {
  build({{kQm7203},
         {kQm7119},
         {kQm7201},
         driveDevice(0x1234),
         {kQm7206},
         {kQm7204},
         {kQm7101},
         {kQm7203, 0, 0, 0, 0x00000002}},
        drivesOf({drive(0x1234, 2, true)}));
  MasterContext& context = library.master.context;
  // Devices 0, 1, 4, 5 and 7 get the module hook, including a QM-7203 of another vendor. The drive
  // gets the drive hook, and the QM-7201 and QM-7101 get none. The plain hook stays empty on all
  // of them.
  const std::vector<PreOpToSafeOpHookEx> hooks = {
      moduleAssignHook, moduleAssignHook, nullptr, driveAssignHook,
      moduleAssignHook, moduleAssignHook, nullptr, moduleAssignHook};
  for (size_t device = 0; device < hooks.size(); ++device) {
    EXPECT_EQ(context.slaves[device + 1].preOpToSafeOpHookEx, hooks[device]) << device;
    EXPECT_EQ(context.slaves[device + 1].preOpToSafeOpHook, nullptr) << device;
  }
  // The kind goes by product code alone, whoever the vendor is.
  EXPECT_EQ(library.motion.moduleCount, 3);
  // Only devices 0, 4 and 7 take a module index, numbered in device order; the QM-7119 and QM-7204
  // carry the hook but are not among the three counted.
  EXPECT_EQ(library.motion.moduleIndex[0], 0);
  EXPECT_EQ(library.motion.moduleIndex[4], 1);
  EXPECT_EQ(library.motion.moduleIndex[7], 2);
  EXPECT_EQ(library.devices.productCode[5], kQm7204);
  EXPECT_EQ(library.drives.totalAxes, 2);
  EXPECT_EQ(library.drives.firstAxis[3], 0);
  EXPECT_EQ(library.drives.axisCount[3], 2);
  EXPECT_EQ(library.drives.kind[3], DriveKind::Torque);
  for (size_t device : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(library.drives.firstAxis[device], kNoAxis);
}

TEST_F(DeviceInit, DrivesBeyondSixteenAxesGetNone) {
  std::vector<FakeDevice> devices;
  for (uint32_t code : {1, 1, 1, 2, 1, 3}) devices.push_back(driveDevice(code));
  build(devices, drivesOf({drive(1, 4), drive(2, 3), drive(3, 1)}));
  // Axis counts are 4, 4, 4, 3, 4, 1. The first four drives start at 0, 4, 8 and 12 (the
  // three-axis one holds 12 to 14). The next four-axis drive would need 15 to 18, so it gets no
  // axis and no hook. The one-axis drive after it still takes axis 15, for 16 in all.
  const std::vector<uint16_t> first = {0, 4, 8, 12, kNoAxis, 15};
  for (size_t device = 0; device < first.size(); ++device) {
    EXPECT_EQ(library.drives.firstAxis[device], first[device]) << device;
  }
  EXPECT_EQ(library.drives.axisCount[4], 0);
  EXPECT_EQ(library.master.context.slaves[5].preOpToSafeOpHookEx, nullptr);
  EXPECT_EQ(library.drives.totalAxes, 16);
  EXPECT_EQ(library.drives.axisDevice[15], 5);
}

TEST_F(DeviceInit, RecordsCarryOffsetsAndModelCounts) {
  build({{kQm7108, 0, 4, 416, kMakerVendorId, 7},
         {kQm7108, 0, 16, 8, 0x00000099},
         {0x00f10003, 0, 8, 16}});
  const auto& devices = library.devices.records;
  EXPECT_EQ(devices[0].stationAlias, 7);
  EXPECT_EQ(devices[0].diCount, 13);
  EXPECT_EQ(devices[0].doCount, 4);
  EXPECT_EQ(devices[1].diCount, 0) << "another vendor's product matches no model row";
  EXPECT_EQ(devices[2].aiCount, 8);
  EXPECT_EQ(devices[2].aoVoltageCount, 4);
  // A 4-bit device takes no whole byte.
  EXPECT_EQ(devices[1].outputOffset, 0);
  EXPECT_EQ(devices[2].outputOffset, 2);
  // Output offsets count from image byte 0, and input offsets from the start of the inputs. Device
  // 0's 52 input bytes (416 bits) put device 1 at 52, and device 1's single byte puts device 2 at
  // 53.
  EXPECT_EQ(devices[1].inputOffset, 52);
  EXPECT_EQ(devices[2].inputOffset, 53);
}

TEST_F(DeviceInit, AxisBlocksFollowEachOtherInsideTheDrive) {
  // Two torque axes (29-byte outputs, 19-byte inputs), then a drive whose data holds one axis.
  build({driveDevice(0x10, 58 * 8, 38 * 8), driveDevice(0x10, 29 * 8, 19 * 8)},
        drivesOf({drive(0x10, 2, true)}));
  uint8_t* outputs = outputsOf(library, 0);
  uint8_t* inputs = inputsOf(library, 0);
  // Each of the first drive's two axes takes 29 output and 19 input bytes, so axis 1 starts 29 and
  // 19 bytes in, and its extra output block sits 19 bytes into its own output block.
  EXPECT_EQ(library.drives.rxBlock[1], outputs + 29);
  EXPECT_EQ(library.drives.rxExtra[1], outputs + 29 + 19);
  EXPECT_EQ(library.drives.txBlock[1], inputs + 19);
  EXPECT_EQ(library.drives.rxBlock[2], outputsOf(library, 1));
  // The second drive is listed with two axes like the first, so axes 2 and 3 belong to it. Its
  // data holds only one block, so axis 3 keeps its device but gets no block pointers.
  EXPECT_EQ(library.drives.rxBlock[3], nullptr) << "a block past the drive's data";
  EXPECT_EQ(library.drives.txBlock[3], nullptr);
  EXPECT_EQ(library.drives.axisDevice[3], 1);
}

TEST_F(DeviceInit, ServesTheFirstHundredSlavesOnly) {
  std::vector<FakeDevice> devices(120, FakeDevice{kQm7203});
  build(devices);
  // Of 120 scanned slaves only 100 are served: slaves 1 to 100 get hooks, device numbers stop at
  // 99, and 100 is out of range (2).
  EXPECT_EQ(libraryDeviceCount(library), 100);
  EXPECT_EQ(library.motion.moduleCount, 100);
  EXPECT_NE(library.master.context.slaves[100].preOpToSafeOpHookEx, nullptr);
  EXPECT_EQ(library.master.context.slaves[101].preOpToSafeOpHookEx, nullptr);
  DeviceRecord record;
  EXPECT_EQ(getDeviceInfo(library, 99, &record), 0);
  EXPECT_EQ(getDeviceInfo(library, 100, &record), 2);
}

TEST_F(DeviceInit, InstalledDriveHookUsesTheDrivesTable) {
  build({{kQm7101}, driveDevice(0x20)}, drivesOf({drive(0x20, 3)}));
  SdoRecorder sdo(library);
  // The hook finds the library through the context it is handed.
  MasterContext& context = library.master.context;
  // Slave numbers run one above device numbers, so slave 2 is the three-axis drive, device 1.
  context.slaves[2].preOpToSafeOpHookEx(context, 2);
  const std::vector<SdoCall> writes = sdo.downloads();
  ASSERT_GT(writes.size(), 7u);
  // Velocity kind: two RxPDOs per axis, so six entries in the assignment.
  EXPECT_EQ(writes[7].index, 0x1C12);
  EXPECT_EQ(writes[7].data, (std::vector<uint8_t>{6}));
  EXPECT_EQ(writes.back().index, 0x7040);
}

}  // namespace
}  // namespace orvx::testing
