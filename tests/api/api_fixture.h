// Hand-built segments for the device library's tests: a fresh library whose master and state are
// filled as a scan and mapping would leave them, without any port, so that image, I/O and table
// logic can be checked byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/device_init.h"
#include "api/library.h"
#include "api/library_api.h"
#include "api/model_table.h"
#include "master/ethercat_protocol.h"
#include "support/virtual_clock.h"

namespace orvx::testing {

struct FakeDevice {
  uint32_t productCode = 0;
  uint32_t revision = 0;
  uint16_t outputBits = 0;
  uint16_t inputBits = 0;
  uint32_t vendorId = kMakerVendorId;
  uint16_t alias = 0;
};

// Scans nothing but leaves the slave records as the scan would for these identities.
inline void scanDevices(Library& library, const std::vector<FakeDevice>& devices) {
  MasterContext& context = library.master.context;
  context.slaveCount = static_cast<int>(devices.size());
  for (size_t n = 0; n < devices.size(); ++n) {
    SlaveRecord& slave = context.slaves[n + 1];
    slave.vendorId = devices[n].vendorId;
    slave.productCode = devices[n].productCode;
    slave.revision = devices[n].revision;
    slave.aliasAddress = devices[n].alias;
    slave.configuredAddress = static_cast<uint16_t>(0x1001 + n);
  }
}

// Lays out the devices' data as configMapGroup would for byte-sized data: all outputs in device
// order from image byte 0, then all inputs.
inline void mapDevices(Library& library, const std::vector<FakeDevice>& devices) {
  MasterInstance& master = library.master;
  uint32_t outputs = 0;
  for (size_t n = 0; n < devices.size(); ++n) {
    SlaveRecord& slave = master.context.slaves[n + 1];
    slave.outputBits = devices[n].outputBits;
    slave.outputBytes = slave.outputBits > 7 ? (slave.outputBits + 7u) / 8 : 0;
    slave.outputs = slave.outputBits > 0 ? master.image.data() + outputs : nullptr;
    outputs += slave.outputBytes;
  }
  uint32_t inputs = outputs;
  for (size_t n = 0; n < devices.size(); ++n) {
    SlaveRecord& slave = master.context.slaves[n + 1];
    slave.inputBits = devices[n].inputBits;
    slave.inputBytes = slave.inputBits > 7 ? (slave.inputBits + 7u) / 8 : 0;
    slave.inputs = slave.inputBits > 0 ? master.image.data() + inputs : nullptr;
    inputs += slave.inputBytes;
  }
}

// The devices scanned and mapped, classified (with `drives` as the drive list), records and
// tables filled, the segment in OP with a full cycle.
inline void buildSegment(Library& library, const std::vector<FakeDevice>& devices,
                         const DriveList& drives = {}) {
  scanDevices(library, devices);
  library.devices.driveList = drives;
  mapDevices(library, devices);
  classifyDevices(library);
  fillDeviceRecords(library);
  library.adapters.records[0].open = 1;
  library.adapters.records[0].deviceCount = libraryDeviceCount(library);
  library.master.context.slaves[0].state = ecat::al::kOp;
  library.cycle.lastWkc = 3;
  library.cycle.expectedWkc = 3;
}

// Numbers the adapters as a program does before ORVX_Init; returns ORVX_GetAdapterInfo's status.
inline int16_t numberAdapters(Library& library) {
  int16_t count = 0;
  char description[ORVX_ADAPTER_DESCRIPTION_SIZE];
  return getAdapterInfo(library, &count, 0, description);
}

inline uint8_t* outputsOf(Library& library, uint32_t device) {
  return library.master.context.slaves[device + 1].outputs;
}

inline uint8_t* inputsOf(Library& library, uint32_t device) {
  return library.master.context.slaves[device + 1].inputs;
}

// A test with a library of its own, on a virtual clock. Tests that go through a table of cases
// give each case a library of its own.
class LibraryTest : public ::testing::Test {
 protected:
  void build(const std::vector<FakeDevice>& devices, const DriveList& drives = {}) {
    buildSegment(library, devices, drives);
  }

  VirtualClock clock;
  Library library{clock};
};

}  // namespace orvx::testing
