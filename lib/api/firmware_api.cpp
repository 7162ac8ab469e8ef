// Firmware download: the file is read and the adapter found before anything is sent; then the
// library's cyclic work stops, the adapter is opened and scanned afresh and the slave takes the
// file in BOOT. Whatever the library knew of the segment is forgotten on the way: the caller
// initialises again afterwards.
#include <cstdio>

#include "api/adapter_list.h"
#include "api/cycle_task.h"
#include "api/device_init.h"
#include "api/firmware_download.h"
#include "api/library_api.h"
#include "api/supervisor.h"
#include "master/scan.h"
#include "master/sii.h"

namespace orvx {
namespace {

bool initialised(Library& library) {
  return library.master.portOpen.load() && library.adapters.chosenRecord().open != 0;
}

// Stops the cycle timer and the supervision thread, so that nothing else touches the port.
bool stopCyclicWork(Library& library) {
  stopDeviceOpTask(library);
  library.cycle.inOperation.store(false);
  library.cycle.taskRunning.store(false);
  stopCycleTimer(library);
  if (stopSupervisor(library)) return true;
  std::fprintf(stderr, "supervision thread did not end; no firmware download\n");
  return false;
}

bool reopenPort(Library& library, const AdapterName& name) {
  MasterInstance& master = library.master;
  if (master.portOpen.load()) closePort(master.port);
  master.portOpen.store(false);
  master.port.redundant = nullptr;
  if (openPort(master.port, name.data(), false) != 1) return false;
  master.portOpen.store(true);
  return true;
}

ReturnCode updateOnSegment(Library& library, uint16_t device, const FirmwareFile& file) {
  MasterInstance& master = library.master;
  const int found = configInit(master.context, false);
  // The download may change what the device's EEPROM holds.
  siiForgetAll(master.context);
  if (found <= 0 || device >= libraryDeviceCount(master.context)) {
    return ReturnCode::DeviceOutOfRange;
  }
  const ReturnCode result = downloadFirmware(library, static_cast<uint16_t>(device + 1), file);
  if (result == ReturnCode::Ok) {
    closePort(master.port);
    master.portOpen.store(false);
  }
  return result;
}

}  // namespace

int16_t fwUpdate(Library& library, uint16_t adapterNo, uint16_t device, const char* path) {
  if (path == nullptr) return status(ReturnCode::InvalidArgument);
  AdapterName name{};
  if (adapterNo >= library.adapters.count || !usableAdapterName(adapterNo, name)) {
    return status(ReturnCode::AdapterOutOfRange);
  }
  FirmwareFile file;
  if (const ReturnCode read = readFirmwareFile(path, file); read != ReturnCode::Ok) {
    return status(read);
  }
  // A segment in use is left alone for a device it does not have.
  if (initialised(library) && device >= libraryDeviceCount(library)) {
    return status(ReturnCode::DeviceOutOfRange);
  }
  if (!stopCyclicWork(library)) return status(ReturnCode::AdapterOpenFailed);
  ReturnCode result = ReturnCode::AdapterOpenFailed;
  if (reopenPort(library, name)) result = updateOnSegment(library, device, file);
  forgetSegment(library);
  return status(result);
}

int16_t setFwProgressCallback(Library& library, ORVX_FWProgressCallback callback, void* user) {
  library.eepromFirmware.progress = callback;
  library.eepromFirmware.progressUser = user;
  return status(ReturnCode::Ok);
}

}  // namespace orvx
