/*
 * Runs the supervision thread and its passes. supervisorLoop repeats supervisePass every
 * kPassPause until run clears. It sets passing around each pass so that waitForSupervisorPass can
 * tell when no pass is touching the bus, and it sets finished on exit so that stopSupervisor knows
 * it may join. A pass either takes every group-0 slave that is not in OP through bringBack and
 * then recoverLost, or, when operation is quiet, only counts idle passes before dropping a stale
 * error. The lock and the wake condition variable guard run, passing and finished between the loop
 * and its callers; SupervisorCounters last as long as one thread.
 */
#include "api/supervisor.h"

#include <pthread.h>

#include <array>
#include <chrono>

#include "api/model_table.h"
#include "api/motion_module_state.h"
#include "api/product_codes.h"
#include "master/ethercat_protocol.h"
#include "master/state.h"

namespace orvx {
namespace {

// The pause between passes; a stop request cuts it short through the wait predicate.
constexpr auto kPassPause = std::chrono::milliseconds(10);
constexpr uint32_t kRecoveryTimeout = 500;  // µs, reconfiguration and address recovery
constexpr uint32_t kAnswerTimeout = 2000;   // µs, waiting for a silent slave
// The count is post-incremented before the comparison, so the old value is compared: calls with
// old values 0 to 20 only reconfigure, and the 22nd call (old value 21) also runs a full recovery.
constexpr uint8_t kReconfigurationsBeforeRecovery = 20;
// By the same post-increment, the fifth consecutive pass with an error waiting (old value 4) drops
// one error.
constexpr uint8_t kIdlePassesBeforeDrop = 3;
constexpr uint16_t kSafeOpError = ecat::al::kSafeOp | ecat::al::kError;

// Pops and discards one error record when any is waiting; record only receives what is popped.
void dropOneError(MasterContext& context) {
  ErrorRecord record;
  if (context.errors.errorFlag()) context.errors.popError(record);
}

// A motion module in a load-default sequence is held below OP by the sequence itself until it
// asks for OP again; recovering it would break the sequence.
bool heldByLoadDefault(Library& library, int slave) {
  // Slave numbers start at 1 and device records at 0; slave 0 wraps to the largest size_t and
  // fails the bound check below.
  const size_t device = static_cast<size_t>(slave) - 1;
  if (device >= kMaxDevices) return false;
  // While the chosen adapter record is not open, no slave is treated as held.
  if (library.adapters.chosenRecord().open == 0) return false;
  if (library.devices.records[device].vendorId != kMakerVendorId) return false;
  if (!product::isMotionModule(library.devices.productCode[device])) return false;
  const MotionModuleState* module = library.motion.moduleOf(device);
  return module != nullptr && module->loadDefaultBusy.load() &&
         !module->loadDefaultOpRequested.load();
}

// Picks one action from the state read last: it writes SAFE-OP+ERROR back, requests OP from plain
// SAFE-OP, reconfigures any other nonzero state and escalates to a recovery once the counter
// passes its limit, and for state 0 marks the slave lost when an OP check also fails.
void bringBack(MasterContext& context, uint16_t slave, SupervisorCounters& counters) {
  SlaveRecord& record = context.slaves[slave];
  const uint16_t state = slaveState(record);
  if (state == kSafeOpError) {
    writeState(context, slave, kSafeOpError);  // writing the status back acknowledges the error
  } else if (state == ecat::al::kSafeOp) {
    writeState(context, slave, ecat::al::kOp);
  } else if (state != 0) {
    // A positive result means the slave answered, so any lost mark is cleared.
    if (reconfigSlave(context, slave, kRecoveryTimeout) > 0) setSlaveLost(record, false);
    if (counters.reconfigurations++ > kReconfigurationsBeforeRecovery) {
      dropOneError(context);
      if (recoverSlave(context, slave, kRecoveryTimeout) > 0) setSlaveLost(record, false);
      // The counter is reset after a recovery, whether or not it succeeded, so the next escalation
      // needs a new run of reconfigurations.
      counters.reconfigurations = 0;
    }
  } else if (!slaveLost(record)) {
    // Only a slave not yet lost is checked; a zero result marks it lost and leaves it to
    // recoverLost.
    if (stateCheck(context, slave, ecat::al::kOp, kAnswerTimeout) == 0) setSlaveLost(record, true);
  }
}

// A lost slave that now reports a nonzero state is only unmarked; one still at 0 gets an address
// recovery, which also resets the reconfiguration counter.
void recoverLost(MasterContext& context, uint16_t slave, SupervisorCounters& counters) {
  SlaveRecord& record = context.slaves[slave];
  if (!slaveLost(record)) return;
  if (slaveState(record) != 0) {
    setSlaveLost(record, false);
    return;
  }
  dropOneError(context);
  if (recoverSlave(context, slave, kRecoveryTimeout) > 0) setSlaveLost(record, false);
  counters.reconfigurations = 0;
}

void recoverSlaves(Library& library, SupervisorCounters& counters) {
  MasterContext& context = library.master.context;
  const std::atomic<bool>& run = library.supervision.run;
  GroupRecord& group = context.groups[0];
  // The flag is cleared first and set again by any slave found below OP and not held, so
  // supervisePass keeps running recovery passes until one finds nothing to do.
  group.checkState = false;
  // A single read refreshes every slave's state before the decisions below, all of which go by
  // slaveState.
  readState(context);
  // Held slaves are remembered so that the second loop skips them too.
  std::array<bool, kMaxSlaves> held{};
  const int count = slaveLimit(context);
  for (int slave = 1; slave <= count && run.load(); ++slave) {
    const SlaveRecord& record = context.slaves[slave];
    // Only slaves of group 0 are supervised, and a slave already in OP needs nothing.
    if (record.group != 0 || slaveState(record) == ecat::al::kOp) continue;
    if (heldByLoadDefault(library, slave)) {
      held[slave] = true;
      continue;
    }
    group.checkState = true;
    const bool wasLost = slaveLost(context.slaves[slave]);
    bringBack(context, static_cast<uint16_t>(slave), counters);
    // A loss is counted only when this call turns a slave from not lost to lost, so a slave that
    // stays lost is not counted again on each pass.
    if (!wasLost && slaveLost(context.slaves[slave])) {
      library.supervision.losses[slave].fetch_add(1, std::memory_order_relaxed);
    }
  }
  // Lost slaves are recovered after all state handling, including those that bringBack has just
  // marked lost.
  for (int slave = 1; slave <= count && run.load(); ++slave) {
    if (!held[slave]) recoverLost(context, static_cast<uint16_t>(slave), counters);
  }
}

void drainStaleErrors(MasterContext& context, SupervisorCounters& counters) {
  // The idle count resets whenever no error is waiting, so only consecutive passes with an error
  // pending lead to a drop.
  if (!context.errors.errorFlag()) {
    counters.idle = 0;
    return;
  }
  if (counters.idle++ > kIdlePassesBeforeDrop) {
    dropOneError(context);
    counters.idle = 0;
  }
}

void setPassing(Supervision& supervision, bool passing) {
  {
    // passing is written under the lock before the notify, so a waiter cannot miss the change
    // between testing its predicate and sleeping.
    std::lock_guard<std::mutex> lock(supervision.lock);
    supervision.passing = passing;
  }
  supervision.wake.notify_all();
}

void supervisorLoop(Library& library) {
  Supervision& supervision = library.supervision;
  SupervisorCounters counters;
  while (supervision.run.load()) {
    setPassing(supervision, true);
    supervisePass(library, counters);
    setPassing(supervision, false);
    std::unique_lock<std::mutex> lock(supervision.lock);
    // requestSupervisorStop clears run and notifies the same condition variable, which ends this
    // wait early.
    supervision.wake.wait_for(lock, kPassPause, [&supervision] { return !supervision.run.load(); });
  }
  {
    std::lock_guard<std::mutex> lock(supervision.lock);
    // finished is set under the lock and then notified, so stopSupervisor's timed wait sees the
    // loop end before it joins.
    supervision.finished = true;
  }
  supervision.wake.notify_all();
}

}  // namespace

void supervisePass(Library& library, SupervisorCounters& counters) {
  MasterContext& context = library.master.context;
  const CycleState& cycle = library.cycle;
  // For example, a last working counter of 5 against an expected 6 makes the cycle short and
  // starts a recovery pass.
  const bool shortCycle = cycle.lastWkc.load() < cycle.expectedWkc.load();
  if (cycle.inOperation.load() && (shortCycle || context.groups[0].checkState)) {
    recoverSlaves(library, counters);
    return;
  }
  // A quiet pass ends any run of reconfigurations, so escalation needs consecutive recovery
  // passes.
  counters.reconfigurations = 0;
  drainStaleErrors(context, counters);
}

bool ensureSupervisor(Library& library) {
  Supervision& supervision = library.supervision;
  // While run is set a thread is meant to run, so the result of its start is returned and no
  // second thread is started.
  if (supervision.run.load()) return supervision.startOk;
  // A thread asked to stop but not yet joined is ended first; if it does not end within the limit,
  // the start fails.
  if (!stopSupervisor(library)) return supervision.startOk = false;
  {
    std::lock_guard<std::mutex> lock(supervision.lock);
    // finished is reset together with run, so a later stopSupervisor waits for this thread's own
    // finish instead of an earlier thread's.
    supervision.finished = false;
    supervision.run.store(true);
  }
  // Loss counters start from zero for each new thread.
  for (std::atomic<uint32_t>& losses : supervision.losses) losses.store(0);
  supervision.startOk = startThread(supervision.thread, kSupervisorStackSize,
                                    [&library] { supervisorLoop(library); });
  // Named from here, so that it carries its name from the moment ORVX_Init returns.
  if (supervision.startOk) pthread_setname_np(supervision.thread.thread, kSupervisorThreadName);
  if (!supervision.startOk) {
    // Cleared so that the next ORVX_Init tries again instead of trusting a thread that is not.
    std::lock_guard<std::mutex> lock(supervision.lock);
    supervision.run.store(false);
    supervision.finished = true;
  }
  return supervision.startOk;
}

void requestSupervisorStop(Library& library) {
  Supervision& supervision = library.supervision;
  {
    // run is stored under the lock so that the loop's wait predicate cannot miss it between
    // testing and sleeping.
    std::lock_guard<std::mutex> lock(supervision.lock);
    supervision.run.store(false);
  }
  supervision.wake.notify_all();
}

bool stopSupervisor(Library& library) {
  Supervision& supervision = library.supervision;
  requestSupervisorStop(library);
  if (!supervision.thread.running) return true;
  {
    std::unique_lock<std::mutex> lock(supervision.lock);
    const bool ended =
        supervision.wake.wait_for(lock, std::chrono::milliseconds(kSupervisorStopLimitMs),
                                  [&supervision] { return supervision.finished; });
    // On timeout the thread is left unjoined, and false tells the caller that a supervision thread
    // remains.
    if (!ended) return false;
  }
  joinThread(supervision.thread);
  return true;
}

bool waitForSupervisorPass(Library& library) {
  Supervision& supervision = library.supervision;
  std::unique_lock<std::mutex> lock(supervision.lock);
  // Returns at once when no pass is under way; otherwise the notify from setPassing at the end of
  // the pass wakes it.
  return supervision.wake.wait_for(lock, std::chrono::milliseconds(kSupervisorStopLimitMs),
                                   [&supervision] { return !supervision.passing; });
}

}  // namespace orvx
