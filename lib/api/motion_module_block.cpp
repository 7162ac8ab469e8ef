/*
 * Locates one axis's input and output blocks inside a device's process image, reads and writes
 * their little-endian fields in place, and converts values into the forms the motion functions
 * report or write. moduleAxisBlock returns an invalid block when either block would overrun the
 * device's data. rawDi packs the status bytes into a DI word that moduleAxisDi then reorders.
 */
#include "api/motion_module_block.h"

#include <algorithm>
#include <cmath>

#include "api/library.h"
#include "api/process_image.h"
#include "master/byte_order.h"

namespace orvx {
namespace {

// Motion-status bits copied into the raw word's low byte; bits 4 and 7 are dropped.
constexpr uint8_t kMotionStatusDiBits = 0x6F;
constexpr uint32_t kLargestRamp = 8388479;
constexpr uint16_t kRampUnit = 128;
constexpr int64_t kFarDistance = 0x3FFFFFFF;
constexpr int64_t kFarthest = 0x7FFFFFFF;

uint16_t bit(bool on, int position) {
  return on ? static_cast<uint16_t>(1u << position) : 0;
}

}  // namespace

int32_t ModuleAxisBlock::inI32(size_t offset) const {
  return static_cast<int32_t>(readLe32(in_ + offset));
}

void ModuleAxisBlock::putI32(size_t offset, int32_t value) {
  writeLe32(out_ + offset, static_cast<uint32_t>(value));
}

void ModuleAxisBlock::putU16(size_t offset, uint16_t value) {
  writeLe16(out_ + offset, value);
}

uint16_t ModuleAxisBlock::outU16(size_t offset) const {
  return readLe16(out_ + offset);
}

uint16_t ModuleAxisBlock::rawDi() const {
  const uint8_t a = in_[module_in::kStatusA];
  const uint8_t b = in_[module_in::kStatusB];
  // Status A bits 0–1 become high bits 0–1; status B bits 0, 1, 3, 4, 7 become high bits 2, 3, 4,
  // 5, 7; high bit 6 stays 0.
  const uint16_t high = bit(a & 0x01, 0) | bit(a & 0x02, 1) | bit(b & 0x01, 2) | bit(b & 0x02, 3) |
                        bit(b & 0x08, 4) | bit(b & 0x10, 5) | bit(b & 0x80, 7);
  return static_cast<uint16_t>(high << 8 | (in_[module_in::kMotionStatus] & kMotionStatusDiBits));
}

ModuleAxisBlock moduleAxisBlock(Library& library, uint16_t device, size_t axis) {
  const ImageSpan inputs = deviceInputs(library.master, device);
  const ImageSpan outputs = deviceOutputs(library.master, device);
  const size_t in = axis * module_in::kSize;
  const size_t out = axis * module_out::kSize;
  if (!inputs.holds(in, module_in::kSize) || !outputs.holds(out, module_out::kSize)) return {};
  return ModuleAxisBlock(inputs.data + in, outputs.data + out);
}

uint16_t moduleAxisDi(const ModuleAxisBlock& block) {
  const uint16_t raw = block.rawDi();
  // The home input feeds both bit 2 and bit 4; the raw high byte passes through unchanged.
  const uint16_t low = bit(raw & kRawNegativeLimit, 0) | bit(raw & kRawPositiveLimit, 1) |
                       bit(raw & kRawHome, 2) | bit(raw & kRawAlarm, 3) | bit(raw & kRawHome, 4) |
                       bit(raw & kRawServoReady, 5) | bit(raw & kRawBusy, 6);
  return static_cast<uint16_t>((raw & 0xFF00) | low);
}

uint16_t moduleRampField(uint32_t value) {
  // Integer division truncates, e.g. 1000 gives 7 and 8388479 gives 65534.
  return value > kLargestRamp ? 0xFFFF : static_cast<uint16_t>(value / kRampUnit);
}

int32_t farTarget(int32_t position, bool upwards) {
  // Summed in 64 bits: position 0x70000000 upwards gives 0xAFFFFFFF, clamped to 0x7FFFFFFF.
  const int64_t target = int64_t{position} + (upwards ? kFarDistance : -kFarDistance);
  return static_cast<int32_t>(std::clamp(target, -kFarthest, kFarthest));
}

int32_t scaledOffset(int64_t offset, double ratio) {
  const double scaled = std::round(static_cast<double>(offset) * ratio);
  // Infinities are not caught here; the clamp maps them to the range ends. Example: offset 5 with
  // ratio 0.5 rounds 2.5 to 3.
  if (std::isnan(scaled)) return 0;
  return static_cast<int32_t>(std::clamp(scaled, double{INT32_MIN}, double{INT32_MAX}));
}

}  // namespace orvx
