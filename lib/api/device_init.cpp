/*
 * Brings a scanned segment to SAFE-OP and fills the library's tables. initialiseDevices resets the
 * tables, rereads the drive list and scans. It then classifies each device, which installs its PDO
 * assignment hook and hands out drive axis numbers, and maps the process image. Finally it sets up
 * distributed clocks, requests SAFE-OP and fills the device records and axis pointers. Setup
 * reports are moved into the master's error ring, and pending errors are printed. forgetSegment
 * undoes all of this, including the cycle's working-counter figures.
 */
#include "api/device_init.h"

#include <cstdio>
#include <span>

#include "api/device_record.h"
#include "api/model_table.h"
#include "api/pdo_assign.h"
#include "api/process_image.h"
#include "api/product_codes.h"
#include "api/return_codes.h"
#include "master/dc.h"
#include "master/scan.h"
#include "master/state.h"

namespace orvx {
namespace {

constexpr int kSafeOpPolls = 41;
constexpr uint32_t kStatePollPause = 100000;
constexpr size_t kAxisExtraOffset = 19;

// A listed drive takes the next axis numbers, if all of its axes still fit.
void classifyDrive(Library& library, const SlaveRecord& slave, size_t device) {
  DriveAxes& drives = library.drives;
  const DriveEntry* entry = findDrive(library.devices.driveList, slave.vendorId, slave.productCode);
  // Example: with 14 axes taken and a limit of 16, a three-axis drive gets none and keeps kNoAxis,
  // while a later two-axis drive still fits.
  if (entry == nullptr || drives.totalAxes + entry->axisCount > kMaxAxes) return;
  drives.axisCount[device] = entry->axisCount;
  drives.kind[device] = driveKindOf(*entry);
  drives.firstAxis[device] = drives.totalAxes;
  // Axes are handed out in device order, so each drive's axes are contiguous from firstAxis.
  drives.totalAxes = static_cast<uint16_t>(drives.totalAxes + entry->axisCount);
}

void pointAxes(Library& library, size_t device) {
  DriveAxes& drives = library.drives;
  const uint16_t first = drives.firstAxis[device];
  const DriveKind kind = drives.kind[device];
  const uint16_t outputSize = axisOutputBlockSize(kind);
  const uint16_t inputSize = axisInputBlockSize(kind);
  const ImageSpan outputs = deviceOutputs(library.master, static_cast<uint32_t>(device));
  const ImageSpan inputs = deviceInputs(library.master, static_cast<uint32_t>(device));
  // Only an output block longer than kAxisExtraOffset bytes gets an rxExtra pointer, which points
  // 19 bytes into the block.
  const bool extra = outputSize > kAxisExtraOffset;
  for (size_t axis = 0; axis < drives.axisCount[device]; ++axis) {
    const size_t global = first + axis;
    drives.axisDevice[global] = static_cast<uint8_t>(device);
    // Axis a's block starts at a times the block size; with 20-byte outputs, axis 1 starts at byte
    // 20. A block that would run past the device's data leaves its pointer as reset.
    if (outputs.holds(axis * outputSize, outputSize)) {
      drives.rxBlock[global] = outputs.data + axis * outputSize;
      if (extra) drives.rxExtra[global] = drives.rxBlock[global] + kAxisExtraOffset;
    }
    if (inputs.holds(axis * inputSize, inputSize)) {
      drives.txBlock[global] = inputs.data + axis * inputSize;
    }
  }
}

void moveRecords(ErrorRing& from, ErrorRing& to) {
  ErrorRecord record;
  while (from.popError(record)) to.pushError(record);
}

// Errors the scan and the mapping left behind are shown once, to standard output.
void printPendingErrors(MasterContext& context) {
  // At most kSlots texts are printed, so the loop ends even if the flag stays set.
  for (int n = 0; n < ErrorRing::kSlots && context.errors.errorFlag(); ++n) {
    std::printf("%s", context.errors.popErrorText());
  }
  std::fflush(stdout);
}

// Failing to reach SAFE-OP is not an error here; the cyclic start waits for it again.
void requestSafeOp(MasterContext& context) {
  writeState(context, 0, ecat::al::kSafeOp);
  // Polls up to kSafeOpPolls times, pausing kStatePollPause between reads, and stops early once
  // SAFE-OP is reported.
  for (int poll = 0; poll < kSafeOpPolls; ++poll) {
    const int state = readState(context);
    context.clock().sleepFor(kStatePollPause);
    if (state == ecat::al::kSafeOp) break;
  }
  if (readState(context) != ecat::al::kSafeOp) readState(context);
}

void createMotionModules(MotionState& motion) {
  motion.modules.reset();
  // The array is replaced on every run, sized by the count classifyDevices took, and stays empty
  // when there is no module.
  if (motion.moduleCount != 0) motion.modules.reset(new MotionModuleState[motion.moduleCount]());
}

}  // namespace

void resetDeviceTables(Library& library) {
  library.devices.records.fill(DeviceRecord{});
  library.devices.productCode.fill(0);
  library.drives = DriveAxes{};
  library.motion.reset();
  library.encoders = EncoderState{};
}

void recreateAdapterRecords(Library& library) {
  library.adapters.records.fill(AdapterRecord{});
}

void forgetSegment(Library& library) {
  initContext(library.master.context);
  library.master.image.fill(0);
  resetDeviceTables(library);
  recreateAdapterRecords(library);
  CycleState& cycle = library.cycle;
  cycle.lastWkc = 0;
  cycle.expectedWkc = 0;
  cycle.lowWkcCount = 0;
  cycle.busFault = false;
  cycle.faultEdge = false;
}

void classifyDevices(Library& library) {
  MasterContext& context = library.master.context;
  const uint16_t count = libraryDeviceCount(context);
  for (size_t device = 0; device < count; ++device) {
    SlaveRecord& slave = slaveOfDevice(context, static_cast<uint32_t>(device));
    const uint32_t code = slave.productCode;
    // Every device starts at kNoAxis, so only classifyDrive can give it axes.
    library.drives.firstAxis[device] = kNoAxis;
    library.devices.productCode[device] = code;
    if (product::isMotionModule(code)) {
      // Motion modules are indexed 0, 1, 2 in scan order, and the final moduleCount sizes the
      // array that createMotionModules makes.
      library.motion.moduleIndex[device] = library.motion.moduleCount++;
    }
    // A device with a module assignment gets moduleAssignHook. An absolute encoder module gets no
    // hook. Any other device gets driveAssignHook only if it is listed and its axes fit.
    if (hasModuleAssignment(code)) {
      slave.preOpToSafeOpHookEx = moduleAssignHook;
    } else if (!product::isAbsoluteEncoderModule(code)) {
      classifyDrive(library, slave, device);
      if (library.drives.firstAxis[device] != kNoAxis) slave.preOpToSafeOpHookEx = driveAssignHook;
    }
  }
}

void fillDeviceRecords(Library& library) {
  const MasterContext& context = library.master.context;
  const uint16_t count = libraryDeviceCount(context);
  for (size_t device = 0; device < count; ++device) {
    // Device n is slave n + 1 of the context; getMasterState reads slaves[0] for the segment
    // state.
    const SlaveRecord& slave = context.slaves[device + 1];
    DeviceRecord& record = library.devices.records[device];
    record = DeviceRecord{};
    record.stationAlias = slave.aliasAddress;
    record.vendorId = slave.vendorId;
    record.productCode = slave.productCode;
    record.revision = slave.revision;
    record.outputBits = slave.outputBits;
    record.inputBits = slave.inputBits;
    applyModelCounts(record);
  }
  // Each offset depends on the sizes of all earlier records, so offsets are assigned once every
  // record is filled.
  assignImageOffsets(std::span(library.devices.records.data(), count));
  for (size_t device = 0; device < count; ++device) {
    if (library.drives.firstAxis[device] != kNoAxis) pointAxes(library, device);
  }
}

int16_t initialiseDevices(Library& library) {
  MasterInstance& master = library.master;
  MasterContext& context = master.context;
  resetDeviceTables(library);
  // Read afresh: nothing of an earlier run's drive list may decide how this run sets up drives.
  readDriveListFile(kDriveListFile, library.devices.driveList, &library.devices.setupReports);
  library.startup = {};
  PhaseTimer phase(context.clock());
  const int found = configInit(context, false);
  library.startup.scanUs = phase.lap();
  // A scan that finds no slave still moves the setup reports into the error ring before returning
  // NoDevice.
  if (found <= 0) {
    moveRecords(library.devices.setupReports, context.errors);
    return status(ReturnCode::NoDevice);
  }
  classifyDevices(library);
  // Outputs written in an earlier session (perhaps to another segment) must not go out to the
  // devices found now.
  master.image.fill(0);
  // The encoder work item adds its fixed per-channel offset tables here; the motion modules'
  // axis blocks are addressed from their constants (motion_module_block.h).
  const int mapped = configMapGroup(context, master.image.data(), master.image.size(), 0);
  moveRecords(library.devices.setupReports, context.errors);
  // On a refused mapping, distributed clocks and SAFE-OP are not attempted and the adapter is not
  // marked open.
  if (mapped == kMappingRefused) {
    printPendingErrors(context);
    return status(ReturnCode::ProcessDataTooLarge);
  }
  configDc(context);
  library.startup.mappingUs = phase.lap();
  printPendingErrors(context);
  requestSafeOp(context);
  library.startup.safeOpUs = phase.lap();
  library.adapters.chosenRecord().deviceCount = libraryDeviceCount(context);
  createMotionModules(library.motion);
  fillDeviceRecords(library);
  // open is set last, after the count, the module array and the records. loadDefaultRunning and
  // getMasterState therefore see an opened adapter only once those tables are filled.
  library.adapters.chosenRecord().open = 1;
  return status(ReturnCode::Ok);
}

}  // namespace orvx
