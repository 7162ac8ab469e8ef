/*
 * Models the load-default record. object() builds it, and downloaded() only marks in written_
 * which subindices a download stored. advance() later acts on those marks at the segment time: it
 * applies faults, performs the immediate restore, and starts a timed load on a trigger edge, which
 * finish() completes through the caller's Restore. stateChanged relocks the object on leaving
 * PRE-OP, and poweredOn drops the in-memory load state. checkTransition refuses AL transitions
 * according to the active fault.
 */
#include "sim/modules/load_default.h"

#include <utility>

#include "master/ethercat_protocol.h"
#include "sim/dictionary_catalog.h"
#include "sim/modules/entry_values.h"

namespace orvx::sim {
namespace {

constexpr uint8_t kUnlock = 1;
constexpr uint8_t kCounter = 2;
constexpr uint8_t kValue = 3;
constexpr uint8_t kTrigger = 4;
constexpr uint8_t kFailure = 5;
constexpr uint8_t kRestoreAtOnce = 1;
// What a refused state change shows in AL status: the standard's "unspecified error".
constexpr uint16_t kRefused = 0x0001;

Entry registerEntry(uint8_t subIndex, std::string name, uint16_t type, uint16_t bits,
                    bool writable) {
  // Entries start as zero bytes, rounded up to whole bytes: 32 bits give 4 bytes, 8 bits give 1.
  const uint16_t access = writable ? coe_access::kRWPreOp : coe_access::kRO;
  return makeEntry(subIndex, std::move(name), type, bits, access,
                   std::vector<uint8_t>((bits + 7u) / 8u, 0));
}

}  // namespace

bool parseLoadDefaultFault(std::string_view text, LoadDefaultFault& fault) {
  static constexpr std::pair<std::string_view, LoadDefaultFault> kNames[] = {
      {"preop", LoadDefaultFault::kPreOp}, {"unlock", LoadDefaultFault::kUnlock},
      {"value", LoadDefaultFault::kValue}, {"fail", LoadDefaultFault::kFail},
      {"count", LoadDefaultFault::kCount}, {"op", LoadDefaultFault::kOp},
      {"off", LoadDefaultFault::kNone},
  };
  for (const auto& [name, value] : kNames) {
    if (text == name) {
      fault = value;
      return true;
    }
  }
  return false;
}

Object LoadDefault::object() {
  using namespace coe_type;
  return listObject(kIndex, ObjectCode::kRecord, 0, "Load default", kFailure, coe_access::kRO,
                    {registerEntry(kUnlock, "Unlock", kUnsigned32, 32, true),
                     registerEntry(kCounter, "Load counter", kUnsigned16, 16, false),
                     registerEntry(kValue, "Value", kUnsigned8, 8, true),
                     registerEntry(kTrigger, "Trigger", kUnsigned8, 8, true),
                     registerEntry(kFailure, "Failure", kUnsigned8, 8, false)});
}

void LoadDefault::downloaded(uint8_t subIndex) {
  // Subindices 8 and above do not fit the 8-bit mask and are ignored; this record's subindices
  // stop at 5.
  if (subIndex < 8) written_ = static_cast<uint8_t>(written_ | 1u << subIndex);
}

void LoadDefault::advance(ObjectDictionary& d, uint64_t nowNs, const Restore& restore) {
  // Taking and clearing the mask together makes each download act at one advance only.
  const uint8_t written = std::exchange(written_, 0);
  // The unlock fault wipes the written value, so the check below sees the object as locked.
  if ((written & 1u << kUnlock) && fault_ == LoadDefaultFault::kUnlock)
    storeAt(d, kIndex, kUnlock, 0);
  const bool unlocked = unsignedAt(d, kIndex, kUnlock) == kUnlockValue;
  if (written & 1u << kValue) {
    if (fault_ == LoadDefaultFault::kValue) storeAt(d, kIndex, kValue, 0);
    // The immediate restore needs the object unlocked when the value is written. A written value
    // other than 1 only selects the triggered load.
    if (unlocked && unsignedAt(d, kIndex, kValue) == kRestoreAtOnce) restore(d);
  }
  if (written & 1u << kTrigger) {
    const auto value = static_cast<uint8_t>(unsignedAt(d, kIndex, kTrigger));
    // Only a 1 written after a 0 starts a load. Writing 1 again does nothing until a 0 is written,
    // because lastTrigger_ changes only on trigger writes.
    if (value == 1 && lastTrigger_ == 0) trigger(d, nowNs);
    lastTrigger_ = value;
  }
  // This runs on every advance, even without downloads, so a load finishes at the first advance at
  // or after doneNs_.
  if (loading_ && nowNs >= doneNs_) finish(d, restore);
}

void LoadDefault::trigger(ObjectDictionary& d, uint64_t nowNs) {
  const bool unlocked = unsignedAt(d, kIndex, kUnlock) == kUnlockValue;
  const bool selected = unsignedAt(d, kIndex, kValue) != 0;
  // An accepted start clears the failure flag. Starting while locked or with value 0 sets it and
  // leaves loading_ as it was.
  storeAt(d, kIndex, kFailure, unlocked && selected ? 0 : 1);
  if (!unlocked || !selected) return;
  loading_ = true;
  doneNs_ = nowNs + kLoadNs;
}

void LoadDefault::finish(ObjectDictionary& d, const Restore& restore) {
  loading_ = false;
  // Under the fail fault the settings are not restored and the counter does not count.
  if (fault_ == LoadDefaultFault::kFail) {
    storeAt(d, kIndex, kFailure, 1);
    return;
  }
  restore(d);
  if (fault_ != LoadDefaultFault::kCount) {
    // The increment is stored at the entry's 16-bit width, so 65535 wraps to 0.
    storeAt(d, kIndex, kCounter, static_cast<int64_t>(unsignedAt(d, kIndex, kCounter) + 1));
  }
}

void LoadDefault::stateChanged(ObjectDictionary& d, AlTransition transition) {
  // Any transition out of PRE-OP, up or down, relocks the object.
  if (transition.from == ecat::al::kPreOp) storeAt(d, kIndex, kUnlock, 0);
}

void LoadDefault::poweredOn() {
  loading_ = false;
  written_ = 0;
  lastTrigger_ = 0;
}

uint16_t LoadDefault::checkTransition(AlTransition t) const {
  // Only SAFE-OP or OP count as coming down, so the PRE-OP fault never blocks INIT to PRE-OP.
  const bool down = t.from == ecat::al::kSafeOp || t.from == ecat::al::kOp;
  if (fault_ == LoadDefaultFault::kPreOp && down && t.to == ecat::al::kPreOp) return kRefused;
  if (fault_ == LoadDefaultFault::kOp && t.to == ecat::al::kOp) return kRefused;
  return 0;
}

}  // namespace orvx::sim
