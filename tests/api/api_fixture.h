// Hand-built segments for the device library's tests: the library's master and state are filled
// as a scan and mapping would leave them, without any port, so that image, I/O and table logic
// can be checked byte by byte.
#pragma once

#include <cstdint>
#include <vector>

#include "api/device_init.h"
#include "api/library_state.h"
#include "api/master_instance.h"
#include "api/model_table.h"
#include "master/ethercat_protocol.h"
#include "master/scan.h"

namespace orvx::testing {

struct FakeDevice {
  uint32_t productCode = 0;
  uint32_t revision = 0;
  uint16_t outputBits = 0;
  uint16_t inputBits = 0;
  uint32_t vendorId = kMakerVendorId;
  uint16_t alias = 0;
};

// Back to "nothing scanned": empty slave table, zero image, cleared tables and flags.
inline void resetLibrary() {
  MasterInstance& master = masterInstance();
  initContext(master.context);
  master.image.fill(0);
  LibraryState& state = libraryState();
  resetDeviceTables(state);
  recreateAdapterRecords(state);
  state.chosenAdapter = 0;
  state.driveList = DriveList{};
  state.lastWkc = 0;
  state.expectedWkc = 0;
  state.lowWkcCount = 0;
  state.lowWkcTolerance = 10;
  state.busFault = false;
  state.faultEdge = false;
  state.inOperation = false;
  state.loadDefaultActive = 0;
}

// Scans nothing but leaves the slave records as the scan would for these identities.
inline void scanDevices(const std::vector<FakeDevice>& devices) {
  resetLibrary();
  MasterContext& context = masterContext();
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

// Maps the devices as configMapGroup would for byte-sized data: all outputs in device order from
// image byte 0, then all inputs; devices classified (with `drives` as the drive list), records
// and tables filled, the segment in OP with a full cycle.
inline void buildSegment(const std::vector<FakeDevice>& devices, const DriveList& drives = {}) {
  scanDevices(devices);
  libraryState().driveList = drives;
  MasterInstance& master = masterInstance();
  MasterContext& context = master.context;
  uint32_t outputs = 0;
  for (size_t n = 0; n < devices.size(); ++n) {
    SlaveRecord& slave = context.slaves[n + 1];
    slave.outputBits = devices[n].outputBits;
    slave.outputBytes = slave.outputBits > 7 ? (slave.outputBits + 7u) / 8 : 0;
    slave.outputs = slave.outputBits > 0 ? master.image.data() + outputs : nullptr;
    outputs += slave.outputBytes;
  }
  uint32_t inputs = outputs;
  for (size_t n = 0; n < devices.size(); ++n) {
    SlaveRecord& slave = context.slaves[n + 1];
    slave.inputBits = devices[n].inputBits;
    slave.inputBytes = slave.inputBits > 7 ? (slave.inputBits + 7u) / 8 : 0;
    slave.inputs = slave.inputBits > 0 ? master.image.data() + inputs : nullptr;
    inputs += slave.inputBytes;
  }
  LibraryState& state = libraryState();
  classifyDevices(context, state);
  fillDeviceRecords(master, state);
  state.adapters[0].open = 1;
  state.adapters[0].deviceCount = libraryDeviceCount(context);
  context.slaves[0].state = ecat::al::kOp;
  state.lastWkc = 3;
  state.expectedWkc = 3;
}

inline uint8_t* outputsOf(uint32_t device) {
  return masterContext().slaves[device + 1].outputs;
}

inline uint8_t* inputsOf(uint32_t device) {
  return masterContext().slaves[device + 1].inputs;
}

}  // namespace orvx::testing
