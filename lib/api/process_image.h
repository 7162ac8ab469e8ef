// Access to the process image from the caller's thread: where a device's data lies, the checks
// every image access makes first, and the copies of the whole output or input part.
//
// The image holds the outputs of all slaves in device order, then their inputs. The cycle tick
// sends the outputs and rewrites the inputs every period while it holds libraryLock; every
// access from a caller's thread holds the same lock for the access alone (ImageAccess), so that
// no value is read or written half before and half after a cycle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/library.h"
#include "platform/critical_section.h"

namespace orvx {

// A device's bytes in one part of the image.
struct ImageSpan {
  uint8_t* data = nullptr;
  size_t size = 0;

  bool holds(size_t offset, size_t width) const { return offset + width <= size; }
};

// The device's output or input bytes: its byte-mapped data, or for a device of fewer than 8 bits
// the bytes its bits touch. Empty for a device not below the device count, for a device without
// such data and for data that does not lie inside the image.
ImageSpan deviceOutputs(MasterInstance& master, uint32_t device);
ImageSpan deviceInputs(MasterInstance& master, uint32_t device);

enum class ImageGate {
  Open,               // go ahead
  NotOperational,     // a fresh state read found a slave below OP
  LowWorkingCounter,  // the last cycle's working counter was short: leave the image alone
};

// The checks before an image access. A stale aggregate state below OP is read afresh (on the
// bus) and the access goes ahead when every slave is in OP after all.
ImageGate checkImageAccess(Library& library);

// What an access ends with at a closed gate: 9 outside OP, 0 after a short cycle; -1 when the
// gate is open and the access goes ahead.
int16_t gateResult(ImageGate gate);

// Holds libraryLock for one access to the image; a tick under way finishes first. Never held
// across bus traffic, so the tick waits at most for a copy.
class ImageAccess {
 public:
  explicit ImageAccess(Library& library) : guard_(library.cycle.libraryLock) {}

 private:
  CriticalSectionGuard guard_;
};

// Whole-part copies as programs see the image: each device with at least 8 bits contributes
// bits / 8 bytes, packed in device order; the input part starts after all devices' output bytes.
// A copy stops at `length` (even inside a device) and at the end of the image.
void copyOutputsOut(MasterInstance& master, uint8_t* buffer, uint32_t length);
void copyInputsOut(MasterInstance& master, uint8_t* buffer, uint32_t length);
void copyOutputsIn(MasterInstance& master, const uint8_t* data, uint32_t length);

}  // namespace orvx
