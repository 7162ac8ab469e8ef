#include "api/device_init.h"

#include <cstdio>
#include <span>

#include "api/device_record.h"
#include "api/model_table.h"
#include "api/motion_module_state.h"
#include "api/pdo_assign.h"
#include "api/process_image.h"
#include "api/product_codes.h"
#include "api/return_codes.h"
#include "master/dc.h"
#include "master/scan.h"
#include "master/state.h"
#include "platform/clock.h"

namespace orvx {
namespace {

constexpr int kSafeOpPolls = 41;
constexpr uint32_t kStatePollPause = 100000;
constexpr size_t kAxisExtraOffset = 19;

// A listed drive takes the next axis numbers, if all of its axes still fit.
void classifyDrive(const SlaveRecord& slave, LibraryState& state, size_t device) {
  const DriveEntry* entry = findDrive(state.driveList, slave.vendorId, slave.productCode);
  if (entry == nullptr || state.totalAxes + entry->axisCount > kMaxAxes) return;
  state.driveAxisCount[device] = entry->axisCount;
  state.driveKind[device] = driveKindOf(*entry);
  state.firstAxis[device] = state.totalAxes;
  state.totalAxes = static_cast<uint16_t>(state.totalAxes + entry->axisCount);
}

void pointAxes(MasterInstance& master, LibraryState& state, size_t device) {
  const uint16_t first = state.firstAxis[device];
  const DriveKind kind = state.driveKind[device];
  const uint16_t outputSize = axisOutputBlockSize(kind);
  const uint16_t inputSize = axisInputBlockSize(kind);
  const ImageSpan outputs = deviceOutputs(master, static_cast<uint32_t>(device));
  const ImageSpan inputs = deviceInputs(master, static_cast<uint32_t>(device));
  const bool extra = outputSize > kAxisExtraOffset;
  for (size_t axis = 0; axis < state.driveAxisCount[device]; ++axis) {
    const size_t global = first + axis;
    state.axisDevice[global] = static_cast<uint8_t>(device);
    if (outputs.holds(axis * outputSize, outputSize)) {
      state.axisRxBlock[global] = outputs.data + axis * outputSize;
      if (extra) state.axisRxExtra[global] = state.axisRxBlock[global] + kAxisExtraOffset;
    }
    if (inputs.holds(axis * inputSize, inputSize)) {
      state.axisTxBlock[global] = inputs.data + axis * inputSize;
    }
  }
}

// Errors the scan and the mapping left behind are shown once, to standard output.
void printPendingErrors(MasterContext& context) {
  for (int n = 0; n < ErrorRing::kSlots && context.errors.errorFlag(); ++n) {
    std::printf("%s", context.errors.popErrorText());
  }
  std::fflush(stdout);
}

// Failing to reach SAFE-OP is not an error here; the cyclic start waits for it again.
void requestSafeOp(MasterContext& context) {
  context.slaves[0].state = ecat::al::kSafeOp;
  writeState(context, 0);
  for (int poll = 0; poll < kSafeOpPolls; ++poll) {
    const int state = readState(context);
    context.clock().sleepFor(kStatePollPause);
    if (state == ecat::al::kSafeOp) break;
  }
  if (readState(context) != ecat::al::kSafeOp) readState(context);
}

void allocateMotionModules(LibraryState& state) {
  AdapterRecord& adapter = state.adapters[state.chosenAdapter];
  delete[] adapter.motionModules;
  adapter.motionModules = nullptr;
  if (state.motionModuleCount != 0) {
    adapter.motionModules = new MotionModuleState[state.motionModuleCount]();
  }
}

}  // namespace

void resetDeviceTables(LibraryState& state) {
  state.devices.fill(DeviceRecord{});
  state.deviceProductCode.fill(0);
  state.motionModuleIndex.fill(0);
  state.driveAxisCount.fill(0);
  state.driveKind.fill(DriveKind::Position);
  state.firstAxis.fill(kNoAxis);
  state.axisDevice.fill(0);
  state.axisTxBlock.fill(nullptr);
  state.axisRxBlock.fill(nullptr);
  state.axisRxExtra.fill(nullptr);
  state.motionModuleCount = 0;
  state.totalAxes = 0;
  for (auto& channels : state.absEncoderCheckCounts) {
    for (auto& counts : channels) counts.fill(0);
  }
}

void recreateAdapterRecords(LibraryState& state) {
  for (AdapterRecord& adapter : state.adapters) {
    delete[] adapter.motionModules;
    adapter = AdapterRecord{};
  }
}

void classifyDevices(MasterContext& context, LibraryState& state) {
  const uint16_t count = libraryDeviceCount(context);
  for (size_t device = 0; device < count; ++device) {
    SlaveRecord& slave = slaveOfDevice(context, static_cast<uint32_t>(device));
    const uint32_t code = slave.productCode;
    state.firstAxis[device] = kNoAxis;
    state.deviceProductCode[device] = code;
    if (product::isMotionModule(code)) {
      state.motionModuleIndex[device] = state.motionModuleCount++;
      slave.preOpToSafeOpHook = moduleAssignHook(code);
    } else if (code == product::kQm7119 || code == product::kQm7204) {
      slave.preOpToSafeOpHook = moduleAssignHook(code);
    } else if (!product::isAbsoluteEncoderModule(code)) {
      classifyDrive(slave, state, device);
      if (state.firstAxis[device] != kNoAxis) slave.preOpToSafeOpHook = driveAssignHook;
    }
  }
}

void fillDeviceRecords(MasterInstance& master, LibraryState& state) {
  const uint16_t count = libraryDeviceCount(master.context);
  for (size_t device = 0; device < count; ++device) {
    const SlaveRecord& slave = slaveOfDevice(master.context, static_cast<uint32_t>(device));
    DeviceRecord& record = state.devices[device];
    record = DeviceRecord{};
    record.stationAlias = slave.aliasAddress;
    record.vendorId = slave.vendorId;
    record.productCode = slave.productCode;
    record.revision = slave.revision;
    record.outputBits = slave.outputBits;
    record.inputBits = slave.inputBits;
    applyModelCounts(record);
  }
  assignImageOffsets(std::span(state.devices.data(), count));
  for (size_t device = 0; device < count; ++device) {
    if (state.firstAxis[device] != kNoAxis) pointAxes(master, state, device);
  }
}

int16_t initialiseDevices(MasterInstance& master, LibraryState& state) {
  MasterContext& context = master.context;
  resetDeviceTables(state);
  if (configInit(context, false) <= 0) return status(ReturnCode::NoDevice);
  classifyDevices(context, state);
  // Outputs written in an earlier session (perhaps to another segment) must not go out to the
  // devices found now.
  master.image.fill(0);
  // The motion and encoder work items add their fixed per-axis and per-channel offset tables
  // here; until then the modules' blocks are addressed from their constants.
  configMapGroup(context, master.image.data(), master.image.size(), 0);
  configDc(context);
  printPendingErrors(context);
  requestSafeOp(context);
  state.adapters[state.chosenAdapter].deviceCount = libraryDeviceCount(context);
  allocateMotionModules(state);
  fillDeviceRecords(master, state);
  state.adapters[state.chosenAdapter].open = 1;
  return status(ReturnCode::Ok);
}

}  // namespace orvx
