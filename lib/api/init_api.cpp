// Initialisation on one adapter and the end of the library's use. Both run on the caller's
// thread while no other call is in progress; both first stop whatever cyclic work still runs,
// so that no tick or supervision pass meets a port that is being rescanned or closed.
#include <cstdio>

#include "api/cycle_task.h"
#include "api/device_init.h"
#include "api/library_api.h"
#include "api/return_codes.h"
#include "api/supervisor.h"
#include "master/dc.h"
#include "master/state.h"

namespace orvx {
namespace {

// Ends the cyclic work of an earlier run: the timer, then any supervision pass on the bus.
void quiesce(Library& library) {
  library.cycle.inOperation.store(false);
  library.cycle.taskRunning.store(false);
  stopCycleTimer(library);
  waitForSupervisorPass(library);
}

bool openAdapters(Library& library, uint16_t adapter) {
  AdapterTable& adapters = library.adapters;
  MasterInstance& master = library.master;
  adapters.primaryName = adapters.names[adapter];
  const int redundant = adapters.redundant;
  if (redundant >= 0 && redundant < adapters.count) {
    adapters.redundantName = adapters.names[static_cast<size_t>(redundant)];
    return openRedundant(master.port, master.redundant, adapters.primaryName.data(),
                         adapters.redundantName.data()) == 1;
  }
  master.port.redundant = nullptr;
  return openPort(master.port, adapters.primaryName.data(), false) == 1;
}

void sendSlavesToInit(MasterContext& context, bool syncWasOn) {
  if ((slaveState(context.slaves[0]) & ecat::al::kStateMask) != ecat::al::kInit) {
    writeState(context, 0, ecat::al::kInit);
  }
  if (!syncWasOn) return;
  for (int slave = 1; slave <= slaveLimit(context); ++slave) {
    dcSync0(context, static_cast<uint16_t>(slave), false, 0, 0);
  }
}

}  // namespace

int16_t initLibrary(Library& library, uint16_t adapterNo, int32_t* deviceCount) {
  if (deviceCount == nullptr) return status(ReturnCode::InvalidArgument);
  if (adapterNo >= library.adapters.count) return status(ReturnCode::AdapterOutOfRange);
  *deviceCount = 0;
  quiesce(library);
  recreateAdapterRecords(library);
  library.adapters.chosen = static_cast<uint8_t>(adapterNo);
  if (!ensureSupervisor(library)) return status(ReturnCode::ThreadStartFailed);
  MasterInstance& master = library.master;
  master.portOpen.store(false);
  if (!openAdapters(library, adapterNo)) {
    // As after any failed initialisation, nothing keeps running for a port that is not open.
    stopSupervisor(library);
    return status(ReturnCode::AdapterOpenFailed);
  }
  master.portOpen.store(true);
  const int16_t result = initialiseDevices(library);
  if (result != status(ReturnCode::Ok)) {
    stopSupervisor(library);
    return result;
  }
  *deviceCount = libraryDeviceCount(master.context);
  return status(ReturnCode::Ok);
}

int16_t closeLibrary(Library& library) {
  MasterInstance& master = library.master;
  CycleState& cycle = library.cycle;
  library.adapters.redundant = -1;
  const bool syncWasOn = cycle.taskRunning.load();
  cycle.inOperation.store(false);
  cycle.taskRunning.store(false);
  stopCycleTimer(library);
  // The supervision thread must be gone before the port it uses is closed.
  if (!stopSupervisor(library)) {
    std::fprintf(stderr, "supervision thread did not end; adapter left open\n");
    library.adapters.chosenRecord().open = 0;
    return status(ReturnCode::Ok);
  }
  if (master.portOpen.load()) {
    sendSlavesToInit(master.context, syncWasOn);
    closePort(master.port);
    master.portOpen.store(false);
  }
  forgetSegment(library);
  return status(ReturnCode::Ok);
}

}  // namespace orvx
