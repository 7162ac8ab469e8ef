// The counter channels of the maker's counter and encoder modules: the module kinds, where a
// channel's blocks lie in the module's process data (fixed offsets, little-endian), and the
// checks every encoder function makes before it acts, in one order.
//
// Threads: checkEncoderCall and the block accessors are used while libraryLock is held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/library.h"
#include "platform/critical_section.h"

namespace orvx {

// The kinds of counter module, as bits so that a function can list the ones it serves.
enum EncoderKind : unsigned {
  kLatchCounter = 1u << 0,     // QM-7119
  kCompareEncoder = 1u << 1,   // QM-7204
  kAbsoluteEncoder = 1u << 2,  // QM-7201, QM-7202
};

// QM-7119, channel c: inputs at 10 × c, one output byte at 2 × c.
namespace latch_counter {
inline constexpr size_t kInStride = 10;
inline constexpr size_t kOutStride = 2;
inline constexpr size_t kInSize = 10;
inline constexpr size_t kOutSize = 1;
inline constexpr size_t kStatus = 0;        // bit 0 counter reset acknowledged
inline constexpr size_t kTriggerCount = 1;  // bits 0 to 5
inline constexpr size_t kCount = 2;
inline constexpr size_t kLatched = 6;
inline constexpr size_t kControl = 0;  // output: bit 0 latch enable, bit 2 counter reset
inline constexpr uint8_t kResetAck = 0x01;
inline constexpr uint8_t kTriggerMask = 0x3F;
inline constexpr uint8_t kLatchEnable = 0x01;
inline constexpr uint8_t kCounterReset = 0x04;
}  // namespace latch_counter

// QM-7204, channel c: inputs at 22 × c, outputs at 20 × c.
namespace compare_encoder {
inline constexpr size_t kInStride = 22;
inline constexpr size_t kOutStride = 20;
inline constexpr size_t kInSize = 22;
inline constexpr size_t kOutSize = 19;
inline constexpr size_t kStatus = 0;  // bit 0 count load, bit 1 latch reset acknowledged
inline constexpr size_t kCompareStatus = 1;
inline constexpr size_t kCount = 2;
inline constexpr size_t kFirstExternal = 6;
inline constexpr size_t kSecondExternal = 10;
inline constexpr size_t kNextCompare = 14;
inline constexpr size_t kLatched = 18;
inline constexpr size_t kControl = 0;  // outputs from here on
inline constexpr size_t kPreset = 2;
inline constexpr size_t kExternalControl = 6;
inline constexpr size_t kEquidistantControl = 8;
inline constexpr size_t kEquidistantStart = 10;
inline constexpr size_t kEquidistantInterval = 14;
inline constexpr size_t kArrayControl = 18;
inline constexpr uint8_t kLoadAck = 0x01;
inline constexpr uint8_t kLatchResetAck = 0x02;
inline constexpr uint8_t kLatchReset = 0x02;
inline constexpr uint8_t kCountLoad = 0x08;
inline constexpr uint8_t kExternalEnable = 0x01;
inline constexpr uint8_t kRun = 0x01;
inline constexpr uint8_t kModeFlag = 0x02;
inline constexpr uint8_t kEquidistantRunning = 0x01;
inline constexpr uint8_t kArrayRunning = 0x02;
inline constexpr uint8_t kNextValid = 0x08;
}  // namespace compare_encoder

// QM-7201 and QM-7202, channel c: inputs at 10 × c.
namespace absolute_encoder {
inline constexpr size_t kInStride = 10;
inline constexpr size_t kInSize = 10;
inline constexpr size_t kState = 0;  // bit 3 counted when set, bit 2 when clear
inline constexpr size_t kFirstCount = 2;
inline constexpr size_t kSecondCount = 6;
inline constexpr uint8_t kCountWhenSet = 0x08;
inline constexpr uint8_t kCountWhenClear = 0x04;
}  // namespace absolute_encoder

// The kind of a product code (0 for none of them) and its channel count (0 for none).
unsigned encoderKindOf(uint32_t productCode);
uint16_t encoderChannelCount(uint32_t productCode);

// One channel's blocks in the process image; `out` is null for a module without outputs.
class ChannelBlock {
 public:
  ChannelBlock() = default;
  ChannelBlock(uint8_t* in, uint8_t* out) : in_(in), out_(out) {}

  uint8_t inByte(size_t offset) const { return in_[offset]; }
  int32_t inI32(size_t offset) const;
  bool outBits(size_t offset, uint8_t bits) const { return (out_[offset] & bits) != 0; }
  void setBits(size_t offset, uint8_t bits) { out_[offset] |= bits; }
  void clearBits(size_t offset, uint8_t bits) { out_[offset] &= static_cast<uint8_t>(~bits); }
  void putI32(size_t offset, int32_t value);

 private:
  uint8_t* in_ = nullptr;
  uint8_t* out_ = nullptr;
};

// What a function serves and how it is checked.
struct EncoderCall {
  unsigned kinds = 0;        // EncoderKind bits
  bool deviceChecks = true;  // 54, 57 and the identity; not for ORVX_GetEncCountingMode
};

struct EncoderTarget {
  uint16_t device = 0;
  uint16_t channel = 0;
  EncoderKind kind = kLatchCounter;
  ChannelBlock block;  // set when the call made the device checks
};

// Runs the checks; 0 with `target` filled, or the status the call returns.
int16_t checkEncoderCall(Library& library, uint32_t device, uint16_t channel,
                         const EncoderCall& call, EncoderTarget& target);

// The same, holding libraryLock for the checks alone (for calls that then go on the bus or wait
// for the module).
int16_t checkEncoderChannel(Library& library, uint32_t device, uint16_t channel,
                            const EncoderCall& call, EncoderTarget& target);

// Runs the checks under libraryLock and, when they pass, returns `act(target)` without the lock.
template <class Act>
int16_t afterEncoderChecks(Library& library, uint32_t device, uint16_t channel,
                           const EncoderCall& call, Act&& act) {
  EncoderTarget target;
  const int16_t failed = checkEncoderChannel(library, device, channel, call, target);
  return failed != 0 ? failed : act(target);
}

// Holds libraryLock, runs the checks and, when they pass, returns `act(target)`.
template <class Act>
int16_t withEncoderChannel(Library& library, uint32_t device, uint16_t channel,
                           const EncoderCall& call, Act&& act) {
  CriticalSectionGuard guard(library.cycle.libraryLock);
  EncoderTarget target;
  const int16_t failed = checkEncoderCall(library, device, channel, call, target);
  return failed != 0 ? failed : act(target);
}

}  // namespace orvx
