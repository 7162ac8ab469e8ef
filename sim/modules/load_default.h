// The motion modules' load-default object 0xF008: the firmware restores its factory settings
// when asked to, in PRE-OP only, behind an unlock value.
//
//   0xF008:1  unlock (u32)       0x3C5AE19D unlocks; reads back what was written; locked again
//                                when the module leaves PRE-OP
//   0xF008:2  load counter (u16) counts the completed triggered loads
//   0xF008:3  value (u8)         1 restores the settings at once (when unlocked); any other
//                                value selects the triggered load
//   0xF008:4  trigger (u8)       a write of 1 after 0 starts the triggered load, which takes
//                                kLoadNs: the settings are restored and the counter counts;
//                                locked, or with value 0, it fails
//   0xF008:5  failure (u8)       1 when the last triggered load failed
// Subindices 1, 3 and 4 are writable in PRE-OP only.
//
// Faults, each until switched off, make one step of a master's sequence fail: the module does
// not go to PRE-OP, the unlock or the value does not take, the load reports a failure, the
// counter does not count, the module does not go back to OP.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "sim/al_state.h"
#include "sim/object_dictionary.h"

namespace orvx::sim {

enum class LoadDefaultFault : uint8_t { kNone, kPreOp, kUnlock, kValue, kFail, kCount, kOp };

// "preop", "unlock", "value", "fail", "count", "op", "off"; false for anything else.
bool parseLoadDefaultFault(std::string_view text, LoadDefaultFault& fault);

class LoadDefault {
 public:
  static constexpr uint16_t kIndex = 0xF008;
  static constexpr uint32_t kUnlockValue = 0x3C5AE19D;
  static constexpr uint64_t kLoadNs = 2'000'000'000;
  // The settings going back to their factory values.
  using Restore = std::function<void(ObjectDictionary&)>;

  // The object with its initial values.
  static Object object();

  void setFault(LoadDefaultFault fault) { fault_ = fault; }
  LoadDefaultFault fault() const { return fault_; }
  bool loading() const { return loading_; }

  // A download stored subindex `subIndex`; acted on at the next advance.
  void downloaded(uint8_t subIndex);
  void advance(ObjectDictionary& dictionary, uint64_t nowNs, const Restore& restore);
  void stateChanged(ObjectDictionary& dictionary, AlTransition transition);
  uint16_t checkTransition(AlTransition transition) const;
  // Powered on again: a load in progress is lost.
  void poweredOn();

 private:
  void trigger(ObjectDictionary& dictionary, uint64_t nowNs);
  void finish(ObjectDictionary& dictionary, const Restore& restore);

  LoadDefaultFault fault_ = LoadDefaultFault::kNone;
  uint8_t written_ = 0;  // bit n: subindex n was written since the last advance
  uint8_t lastTrigger_ = 0;
  bool loading_ = false;
  uint64_t doneNs_ = 0;
};

}  // namespace orvx::sim
