// Starting and stopping cyclic operation: SAFE-OP confirmed, the cycle timer started, OP
// requested and awaited; on stop the timer and the supervision thread end before the slaves are
// sent back to INIT.
#include <algorithm>

#include "api/cycle_task.h"
#include "api/eeprom_access.h"
#include "api/library_api.h"
#include "api/return_codes.h"
#include "api/supervisor.h"
#include "master/datagram_services.h"
#include "master/dc.h"
#include "master/process_data.h"
#include "master/state.h"

namespace orvx {
namespace {

constexpr uint32_t kSafeOpWait = 8000000;  // µs
constexpr int kSafeOpPolls = 41;
constexpr int kOpPolls = 51;
constexpr uint32_t kStatePollPause = 100000;
constexpr uint32_t kMinimumTolerance = 3;
constexpr size_t kRevisionLowByte = 24;
constexpr uint8_t kSync0Revision = 0x64;
constexpr uint32_t kSync0CycleNs = 4000000;
constexpr uint8_t kEepromToPdi = 1;
constexpr uint32_t kRegisterWriteTimeout = 6000;

// Polls the aggregate state up to `polls` times, 100 ms apart. Returns the last state read.
int pollState(MasterContext& context, int wanted, int polls) {
  int state = 0;
  for (int poll = 0; poll < polls; ++poll) {
    state = readState(context);
    context.clock().sleepFor(kStatePollPause);
    if (state == wanted) break;
  }
  return state;
}

// Waits for SAFE-OP, takes the expected working counter from the mapping and sends the outputs
// once, so that the slaves hold valid outputs before they are asked into OP.
void awaitSafeOp(MasterContext& context, CycleState& cycle) {
  stateCheck(context, 0, ecat::al::kSafeOp, kSafeOpWait);
  pollState(context, ecat::al::kSafeOp, kSafeOpPolls);
  const GroupRecord& group = context.groups[0];
  cycle.expectedWkc.store(2 * group.expectedOutputWkc + group.expectedInputWkc);
  sendProcessData(context, 0, false);
  receiveProcessData(context, 0, kCycleReceiveTimeout);
}

// The EEPROM reads of the start took the EEPROMs from the slaves' own processors; give them back.
void returnEeproms(MasterContext& context) {
  bwr(*context.port, 0, ecat::reg::kEepromConfig, 1, &kEepromToPdi, kRegisterWriteTimeout);
  bwr(*context.port, 0, ecat::reg::kEepromConfig, 0, nullptr, kRegisterWriteTimeout);
}

// Switches SYNC0 on for the modules whose EEPROM revision asks for it. Only the byte the check
// looks at is read: reading the first 2 KiB of every EEPROM for it took seconds per ten devices.
void startSync0(Library& library) {
  for (uint16_t device = 0; device < libraryDeviceCount(library); ++device) {
    if (readEepromByte(library, device, kRevisionLowByte) == kSync0Revision) {
      dcSync0(library.master.context, static_cast<uint16_t>(device + 1), true, kSync0CycleNs, 0);
    }
  }
}

void completeStart(Library& library, uint32_t tolerance) {
  CycleState& cycle = library.cycle;
  PhaseTimer phase(library.master.context.clock());
  startSync0(library);
  library.startup.sync0Us = phase.lap();
  cycle.lowWkcTolerance.store(std::max(tolerance, kMinimumTolerance));
  cycle.inOperation.store(true);
  cycle.taskRunning.store(true);
  returnEeproms(library.master.context);
}

}  // namespace

int16_t startDeviceOpTask(Library& library, uint16_t periodMs, uint32_t tolerance) {
  MasterInstance& master = library.master;
  MasterContext& context = master.context;
  CycleState& cycle = library.cycle;
  cycle.taskRunning.store(false);
  cycle.inOperation.store(false);
  // A timer left by an earlier start would go on ticking with nobody to stop it.
  stopCycleTimer(library);
  if (!master.portOpen.load() || library.adapters.chosenRecord().open == 0) {
    return status(ReturnCode::NotOperational);
  }
  PhaseTimer phase(context.clock());
  awaitSafeOp(context, cycle);
  library.startup.startSafeOpUs = phase.lap();
  const uint16_t period = std::max<uint16_t>(periodMs, 1);
  if (!startCycleTimer(library, period)) return status(ReturnCode::NotOperational);
  cycle.periodMs.store(period);
  writeState(context, 0, ecat::al::kOp);
  int reached = pollState(context, ecat::al::kOp, kOpPolls);
  if (reached != ecat::al::kOp) reached = readState(context);
  library.startup.opUs = phase.lap();
  if (reached == ecat::al::kOp) {
    completeStart(library, tolerance);
    return status(ReturnCode::Ok);
  }
  // The timer keeps exchanging process data so that slaves still on their way can follow;
  // ORVX_Close (or the next start) stops it.
  returnEeproms(context);
  return status(ReturnCode::NotOperational);
}

int16_t stopDeviceOpTask(Library& library) {
  CycleState& cycle = library.cycle;
  if (!cycle.taskRunning.load()) return status(ReturnCode::Ok);
  MasterContext& context = library.master.context;
  cycle.inOperation.store(false);
  stopCycleTimer(library);
  // A supervision pass still bringing a slave back would take it up again after the INIT
  // request: the thread ends first.
  stopSupervisor(library);
  writeState(context, 0, ecat::al::kInit);
  for (int slave = 1; slave <= slaveLimit(context); ++slave) {
    dcSync0(context, static_cast<uint16_t>(slave), false, 0, 0);
  }
  return status(ReturnCode::Ok);
}

}  // namespace orvx
