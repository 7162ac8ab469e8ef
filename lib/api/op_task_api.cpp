// Starting and stopping cyclic operation: SAFE-OP confirmed, the cycle timer started, OP
// requested and awaited; on stop the timer ends before the slaves are sent back to INIT.
#include <algorithm>
#include <array>

#include "Orvxlib.h"
#include "api/cycle_task.h"
#include "api/eeprom_access.h"
#include "api/return_codes.h"
#include "api/supervisor.h"
#include "master/datagram_services.h"
#include "master/dc.h"
#include "master/process_data.h"
#include "master/state.h"
#include "platform/clock.h"

using namespace orvx;

namespace {

constexpr uint32_t kSafeOpWait = 8000000;  // µs
constexpr int kSafeOpPolls = 41;
constexpr int kOpPolls = 51;
constexpr uint32_t kStatePollPause = 100000;
constexpr uint32_t kMinimumTolerance = 3;
constexpr size_t kEepromImageBytes = 2048;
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
void awaitSafeOp(MasterContext& context, LibraryState& state) {
  stateCheck(context, 0, ecat::al::kSafeOp, kSafeOpWait);
  pollState(context, ecat::al::kSafeOp, kSafeOpPolls);
  const GroupRecord& group = context.groups[0];
  state.expectedWkc.store(2 * group.expectedOutputWkc + group.expectedInputWkc);
  context.slaves[0].state = ecat::al::kOp;
  sendProcessData(context, 0, false);
  receiveProcessData(context, 0, kCycleReceiveTimeout);
}

// The EEPROM reads of the start took the EEPROMs from the slaves' own processors; give them back.
void returnEeproms(MasterContext& context) {
  bwr(*context.port, 0, ecat::reg::kEepromConfig, 1, &kEepromToPdi, kRegisterWriteTimeout);
  bwr(*context.port, 0, ecat::reg::kEepromConfig, 0, nullptr, kRegisterWriteTimeout);
}

// Switches SYNC0 on for the modules whose EEPROM revision asks for it.
void startSync0(MasterInstance& master) {
  std::array<uint8_t, kEepromImageBytes> eeprom{};
  for (uint16_t device = 0; device < libraryDeviceCount(master.context); ++device) {
    eeprom.fill(0);
    readEeprom(master, device, kEepromImageBytes, eeprom.data());
    if (eeprom[kRevisionLowByte] == kSync0Revision) {
      dcSync0(master.context, static_cast<uint16_t>(device + 1), true, kSync0CycleNs, 0);
    }
  }
}

void completeStart(MasterInstance& master, LibraryState& state, uint32_t tolerance) {
  startSync0(master);
  state.lowWkcTolerance.store(std::max(tolerance, kMinimumTolerance));
  state.inOperation.store(true);
  state.taskRunning.store(true);
  returnEeproms(master.context);
}

}  // namespace

extern "C" ORVX_API int16_t ORVX_StartDeviceOpTask(int32_t /*reserved*/, uint16_t periodMs,
                                                   uint32_t tolerance) {
  LibraryState& state = libraryState();
  MasterInstance& master = masterInstance();
  MasterContext& context = master.context;
  state.taskRunning.store(false);
  state.inOperation.store(false);
  // A timer left by an earlier start would go on ticking with nobody to stop it.
  stopCycleTimer(state);
  if (!master.portOpen.load() || state.adapters[state.chosenAdapter].open == 0) {
    return status(ReturnCode::NotOperational);
  }
  awaitSafeOp(context, state);
  const uint16_t period = std::max<uint16_t>(periodMs, 1);
  if (!startCycleTimer(state, period)) return status(ReturnCode::NotOperational);
  state.cyclePeriodMs.store(period);
  writeState(context, 0);
  int reached = pollState(context, ecat::al::kOp, kOpPolls);
  if (reached != ecat::al::kOp) reached = readState(context);
  if (reached == ecat::al::kOp) {
    completeStart(master, state, tolerance);
    return status(ReturnCode::Ok);
  }
  // The timer keeps exchanging process data so that slaves still on their way can follow;
  // ORVX_Close (or the next start) stops it.
  returnEeproms(context);
  return status(ReturnCode::NotOperational);
}

extern "C" ORVX_API int16_t ORVX_StopDeviceOpTask(int32_t /*reserved*/) {
  LibraryState& state = libraryState();
  if (!state.taskRunning.load()) return status(ReturnCode::Ok);
  MasterContext& context = masterContext();
  state.inOperation.store(false);
  stopCycleTimer(state);
  context.slaves[0].state = ecat::al::kInit;
  writeState(context, 0);
  for (int slave = 1; slave <= slaveLimit(context); ++slave) {
    dcSync0(context, static_cast<uint16_t>(slave), false, 0, 0);
  }
  requestSupervisorStop(state);
  return status(ReturnCode::Ok);
}
