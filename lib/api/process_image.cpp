/*
 * Locates each device's bytes in the master's image, gates image access on OP and the working
 * counter, and copies whole output or input parts between the image and a caller's buffer. A
 * device's span comes from its mapped pointer and size, clipped to the image. The whole-part
 * copies instead walk the slaves in order and pack each device's whole bytes one after another
 * from the start of the part.
 */
#include "api/process_image.h"

#include <algorithm>
#include <cstring>

#include "api/return_codes.h"
#include "master/ethercat_protocol.h"
#include "master/state.h"

namespace orvx {
namespace {

ImageSpan spanInImage(MasterInstance& master, uint8_t* data, uint32_t bytes, uint16_t bits,
                      uint8_t startBit) {
  // A byte count wins; otherwise the bits from startBit are rounded up to whole bytes: startBit 5
  // and 4 bits give (5 + 4 + 7) / 8 = 2 bytes.
  const size_t size = bytes != 0 ? bytes : bits > 0 ? (startBit + bits + 7u) / 8u : 0;
  if (data == nullptr || size == 0) return {};
  const auto begin = reinterpret_cast<uintptr_t>(master.image.data());
  const uintptr_t end = begin + master.image.size();
  const auto at = reinterpret_cast<uintptr_t>(data);
  // The data must start inside the image, and the span is clipped at its end: starting at 96 of a
  // 100-byte image, 8 bytes shrink to 4.
  if (at < begin || at >= end) return {};
  return {data, std::min<size_t>(size, end - at)};
}

uint32_t devicePartBytes(const SlaveRecord& slave, bool outputs) {
  const uint16_t bits = outputs ? slave.outputBits : slave.inputBits;
  // Only whole bytes count: 12 bits give 1 byte, and 7 bits give 0, so the device is skipped in
  // the whole-part copies.
  return bits >= 8 ? bits / 8u : 0;
}

// Where the input part starts for the whole-part copies.
uint32_t inputPartStart(const MasterContext& context) {
  uint32_t start = 0;
  for (int slave = 1; slave <= slaveLimit(context); ++slave) {
    start += devicePartBytes(context.slaves[slave], true);
  }
  return start;
}

// Copies device by device between the caller's bytes and the image part starting at `base`.
void copyPart(MasterInstance& master, bool outputs, uint32_t base, uint8_t* caller, uint32_t length,
              bool intoImage) {
  const MasterContext& context = master.context;
  const size_t imageSize = master.image.size();
  uint32_t done = 0;
  // With devices of 2, 0 and 3 bytes and length 4: 2 bytes are copied, the empty device is
  // skipped, then 2 of the 3, and the loop ends at length.
  for (int slave = 1; slave <= slaveLimit(context) && done < length; ++slave) {
    const uint32_t bytes = devicePartBytes(context.slaves[slave], outputs);
    if (bytes == 0) continue;
    if (base + done >= imageSize) return;
    const size_t count = std::min<size_t>({bytes, length - done, imageSize - (base + done)});
    uint8_t* image = master.image.data() + base + done;
    if (intoImage) {
      std::memcpy(image, caller + done, count);
    } else {
      std::memcpy(caller + done, image, count);
    }
    done += static_cast<uint32_t>(count);
  }
}

}  // namespace

ImageSpan deviceOutputs(MasterInstance& master, uint32_t device) {
  if (device >= libraryDeviceCount(master.context)) return {};
  const SlaveRecord& slave = slaveOfDevice(master.context, device);
  return spanInImage(master, slave.outputs, slave.outputBytes, slave.outputBits,
                     slave.outputStartBit);
}

ImageSpan deviceInputs(MasterInstance& master, uint32_t device) {
  if (device >= libraryDeviceCount(master.context)) return {};
  const SlaveRecord& slave = slaveOfDevice(master.context, device);
  return spanInImage(master, slave.inputs, slave.inputBytes, slave.inputBits, slave.inputStartBit);
}

ImageGate checkImageAccess(Library& library) {
  MasterContext& context = library.master.context;
  // The cached aggregate state is tried first; the bus read runs only when it is below OP.
  if ((slaveState(context.slaves[0]) & ecat::al::kStateMask) != ecat::al::kOp &&
      readState(context) != ecat::al::kOp) {
    return ImageGate::NotOperational;
  }
  const CycleState& cycle = library.cycle;
  // The working counters are atomics, read here without the lock.
  if (cycle.lastWkc.load() < cycle.expectedWkc.load()) return ImageGate::LowWorkingCounter;
  return ImageGate::Open;
}

int16_t gateResult(ImageGate gate) {
  switch (gate) {
    case ImageGate::NotOperational:
      return status(ReturnCode::NotOperational);
    case ImageGate::LowWorkingCounter:
      return status(ReturnCode::Ok);
    case ImageGate::Open:
      break;
  }
  // -1 is the open gate's value, below every status a closed gate returns, so callers test for >=
  // 0.
  return -1;
}

void copyOutputsOut(MasterInstance& master, uint8_t* buffer, uint32_t length) {
  copyPart(master, true, 0, buffer, length, false);
}

void copyInputsOut(MasterInstance& master, uint8_t* buffer, uint32_t length) {
  copyPart(master, false, inputPartStart(master.context), buffer, length, false);
}

void copyOutputsIn(MasterInstance& master, const uint8_t* data, uint32_t length) {
  // Only the intoImage direction copies from data, so the caller's bytes are read and never
  // written.
  copyPart(master, true, 0, const_cast<uint8_t*>(data), length, true);
}

}  // namespace orvx
