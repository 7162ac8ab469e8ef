#include "api/cycle_task.h"

#include <algorithm>
#include <thread>

#include "api/axis_steps.h"
#include "api/model_table.h"
#include "api/motion_module_state.h"
#include "api/process_image.h"
#include "api/product_codes.h"
#include "master/process_data.h"
#include "platform/periodic_timer.h"

namespace orvx {
namespace {

constexpr size_t kAbsEncoderBlock = 10;
constexpr uint8_t kCountWhenSet = 0x08;    // state bit 3
constexpr uint8_t kCountWhenClear = 0x04;  // state bit 2

void exchangeProcessData(MasterContext& context, LibraryState& state) {
  // A segment without process data has nothing to miss: its cycle is complete at 0.
  if (sendProcessData(context, 0, false) == 0) {
    state.lastWkc.store(0);
    return;
  }
  state.lastWkc.store(receiveProcessData(context, 0, kCycleReceiveTimeout));
}

bool loadDefaultRunning(const LibraryState& state, uint16_t device) {
  const AdapterRecord& adapter = state.adapters[state.chosenAdapter];
  if (adapter.open == 0 || adapter.motionModules == nullptr) return false;
  if (!product::isMotionModule(state.deviceProductCode[device])) return false;
  if (state.devices[device].vendorId != kMakerVendorId) return false;
  const uint16_t index = state.motionModuleIndex[device];
  return index < state.motionModuleCount && adapter.motionModules[index].loadDefaultBusy != 0;
}

void runDeviceStep(MasterInstance& master, LibraryState& state, uint16_t device) {
  const uint32_t code = state.deviceProductCode[device];
  if (product::isMotionModule(code)) {
    runMotionModuleStep(state, device);
  } else if (product::isAbsoluteEncoderModule(code)) {
    updateAbsEncoderCheckCounts(master, state, device);
  } else if (state.driveAxisCount[device] != 0) {
    runDriveAxisStep(state, device);
  }
}

void runOperation(MasterInstance& master, LibraryState& state, uint16_t devices) {
  watchWorkingCounter(state);
  if (state.totalAxes != 0) snapshotAxisInputs(state);
  for (uint16_t device = 0; device < devices; ++device) runDeviceStep(master, state, device);
  if (state.totalAxes != 0) writeBackAxisOutputs(state);
}

}  // namespace

void cycleTick() {
  cycleTick(masterInstance(), libraryState());
}

void cycleTick(MasterInstance& master, LibraryState& state) {
  const uint16_t devices = std::min<uint16_t>(state.adapters[state.chosenAdapter].deviceCount,
                                              static_cast<uint16_t>(kMaxDevices));
  while (!state.libraryLock.tryEnter()) std::this_thread::yield();
  state.exchangeInProgress.store(true, std::memory_order_release);
  exchangeProcessData(master.context, state);
  for (uint16_t device = 0; device < devices; ++device) {
    if (loadDefaultRunning(state, device)) runLoadDefaultStep(state, device);
  }
  if (state.inOperation.load()) runOperation(master, state, devices);
  state.exchangeInProgress.store(false, std::memory_order_release);
  state.libraryLock.leave();
}

void watchWorkingCounter(LibraryState& state) {
  if (state.loadDefaultActive.load() != 0) return;
  if (state.lastWkc.load() >= state.expectedWkc.load()) {
    state.busFault.store(false);
    state.faultEdge.store(false);
    state.lowWkcCount.store(0);
    return;
  }
  const uint32_t count = state.lowWkcCount.load() + 1;
  state.lowWkcCount.store(count);
  if (count > state.lowWkcTolerance.load()) {
    state.faultEdge.store(!state.busFault.load());
    state.busFault.store(true);
  }
}

void updateAbsEncoderCheckCounts(MasterInstance& master, LibraryState& state, uint16_t device) {
  const size_t channels = state.deviceProductCode[device] == product::kQm7202 ? 4 : 2;
  const ImageSpan inputs = deviceInputs(master, device);
  auto& counts = state.absEncoderCheckCounts[device];
  for (size_t channel = 0; channel < channels; ++channel) {
    const size_t at = kAbsEncoderBlock * channel;
    if (!inputs.holds(at, 1)) break;
    const uint8_t encoderState = inputs.data[at];
    uint32_t& whenSet = counts[channel][0];
    uint32_t& whenClear = counts[channel][1];
    if ((encoderState & kCountWhenSet) != 0 && whenSet != UINT32_MAX) ++whenSet;
    if ((encoderState & kCountWhenClear) == 0 && whenClear != UINT32_MAX) ++whenClear;
  }
}

bool startCycleTimer(LibraryState& state, uint16_t periodMs) {
  stopCycleTimer(state);
  state.timerId = periodicTimerStart(std::max<uint16_t>(periodMs, 1), [] { cycleTick(); });
  return state.timerId != 0;
}

void stopCycleTimer(LibraryState& state) {
  if (state.timerId == 0) return;
  periodicTimerStop(state.timerId);
  state.timerId = 0;
}

}  // namespace orvx
