// Initialisation on one adapter and the end of the library's use. Both run on the caller's
// thread while no other call is in progress; both first stop whatever cyclic work still runs,
// so that no tick or supervision pass meets a port that is being rescanned or closed.
#include <cstdio>
#include <cstring>

#include "Orvxlib.h"
#include "api/cycle_task.h"
#include "api/device_init.h"
#include "api/motion_module_state.h"
#include "api/return_codes.h"
#include "api/supervisor.h"
#include "master/dc.h"
#include "master/state.h"

using namespace orvx;

namespace {

// Ends the cyclic work of an earlier run: the timer, then any supervision pass on the bus.
void quiesce(LibraryState& state) {
  state.inOperation.store(false);
  state.taskRunning.store(false);
  stopCycleTimer(state);
  waitForSupervisorPass(state);
}

bool openAdapters(MasterInstance& master, LibraryState& state, uint16_t adapter) {
  state.primaryName = state.adapterNames[adapter];
  const int redundant = state.redundantAdapter;
  if (redundant >= 0 && redundant < state.adapterCount) {
    state.redundantName = state.adapterNames[static_cast<size_t>(redundant)];
    return openRedundant(master.port, master.redundant, state.primaryName.data(),
                         state.redundantName.data()) == 1;
  }
  master.port.redundant = nullptr;
  return openPort(master.port, state.primaryName.data(), false) == 1;
}

void sendSlavesToInit(MasterContext& context, bool syncWasOn) {
  if ((context.slaves[0].state & ecat::al::kStateMask) != ecat::al::kInit) {
    context.slaves[0].state = ecat::al::kInit;
    writeState(context, 0);
  }
  if (!syncWasOn) return;
  for (int slave = 1; slave <= slaveLimit(context); ++slave) {
    dcSync0(context, static_cast<uint16_t>(slave), false, 0, 0);
  }
}

}  // namespace

extern "C" ORVX_API int16_t ORVX_Init(uint16_t adapterNo, int32_t* deviceCount) {
  if (deviceCount == nullptr) return status(ReturnCode::InvalidArgument);
  LibraryState& state = libraryState();
  if (adapterNo >= state.adapterCount) return status(ReturnCode::AdapterOutOfRange);
  *deviceCount = 0;
  quiesce(state);
  recreateAdapterRecords(state);
  state.chosenAdapter = static_cast<uint8_t>(adapterNo);
  if (!ensureSupervisor(state)) return status(ReturnCode::ThreadStartFailed);
  MasterInstance& master = masterInstance();
  master.portOpen.store(false);
  if (!openAdapters(master, state, adapterNo)) {
    // As after any failed initialisation, nothing keeps running for a port that is not open.
    stopSupervisor(state);
    return status(ReturnCode::AdapterOpenFailed);
  }
  master.portOpen.store(true);
  const int16_t result = initialiseDevices(master, state);
  if (result != status(ReturnCode::Ok)) {
    stopSupervisor(state);
    return result;
  }
  *deviceCount = libraryDeviceCount(master.context);
  return status(ReturnCode::Ok);
}

extern "C" ORVX_API int16_t ORVX_Close() {
  LibraryState& state = libraryState();
  MasterInstance& master = masterInstance();
  state.redundantAdapter = -1;
  const bool syncWasOn = state.taskRunning.load();
  state.inOperation.store(false);
  state.taskRunning.store(false);
  stopCycleTimer(state);
  // The supervision thread must be gone before the port it uses is closed.
  const bool supervisorEnded = stopSupervisor(state);
  if (master.portOpen.load() && supervisorEnded) {
    sendSlavesToInit(master.context, syncWasOn);
    closePort(master.port);
    master.portOpen.store(false);
  } else if (!supervisorEnded) {
    std::fprintf(stderr, "supervision thread did not end; adapter left open\n");
  }
  AdapterRecord& adapter = state.adapters[state.chosenAdapter];
  adapter.open = 0;
  delete[] adapter.motionModules;
  adapter.motionModules = nullptr;
  return status(ReturnCode::Ok);
}
