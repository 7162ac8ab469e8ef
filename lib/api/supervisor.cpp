#include "api/supervisor.h"

#include <pthread.h>

#include <array>
#include <chrono>

#include "api/master_instance.h"
#include "api/model_table.h"
#include "api/motion_module_state.h"
#include "api/product_codes.h"
#include "master/ethercat_protocol.h"
#include "master/state.h"

namespace orvx {
namespace {

constexpr auto kPassPause = std::chrono::milliseconds(10);
constexpr uint32_t kRecoveryTimeout = 500;  // µs, reconfiguration and address recovery
constexpr uint32_t kAnswerTimeout = 2000;   // µs, waiting for a silent slave
constexpr uint8_t kReconfigurationsBeforeRecovery = 20;
constexpr uint8_t kIdlePassesBeforeDrop = 3;
constexpr uint16_t kSafeOpError = ecat::al::kSafeOp | ecat::al::kError;

void dropOneError(MasterContext& context) {
  ErrorRecord record;
  if (context.errors.errorFlag()) context.errors.popError(record);
}

// A motion module in a load-default sequence is held below OP by the sequence itself until it
// asks for OP again; recovering it would break the sequence.
bool heldByLoadDefault(const LibraryState& state, int slave) {
  const size_t device = static_cast<size_t>(slave) - 1;
  if (device >= kMaxDevices) return false;
  const AdapterRecord& adapter = state.adapters[state.chosenAdapter];
  if (adapter.open == 0 || adapter.motionModules == nullptr) return false;
  if (state.devices[device].vendorId != kMakerVendorId) return false;
  if (!product::isMotionModule(state.deviceProductCode[device])) return false;
  const uint16_t index = state.motionModuleIndex[device];
  if (index >= state.motionModuleCount) return false;
  const MotionModuleState& module = adapter.motionModules[index];
  return module.loadDefaultBusy != 0 && module.loadDefaultOpRequested == 0;
}

void bringBack(MasterContext& context, uint16_t slave, SupervisorCounters& counters) {
  SlaveRecord& record = context.slaves[slave];
  if (record.state == kSafeOpError) {
    writeState(context, slave);  // writing the status back acknowledges the error
  } else if (record.state == ecat::al::kSafeOp) {
    record.state = ecat::al::kOp;
    writeState(context, slave);
  } else if (record.state != 0) {
    if (reconfigSlave(context, slave, kRecoveryTimeout) > 0) setSlaveLost(record, false);
    if (counters.reconfigurations++ > kReconfigurationsBeforeRecovery) {
      dropOneError(context);
      if (recoverSlave(context, slave, kRecoveryTimeout) > 0) setSlaveLost(record, false);
      counters.reconfigurations = 0;
    }
  } else if (!slaveLost(record)) {
    if (stateCheck(context, slave, ecat::al::kOp, kAnswerTimeout) == 0) setSlaveLost(record, true);
  }
}

void recoverLost(MasterContext& context, uint16_t slave, SupervisorCounters& counters) {
  SlaveRecord& record = context.slaves[slave];
  if (!slaveLost(record)) return;
  if (record.state != 0) {
    setSlaveLost(record, false);
    return;
  }
  dropOneError(context);
  if (recoverSlave(context, slave, kRecoveryTimeout) > 0) setSlaveLost(record, false);
  counters.reconfigurations = 0;
}

void recoverSlaves(MasterContext& context, LibraryState& state, SupervisorCounters& counters) {
  GroupRecord& group = context.groups[0];
  group.checkState = false;
  readState(context);
  std::array<bool, kMaxSlaves> held{};
  const int count = slaveLimit(context);
  for (int slave = 1; slave <= count && state.supervisorRun.load(); ++slave) {
    const SlaveRecord& record = context.slaves[slave];
    if (record.group != 0 || record.state == ecat::al::kOp) continue;
    if (heldByLoadDefault(state, slave)) {
      held[slave] = true;
      continue;
    }
    group.checkState = true;
    bringBack(context, static_cast<uint16_t>(slave), counters);
  }
  for (int slave = 1; slave <= count && state.supervisorRun.load(); ++slave) {
    if (!held[slave]) recoverLost(context, static_cast<uint16_t>(slave), counters);
  }
}

void drainStaleErrors(MasterContext& context, SupervisorCounters& counters) {
  if (!context.errors.errorFlag()) {
    counters.idle = 0;
    return;
  }
  if (counters.idle++ > kIdlePassesBeforeDrop) {
    dropOneError(context);
    counters.idle = 0;
  }
}

void setPassing(LibraryState& state, bool passing) {
  {
    std::lock_guard<std::mutex> lock(state.supervisorLock);
    state.supervisorPassing = passing;
  }
  state.supervisorWake.notify_all();
}

void supervisorLoop(LibraryState& state) {
  pthread_setname_np(pthread_self(), kSupervisorThreadName);
  SupervisorCounters counters;
  while (state.supervisorRun.load()) {
    setPassing(state, true);
    supervisePass(masterContext(), state, counters);
    setPassing(state, false);
    std::unique_lock<std::mutex> lock(state.supervisorLock);
    state.supervisorWake.wait_for(lock, kPassPause,
                                  [&state] { return !state.supervisorRun.load(); });
  }
  {
    std::lock_guard<std::mutex> lock(state.supervisorLock);
    state.supervisorFinished = true;
  }
  state.supervisorWake.notify_all();
}

}  // namespace

void supervisePass(MasterContext& context, LibraryState& state, SupervisorCounters& counters) {
  const bool shortCycle = state.lastWkc.load() < state.expectedWkc.load();
  if (state.inOperation.load() && (shortCycle || context.groups[0].checkState)) {
    recoverSlaves(context, state, counters);
    return;
  }
  counters.reconfigurations = 0;
  drainStaleErrors(context, counters);
}

bool ensureSupervisor(LibraryState& state) {
  if (state.supervisorRun.load()) return state.supervisorStartOk;
  if (!stopSupervisor(state)) return state.supervisorStartOk = false;
  {
    std::lock_guard<std::mutex> lock(state.supervisorLock);
    state.supervisorFinished = false;
    state.supervisorRun.store(true);
  }
  state.supervisorStartOk = startThread(state.supervisorThread, kSupervisorStackSize,
                                        [&state] { supervisorLoop(state); });
  if (!state.supervisorStartOk) {
    // Cleared so that the next ORVX_Init tries again instead of trusting a thread that is not.
    std::lock_guard<std::mutex> lock(state.supervisorLock);
    state.supervisorRun.store(false);
    state.supervisorFinished = true;
  }
  return state.supervisorStartOk;
}

void requestSupervisorStop(LibraryState& state) {
  {
    std::lock_guard<std::mutex> lock(state.supervisorLock);
    state.supervisorRun.store(false);
  }
  state.supervisorWake.notify_all();
}

bool stopSupervisor(LibraryState& state) {
  requestSupervisorStop(state);
  if (!state.supervisorThread.running) return true;
  {
    std::unique_lock<std::mutex> lock(state.supervisorLock);
    const bool ended =
        state.supervisorWake.wait_for(lock, std::chrono::milliseconds(kSupervisorStopLimitMs),
                                      [&state] { return state.supervisorFinished; });
    if (!ended) return false;
  }
  joinThread(state.supervisorThread);
  return true;
}

bool waitForSupervisorPass(LibraryState& state) {
  std::unique_lock<std::mutex> lock(state.supervisorLock);
  return state.supervisorWake.wait_for(lock, std::chrono::milliseconds(kSupervisorStopLimitMs),
                                       [&state] { return !state.supervisorPassing; });
}

}  // namespace orvx
