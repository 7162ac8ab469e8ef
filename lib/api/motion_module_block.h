// The process-data blocks of one motion module axis: `MotionModuleAxisIn` (36 bytes, at axis ×
// 36 in the module's inputs) and `MotionModuleAxisOut` (30 bytes, at axis × 30 in its outputs),
// little-endian, read and written in place in the process image.
//
// Threads: used only while libraryLock is held.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvx {

struct Library;

namespace module_in {
inline constexpr size_t kSize = 36;
inline constexpr size_t kCounterStatus = 0;  // bit 2: encoder counter load acknowledged
inline constexpr size_t kEncoder = 2;
inline constexpr size_t kStatusA = 6;        // bit 0, bit 1 servo ready, bit 5 blocks moves
inline constexpr size_t kStatusB = 7;        // bits 0, 1, 3 negative limit, 4 positive limit, 7
inline constexpr size_t kMotionStatus = 16;  // bit 0 busy, bit 2 home input, bit 3 alarm
inline constexpr size_t kPosition = 18;
inline constexpr size_t kVelocity = 22;
inline constexpr size_t kLatchedPosition = 32;
}  // namespace module_in

namespace module_out {
inline constexpr size_t kSize = 30;
inline constexpr size_t kCounterControl = 0;  // bit 1 load encoder, bit 2 load position
inline constexpr size_t kEncoderValue = 2;
inline constexpr size_t kPositionValue = 6;
inline constexpr size_t kServoControl = 10;   // bit 0 servo on, bit 1 alarm reset
inline constexpr size_t kMotionControl = 12;  // bit 0 start, bit 1 stop
inline constexpr size_t kTargetPosition = 14;
inline constexpr size_t kVelocity = 18;
inline constexpr size_t kMoveCommand = 22;
inline constexpr size_t kAcceleration = 24;
inline constexpr size_t kDeceleration = 26;
inline constexpr size_t kHomingControl = 28;
}  // namespace module_out

// Bits of the fields above.
inline constexpr uint8_t kEncoderLoadAck = 0x04;
inline constexpr uint8_t kStatusAServoReady = 0x02;
inline constexpr uint8_t kStatusABlocked = 0x20;
inline constexpr uint8_t kStatusBNegativeLimit = 0x08;
inline constexpr uint8_t kStatusBPositiveLimit = 0x10;
inline constexpr uint8_t kMotionBusy = 0x01;
inline constexpr uint8_t kLoadEncoder = 0x02;
inline constexpr uint8_t kLoadPosition = 0x04;
inline constexpr uint8_t kServoOn = 0x01;
inline constexpr uint8_t kAlarmReset = 0x02;
inline constexpr uint8_t kStartBit = 0x01;
inline constexpr uint8_t kStopBit = 0x02;
inline constexpr uint16_t kMoveAbsolute = 1;
inline constexpr uint16_t kMoveRelative = 2;
inline constexpr uint16_t kChangeFlag = 0x1000;

// Bits of the raw DI word built from the input block.
inline constexpr uint16_t kRawBusy = 1u << 0;
inline constexpr uint16_t kRawHome = 1u << 2;
inline constexpr uint16_t kRawAlarm = 1u << 3;
inline constexpr uint16_t kRawServoReady = 1u << 9;
inline constexpr uint16_t kRawNegativeLimit = 1u << 12;
inline constexpr uint16_t kRawPositiveLimit = 1u << 13;

class ModuleAxisBlock {
 public:
  ModuleAxisBlock() = default;
  ModuleAxisBlock(uint8_t* in, uint8_t* out) : in_(in), out_(out) {}

  // Both blocks lie inside the module's data.
  bool valid() const { return in_ != nullptr && out_ != nullptr; }

  uint8_t inByte(size_t offset) const { return in_[offset]; }
  int32_t inI32(size_t offset) const;
  bool busy() const { return (in_[module_in::kMotionStatus] & kMotionBusy) != 0; }
  bool servoReady() const { return (in_[module_in::kStatusA] & kStatusAServoReady) != 0; }
  int32_t position() const { return inI32(module_in::kPosition); }
  // The raw 16-bit DI word: low byte the motion status and 0x6F, high byte the status bits.
  uint16_t rawDi() const;

  void setBits(size_t offset, uint8_t bits) { out_[offset] |= bits; }
  void clearBits(size_t offset, uint8_t bits) { out_[offset] &= static_cast<uint8_t>(~bits); }
  bool outBits(size_t offset, uint8_t bits) const { return (out_[offset] & bits) != 0; }
  void putI32(size_t offset, int32_t value);
  void putU16(size_t offset, uint16_t value);
  uint16_t outU16(size_t offset) const;

 private:
  uint8_t* in_ = nullptr;
  uint8_t* out_ = nullptr;
};

// The blocks of `axis` (0 to 3) of the device's module; invalid when they do not lie inside its
// process data.
ModuleAxisBlock moduleAxisBlock(Library& library, uint16_t device, size_t axis);

// The DI word ORVX_MC_GetAxisDI reports for a motion module axis.
uint16_t moduleAxisDi(const ModuleAxisBlock& block);

// A ramp as the module takes it: value / 128, 0xFFFF above 8388479.
uint16_t moduleRampField(uint32_t value);

// The target of a velocity move: 0x3FFFFFFF counts beyond `position` in the direction of
// travel (positive: upwards; zero counts as downwards), within ±0x7FFFFFFF.
int32_t farTarget(int32_t position, bool upwards);

// offset × ratio rounded half away from zero, within the 32-bit range (0 for a ratio that is
// not a number).
int32_t scaledOffset(int64_t offset, double ratio);

}  // namespace orvx
