// The load-default sequence of a motion module, one step per cycle: the module is taken to
// PRE-OP, its load-default object 0xF008 unlocked and given the value (1 restores the settings at
// once; any other value is a triggered load that the module counts and may report as failed),
// and the module is brought back to OP. The status tells how it ended.
#include <algorithm>

#include "api/axis_steps.h"
#include "api/library.h"
#include "api/return_codes.h"
#include "api/sdo_access.h"
#include "master/ethercat_protocol.h"
#include "master/state.h"

namespace orvx {
namespace {

constexpr uint16_t kLoadDefault = 0xF008;
constexpr uint8_t kUnlock = 1;
constexpr uint8_t kCounter = 2;
constexpr uint8_t kValue = 3;
constexpr uint8_t kTrigger = 4;
constexpr uint8_t kFailure = 5;
constexpr uint32_t kUnlockValue = 0x3C5AE19D;
constexpr uint8_t kRestoreAtOnce = 1;
constexpr uint8_t kTries = 10;
constexpr uint32_t kPreOpWaitMs = 5000;
constexpr uint32_t kLoadWaitMs = 10000;
constexpr uint32_t kOpWaitMs = 10000;
constexpr uint8_t kBackToOp = 20;
constexpr uint8_t kAwaitOp = 21;
constexpr int32_t kModuleWorkingCounter = 3;  // a module's share of a full exchange

struct LoadDefaultRun {
  Library& library;
  uint16_t device;
  MotionModuleState& module;

  uint16_t slave() const { return static_cast<uint16_t>(device + 1); }
  uint8_t& step() { return module.loadDefaultStep; }

  // Counts a cycle of a wait; true once `ms` have passed.
  bool waitedMs(uint32_t ms) {
    const uint32_t cycles = ms / std::max<uint16_t>(library.cycle.periodMs.load(), 1);
    return module.loadDefaultCycles++ >= cycles;
  }
  bool slaveIn(uint16_t state) {
    return stateCheck(library.master.context, slave(), state, 0) == state;
  }
  void fail(ReturnCode code) { module.loadDefaultStatus = static_cast<uint16_t>(status(code)); }
  // A value that did not read back: write it again, at most ten times in all.
  void retry() {
    if (++module.loadDefaultRetries >= kTries) {
      fail(ReturnCode::LoadDefaultNoReadback);
      step() = kBackToOp;
    } else {
      --step();
    }
  }
  void end() {
    if (module.loadDefaultStatus ==
        static_cast<uint16_t>(status(ReturnCode::LoadDefaultInProgress))) {
      module.loadDefaultStatus = 0;
    }
    module.loadDefaultBusy.store(false);
    library.motion.loadDefaultActive.fetch_sub(1);
  }
};

// Steps 0 to 5: PRE-OP, unlocked, the value written and read back.
void stepUnlock(LoadDefaultRun& run) {
  uint8_t& step = run.step();
  Library& library = run.library;
  switch (step) {
    case 0:
      run.module.loadDefaultCycles = 0;
      step = 1;
      return;
    case 1:
      // The tries are counted from here: a write repeated after a failed read-back must not
      // start the count again, or a value that never takes would be tried for ever.
      run.module.loadDefaultRetries = 0;
      if (run.slaveIn(ecat::al::kPreOp)) {
        step = 2;
      } else if (run.waitedMs(kPreOpWaitMs)) {
        run.fail(ReturnCode::LoadDefaultNoPreOp);
        step = kBackToOp;
      }
      return;
    case 2:
      writeSdo32(library, run.device, kLoadDefault, kUnlock, kUnlockValue);
      step = 3;
      return;
    case 3: {
      uint32_t unlock = 0;
      readSdo32(library, run.device, kLoadDefault, kUnlock, unlock);
      if (unlock == kUnlockValue) {
        run.module.loadDefaultRetries = 0;
        step = 4;
      } else {
        run.retry();
      }
      return;
    }
    case 4:
      writeSdo8(library, run.device, kLoadDefault, kValue, run.module.loadDefaultValue);
      step = 5;
      return;
    default: {
      uint8_t value = 0;
      readSdo8(library, run.device, kLoadDefault, kValue, value);
      if (value != run.module.loadDefaultValue) {
        run.retry();
      } else {
        step = value == kRestoreAtOnce ? kBackToOp : 6;
      }
      return;
    }
  }
}

// Steps 6 to 11: the triggered load, its failure flag and the module's load counter.
void stepTriggeredLoad(LoadDefaultRun& run) {
  uint8_t& step = run.step();
  Library& library = run.library;
  MotionModuleState& module = run.module;
  switch (step) {
    case 6:
      readSdo16(library, run.device, kLoadDefault, kCounter, module.loadCounter);
      step = 7;
      return;
    case 7:
      writeSdo8(library, run.device, kLoadDefault, kTrigger, 0);
      step = 8;
      return;
    case 8:
      writeSdo8(library, run.device, kLoadDefault, kTrigger, 1);
      module.loadDefaultCycles = 0;
      step = 9;
      return;
    case 9:
      if (run.waitedMs(kLoadWaitMs)) step = 10;
      return;
    case 10: {
      uint8_t failure = 0;
      readSdo8(library, run.device, kLoadDefault, kFailure, failure);
      if (failure != 0) run.fail(ReturnCode::LoadDefaultModuleFailed);
      step = failure != 0 ? kBackToOp : 11;
      return;
    }
    default: {
      uint16_t counter = 0;
      readSdo16(library, run.device, kLoadDefault, kCounter, counter);
      if (counter != static_cast<uint16_t>(module.loadCounter + 1)) {
        run.fail(ReturnCode::LoadDefaultCounterStuck);
      }
      step = kBackToOp;
      return;
    }
  }
}

// Steps 20 and 21: back to OP, done once the exchange has it back too.
void stepBackToOp(LoadDefaultRun& run) {
  Library& library = run.library;
  if (run.step() == kBackToOp) {
    writeState(library.master.context, run.slave(), ecat::al::kOp);
    run.module.loadDefaultOpRequested.store(true);
    run.module.loadDefaultCycles = 0;
    run.step() = kAwaitOp;
    return;
  }
  const CycleState& cycle = library.cycle;
  const int32_t others = library.motion.loadDefaultActive.load() - 1;
  const int32_t wanted = cycle.expectedWkc.load() - kModuleWorkingCounter * others;
  if (run.slaveIn(ecat::al::kOp) && cycle.lastWkc.load() >= wanted) {
    run.end();
  } else if (run.waitedMs(kOpWaitMs)) {
    run.fail(ReturnCode::LoadDefaultNoOp);
    run.end();
  }
}

}  // namespace

void runLoadDefaultStep(Library& library, uint16_t device) {
  MotionModuleState* module = library.motion.moduleOf(device);
  if (module == nullptr || !module->loadDefaultBusy.load()) return;
  LoadDefaultRun run{library, device, *module};
  const uint8_t step = module->loadDefaultStep;
  if (step <= 5) {
    stepUnlock(run);
  } else if (step < kBackToOp) {
    stepTriggeredLoad(run);
  } else {
    stepBackToOp(run);
  }
}

}  // namespace orvx
