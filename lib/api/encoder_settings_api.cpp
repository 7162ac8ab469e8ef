// The encoder settings in the module's object dictionary: counting mode, compare trigger
// property, the array compare's end index and entries, and the absolute encoders' bit counts and
// mode. The checks hold libraryLock; the transfers run without it, so the cycle tick is never
// held up by the mailbox.
#include "api/encoder_api.h"
#include "api/encoder_channel.h"
#include "api/return_codes.h"
#include "api/sdo_access.h"

namespace orvx {
namespace {

// Channel 2's settings object is 0x8000 + 0x20 = 0x8020.
constexpr uint16_t kSettings = 0x8000;  // + 0x10 × channel
// The compare settings use the same step from this base, so channel 1 uses 0x8011.
constexpr uint16_t kCompareSettings = 0x8001;
constexpr uint16_t kChannelStep = 0x10;
// Channel 1, entry 5 gives 0x2000 + 0x200 + 5 = 0x2205.
constexpr uint16_t kArrayEntries = 0x2000;  // + 0x200 × channel + entry
constexpr uint16_t kArrayChannelStep = 0x200;
// Equal to the channel step, so entries 0 to 0x1FF of one channel never reach the next channel's
// objects.
constexpr int32_t kEntriesPerChannel = 0x200;
constexpr uint8_t kCountingModeSub = 9;
constexpr uint8_t kTriggerPropertySub = 1;
constexpr uint8_t kArrayEndIndexSub = 11;
constexpr uint8_t kEntryPositionSub = 1;
constexpr uint8_t kEntryTriggerSub = 2;
constexpr uint8_t kFirstBitsSub = 6;
constexpr uint8_t kSecondBitsSub = 7;
constexpr uint8_t kAbsoluteModeSub = 8;

constexpr EncoderCall kCounters{kLatchCounter | kCompareEncoder};
constexpr EncoderCall kCompareOnly{kCompareEncoder};
constexpr EncoderCall kAbsolute{kAbsoluteEncoder};

uint16_t settingsOf(const EncoderTarget& t, uint16_t base = kSettings) {
  // The channel has passed the range check before this runs, so the index stays small.
  return static_cast<uint16_t>(base + kChannelStep * t.channel);
}

uint16_t entryObject(const EncoderTarget& t, int32_t entry) {
  // With entry limited to 0 to 0x1FF and the compare encoder's two channels, the highest object is
  // 0x2000 + 0x200 + 0x1FF = 0x23FF.
  return static_cast<uint16_t>(kArrayEntries + kArrayChannelStep * t.channel + entry);
}

int16_t read8(Library& library, uint32_t device, uint16_t channel, const EncoderCall& call,
              uint16_t base, uint8_t sub, int16_t* value) {
  // The null check comes before the device checks, so it is reported even when the device is
  // missing.
  if (value == nullptr) return status(ReturnCode::InvalidArgument);
  return afterEncoderChecks(library, device, channel, call, [&](const EncoderTarget& t) {
    uint8_t read = 0;
    const int16_t result = readSdo8(library, t.device, settingsOf(t, base), sub, read);
    *value = read;
    return result;
  });
}

int16_t read16(Library& library, uint32_t device, uint16_t channel, uint8_t sub, int16_t* value) {
  if (value == nullptr) return status(ReturnCode::InvalidArgument);
  return afterEncoderChecks(library, device, channel, kCompareOnly, [&](const EncoderTarget& t) {
    uint16_t read = 0;
    const int16_t result = readSdo16(library, t.device, settingsOf(t, kCompareSettings), sub, read);
    *value = static_cast<int16_t>(read);
    return result;
  });
}

int16_t write8(Library& library, uint32_t device, uint16_t channel, const EncoderCall& call,
               uint8_t sub, uint32_t value) {
  return afterEncoderChecks(library, device, channel, call, [&](const EncoderTarget& t) {
    // Only the low byte goes out, so 300 is written as 44; the object is always the channel's
    // settings object at 0x8000.
    return writeSdo8(library, t.device, settingsOf(t), sub, static_cast<uint8_t>(value));
  });
}

int16_t write16(Library& library, uint32_t device, uint16_t channel, uint8_t sub, uint32_t value) {
  return afterEncoderChecks(library, device, channel, kCompareOnly, [&](const EncoderTarget& t) {
    // Only the low 16 bits go out, so 70000 is written as 4464.
    return writeSdo16(library, t.device, settingsOf(t, kCompareSettings), sub,
                      static_cast<uint16_t>(value));
  });
}

// An entry outside the channel's own objects would reach another channel's entries or any
// other object of the module.
bool entryInRange(int32_t entry) {
  return entry >= 0 && entry < kEntriesPerChannel;
}

}  // namespace

int16_t getEncCountingMode(Library& library, uint32_t device, uint16_t channel, int16_t* mode) {
  // With device checks off, the mode can be read while the cycle is not running and without the
  // identity check; only the device table's kind and the channel range are tested.
  EncoderCall call = kCounters;
  call.deviceChecks = false;
  return read8(library, device, channel, call, kSettings, kCountingModeSub, mode);
}

int16_t setEncCountingMode(Library& library, uint32_t device, uint16_t channel, uint32_t mode) {
  return write8(library, device, channel, kCounters, kCountingModeSub, mode);
}

int16_t getCmpTrigProperty(Library& library, uint32_t device, uint16_t channel, int16_t* property) {
  return read16(library, device, channel, kTriggerPropertySub, property);
}

int16_t setCmpTrigProperty(Library& library, uint32_t device, uint16_t channel, uint32_t property) {
  return write16(library, device, channel, kTriggerPropertySub, property);
}

int16_t getArrCmpEndIdx(Library& library, uint32_t device, uint16_t channel, int16_t* endIndex) {
  return read16(library, device, channel, kArrayEndIndexSub, endIndex);
}

int16_t setArrCmpEndIdx(Library& library, uint32_t device, uint16_t channel, uint32_t endIndex) {
  return write16(library, device, channel, kArrayEndIndexSub, endIndex);
}

int16_t getArrCmpPosTrigger(Library& library, uint32_t device, uint16_t channel, int32_t entry,
                            int32_t* position, int16_t* trigger) {
  if (position == nullptr || trigger == nullptr) return status(ReturnCode::InvalidArgument);
  return afterEncoderChecks(library, device, channel, kCompareOnly, [&](const EncoderTarget& t) {
    // The entry is tested after the device checks, so a bad device or channel is reported before a
    // bad entry.
    if (!entryInRange(entry)) return status(ReturnCode::InvalidArgument);
    uint32_t at = 0;
    uint8_t fires = 0;
    int16_t result = readSdo32(library, t.device, entryObject(t, entry), kEntryPositionSub, at);
    // The trigger is read only when the position read succeeded; otherwise fires stays 0, and both
    // outputs are written in either case.
    if (result == 0) {
      result = readSdo8(library, t.device, entryObject(t, entry), kEntryTriggerSub, fires);
    }
    *position = static_cast<int32_t>(at);
    *trigger = fires;
    return result;
  });
}

int16_t setArrCmpPosTrigger(Library& library, uint32_t device, uint16_t channel, int32_t entry,
                            int32_t position, uint32_t trigger) {
  return afterEncoderChecks(library, device, channel, kCompareOnly, [&](const EncoderTarget& t) {
    if (!entryInRange(entry)) return status(ReturnCode::InvalidArgument);
    const uint16_t object = entryObject(t, entry);
    const int16_t result =
        writeSdo32(library, t.device, object, kEntryPositionSub, static_cast<uint32_t>(position));
    // The position goes first, so a failed trigger write leaves the new position already written.
    if (result != 0) return result;
    return writeSdo8(library, t.device, object, kEntryTriggerSub, static_cast<uint8_t>(trigger));
  });
}

int16_t getAbsEncBits(Library& library, uint32_t device, uint16_t channel, int16_t* first,
                      int16_t* second) {
  if (first == nullptr || second == nullptr) return status(ReturnCode::InvalidArgument);
  // Two separate rounds of checks and transfer, each holding libraryLock for its checks alone; a
  // failed first read leaves second untouched.
  const int16_t result =
      read8(library, device, channel, kAbsolute, kSettings, kFirstBitsSub, first);
  if (result != 0) return result;
  return read8(library, device, channel, kAbsolute, kSettings, kSecondBitsSub, second);
}

int16_t setAbsEncBits(Library& library, uint32_t device, uint16_t channel, uint32_t first,
                      uint32_t second) {
  const int16_t result = write8(library, device, channel, kAbsolute, kFirstBitsSub, first);
  // A failed second write leaves the first bit count already written to the module.
  if (result != 0) return result;
  return write8(library, device, channel, kAbsolute, kSecondBitsSub, second);
}

int16_t getAbsEncMode(Library& library, uint32_t device, uint16_t channel, int16_t* mode) {
  return read8(library, device, channel, kAbsolute, kSettings, kAbsoluteModeSub, mode);
}

int16_t setAbsEncMode(Library& library, uint32_t device, uint16_t channel, uint32_t mode) {
  return write8(library, device, channel, kAbsolute, kAbsoluteModeSub, mode);
}

}  // namespace orvx
