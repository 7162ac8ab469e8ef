// The encoder functions that read or write the process data at once: counts, latch counts,
// enable bits, the next compare position, absolute encoder states and the check counters.
#include "api/encoder_api.h"

#include <initializer_list>

#include "api/encoder_channel.h"
#include "api/return_codes.h"

namespace orvx {
namespace {

namespace lc = latch_counter;
namespace ce = compare_encoder;
namespace ae = absolute_encoder;

// Each mask lists the channel kinds a function accepts. kCounters accepts either a latch counter
// or a compare encoder.
constexpr EncoderCall kCounters{kLatchCounter | kCompareEncoder};
constexpr EncoderCall kLatchCounterOnly{kLatchCounter};
constexpr EncoderCall kCompareOnly{kCompareEncoder};
constexpr EncoderCall kAbsolute{kAbsoluteEncoder};

// Returns true as soon as any one pointer is null.
bool anyNull(std::initializer_list<const void*> pointers) {
  for (const void* pointer : pointers) {
    if (pointer == nullptr) return true;
  }
  return false;
}

int16_t ok() {
  return status(ReturnCode::Ok);
}

int16_t invalid() {
  return status(ReturnCode::InvalidArgument);
}

// Reads one output bit as 0 or 1.
template <size_t Offset, uint8_t Bit>
int16_t readEnable(Library& library, uint32_t device, uint16_t channel, const EncoderCall& call,
                   int16_t* enabled) {
  // Output pointers are checked before the channel lookup, so a null pointer gives InvalidArgument
  // whatever the device or channel.
  if (enabled == nullptr) return invalid();
  return withEncoderChannel(library, device, channel, call, [&](EncoderTarget& t) {
    *enabled = t.block.outBits(Offset, Bit) ? 1 : 0;
    return ok();
  });
}

// Sets or clears one output bit, leaving the others as they are.
template <size_t Offset, uint8_t Bit>
int16_t writeEnable(Library& library, uint32_t device, uint16_t channel, const EncoderCall& call,
                    uint8_t enable) {
  return withEncoderChannel(library, device, channel, call, [&](EncoderTarget& t) {
    // Only the given bit changes: any nonzero enable sets it, and 0 clears it. The other bits of
    // that output byte keep their values.
    if (enable != 0) {
      t.block.setBits(Offset, Bit);
    } else {
      t.block.clearBits(Offset, Bit);
    }
    return ok();
  });
}

// Two 32-bit inputs of the channel.
int16_t readPair(Library& library, uint32_t device, uint16_t channel, const EncoderCall& call,
                 size_t firstAt, size_t secondAt, int32_t* first, int32_t* second) {
  // Both pointers must be non-null before either value is read, so a failure never writes half of
  // the pair.
  if (anyNull({first, second})) return invalid();
  return withEncoderChannel(library, device, channel, call, [&](EncoderTarget& t) {
    *first = t.block.inI32(firstAt);
    *second = t.block.inI32(secondAt);
    return ok();
  });
}

}  // namespace

int16_t getEncCount(Library& library, uint32_t device, uint16_t channel, int32_t* count) {
  if (count == nullptr) return invalid();
  // The count sits at the same input offset in both layouts, so one read serves either channel
  // kind. The latched count below needs a per-kind offset.
  static_assert(lc::kCount == ce::kCount);
  return withEncoderChannel(library, device, channel, kCounters, [&](EncoderTarget& t) {
    *count = t.block.inI32(lc::kCount);
    return ok();
  });
}

int16_t getEnableEncLatch(Library& library, uint32_t device, uint16_t channel, int16_t* enabled) {
  return readEnable<lc::kControl, lc::kLatchEnable>(library, device, channel, kLatchCounterOnly,
                                                    enabled);
}

int16_t setEnableEncLatch(Library& library, uint32_t device, uint16_t channel, uint8_t enable) {
  return writeEnable<lc::kControl, lc::kLatchEnable>(library, device, channel, kLatchCounterOnly,
                                                     enable);
}

int16_t getEncLatchCount(Library& library, uint32_t device, uint16_t channel, int32_t* count) {
  if (count == nullptr) return invalid();
  return withEncoderChannel(library, device, channel, kCounters, [&](EncoderTarget& t) {
    *count = t.block.inI32(t.kind == kLatchCounter ? lc::kLatched : ce::kLatched);
    return ok();
  });
}

int16_t getEncLatchTriggerCount(Library& library, uint32_t device, uint16_t channel,
                                int16_t* count) {
  if (count == nullptr) return invalid();
  return withEncoderChannel(library, device, channel, kLatchCounterOnly, [&](EncoderTarget& t) {
    *count = t.block.inByte(lc::kTriggerCount) & lc::kTriggerMask;
    return ok();
  });
}

int16_t getEnableEncExLatch(Library& library, uint32_t device, uint16_t channel, int16_t* enabled) {
  return readEnable<ce::kExternalControl, ce::kExternalEnable>(library, device, channel,
                                                               kCompareOnly, enabled);
}

int16_t setEnableEncExLatch(Library& library, uint32_t device, uint16_t channel, uint8_t enable) {
  return writeEnable<ce::kExternalControl, ce::kExternalEnable>(library, device, channel,
                                                                kCompareOnly, enable);
}

int16_t getEncExLatchCount(Library& library, uint32_t device, uint16_t channel, int32_t* first,
                           int32_t* second) {
  return readPair(library, device, channel, kCompareOnly, ce::kFirstExternal, ce::kSecondExternal,
                  first, second);
}

int16_t getEncNextComparePos(Library& library, uint32_t device, uint16_t channel, int16_t* valid,
                             int32_t* position) {
  if (anyNull({valid, position})) return invalid();
  return withEncoderChannel(library, device, channel, kCompareOnly, [&](EncoderTarget& t) {
    // The compare position is read only while the next-valid bit is set. Otherwise 0 is returned,
    // so a leftover value in the input is never reported as pending.
    const bool pending = (t.block.inByte(ce::kCompareStatus) & ce::kNextValid) != 0;
    *valid = pending ? 1 : 0;
    *position = pending ? t.block.inI32(ce::kNextCompare) : 0;
    return ok();
  });
}

int16_t getAbsEncState(Library& library, uint32_t device, uint16_t channel, int16_t* state) {
  if (state == nullptr) return invalid();
  return withEncoderChannel(library, device, channel, kAbsolute, [&](EncoderTarget& t) {
    *state = t.block.inByte(ae::kState);
    return ok();
  });
}

int16_t getAbsEncCount(Library& library, uint32_t device, uint16_t channel, int32_t* first,
                       int32_t* second) {
  return readPair(library, device, channel, kAbsolute, ae::kFirstCount, ae::kSecondCount, first,
                  second);
}

int16_t getAbsEncCheckCnt(Library& library, uint32_t device, uint16_t channel, int32_t* first,
                          int32_t* second) {
  if (anyNull({first, second})) return invalid();
  return withEncoderChannel(library, device, channel, kAbsolute, [&](EncoderTarget& t) {
    // The check counts live in the library, indexed by the channel's device and channel, and not
    // in the process data.
    const auto& counts = library.encoders.absCheckCounts[t.device][t.channel];
    *first = static_cast<int32_t>(counts[0]);
    *second = static_cast<int32_t>(counts[1]);
    return ok();
  });
}

int16_t resetAbsEncCheckCnt(Library& library, uint32_t device, uint16_t channel) {
  return withEncoderChannel(library, device, channel, kAbsolute, [&](EncoderTarget& t) {
    // Both counters are zeroed together, and only through a channel that passes the
    // absolute-encoder kind check.
    library.encoders.absCheckCounts[t.device][t.channel] = {0, 0};
    return ok();
  });
}

}  // namespace orvx
