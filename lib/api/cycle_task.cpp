/*
 * Runs the periodic cycle under libraryLock, with exchangeInProgress true for the whole locked
 * span. Each tick exchanges process data and stores the working counter, then runs the
 * load-default step of each busy motion module. Once inOperation is set it also runs, in order,
 * the watchdog, the axis input snapshot, the per-device steps and the axis write-back.
 * startCycleTimer and stopCycleTimer own the timer whose callback is cycleTick.
 */
#include "api/cycle_task.h"

#include <algorithm>

#include "api/axis_steps.h"
#include "api/encoder_channel.h"
#include "api/model_table.h"
#include "api/process_image.h"
#include "api/product_codes.h"
#include "master/process_data.h"
#include "platform/periodic_timer.h"

namespace orvx {
namespace {

void exchangeProcessData(MasterContext& context, CycleState& cycle) {
  // A segment without process data has nothing to miss: its cycle is complete at 0.
  if (sendProcessData(context, 0, false) == 0) {
    cycle.lastWkc.store(0);
    return;
  }
  // The working counter the receive returns within kCycleReceiveTimeout µs becomes lastWkc, which
  // the watchdog compares with expectedWkc.
  cycle.lastWkc.store(receiveProcessData(context, 0, kCycleReceiveTimeout));
}

bool loadDefaultRunning(Library& library, uint16_t device) {
  // Nothing qualifies until an initialisation has marked the chosen adapter open. After that, only
  // a motion module with the maker's vendor ID and its busy flag set qualifies.
  if (library.adapters.chosenRecord().open == 0) return false;
  if (!product::isMotionModule(library.devices.productCode[device])) return false;
  if (library.devices.records[device].vendorId != kMakerVendorId) return false;
  const MotionModuleState* module = library.motion.moduleOf(device);
  return module != nullptr && module->loadDefaultBusy.load();
}

void runDeviceStep(Library& library, uint16_t device) {
  // Kinds are tested in this order, so each device gets at most one of the three steps.
  const uint32_t code = library.devices.productCode[device];
  if (product::isMotionModule(code)) {
    runMotionModuleStep(library, device);
  } else if (product::isAbsoluteEncoderModule(code)) {
    updateAbsEncoderCheckCounts(library, device);
  } else if (library.drives.axisCount[device] != 0) {
    runDriveAxisStep(library, device);
  }
}

void runOperation(Library& library, uint16_t devices) {
  watchWorkingCounter(library);
  const bool axes = library.drives.totalAxes != 0;
  // Inputs are copied before any device step and written back after all of them, so every step in
  // a tick sees the same inputs.
  if (axes) snapshotAxisInputs(library);
  for (uint16_t device = 0; device < devices; ++device) runDeviceStep(library, device);
  if (axes) writeBackAxisOutputs(library);
}

}  // namespace

void cycleTick(Library& library) {
  CycleState& cycle = library.cycle;
  // Capping at kMaxDevices keeps the per-device tables from being indexed past their end.
  const uint16_t devices = std::min<uint16_t>(library.adapters.chosenRecord().deviceCount,
                                              static_cast<uint16_t>(kMaxDevices));
  // Waits asleep while a caller holds the lock; the lock lends the caller the tick's priority
  // meanwhile, so the wait is as short as the caller's image access.
  cycle.libraryLock.enter();
  cycle.exchangeInProgress.store(true, std::memory_order_release);
  exchangeProcessData(library.master.context, cycle);
  cycle.exchanges.fetch_add(1, std::memory_order_relaxed);
  for (uint16_t device = 0; device < devices; ++device) {
    if (loadDefaultRunning(library, device)) runLoadDefaultStep(library, device);
  }
  if (cycle.inOperation.load()) runOperation(library, devices);
  cycle.exchangeInProgress.store(false, std::memory_order_release);
  cycle.libraryLock.leave();
}

void watchWorkingCounter(Library& library) {
  if (library.motion.loadDefaultActive.load() != 0) return;
  CycleState& cycle = library.cycle;
  if (cycle.lastWkc.load() >= cycle.expectedWkc.load()) {
    cycle.busFault.store(false);
    cycle.faultEdge.store(false);
    cycle.lowWkcCount.store(0);
    return;
  }
  const uint32_t count = cycle.lowWkcCount.load() + 1;
  cycle.lowWkcCount.store(count);
  // Example: with tolerance 3, short cycles 1 to 3 only count. The fourth sets busFault and
  // faultEdge, and the fifth clears faultEdge because busFault is already set.
  if (count > cycle.lowWkcTolerance.load()) {
    cycle.faultEdge.store(!cycle.busFault.load());
    cycle.busFault.store(true);
  }
}

void updateAbsEncoderCheckCounts(Library& library, uint16_t device) {
  namespace ae = absolute_encoder;
  const size_t channels = encoderChannelCount(library.devices.productCode[device]);
  const ImageSpan inputs = deviceInputs(library.master, device);
  auto& counts = library.encoders.absCheckCounts[device];
  for (size_t channel = 0; channel < channels; ++channel) {
    const size_t at = ae::kInStride * channel;
    if (!inputs.holds(at, 1)) break;
    const uint8_t encoderState = inputs.data[at];
    uint32_t& whenSet = counts[channel][0];
    uint32_t& whenClear = counts[channel][1];
    // Both counts stop at UINT32_MAX instead of wrapping to zero.
    if ((encoderState & ae::kCountWhenSet) != 0 && whenSet != UINT32_MAX) ++whenSet;
    if ((encoderState & ae::kCountWhenClear) == 0 && whenClear != UINT32_MAX) ++whenClear;
  }
}

bool startCycleTimer(Library& library, uint16_t periodMs) {
  stopCycleTimer(library);
  // Any running timer is stopped first. A period of 0 becomes 1 ms, and a timer id of 0 means no
  // timer runs.
  library.cycle.timerId =
      periodicTimerStart(std::max<uint16_t>(periodMs, 1), [&library] { cycleTick(library); });
  return library.cycle.timerId != 0;
}

void stopCycleTimer(Library& library) {
  if (library.cycle.timerId == 0) return;
  periodicTimerStop(library.cycle.timerId);
  library.cycle.timerId = 0;
}

}  // namespace orvx
