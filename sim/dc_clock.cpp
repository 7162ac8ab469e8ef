/*
 * Implements DcClock. The local clock is piecewise linear in host time: an anchor pair (host,
 * local), a rate of 1 + drift + learned frequency, and a bounded phase slew measured from the
 * anchor. onSystemTimeWrite measures the offset to the reference, reanchors, feeds learnFrequency
 * and replaces the slew. onSpeedCounterWrite resets the loop. onPortTimeWrite and latchPort fill
 * the receive-time registers. Both loop changes reanchor before altering rate or slew, so time
 * already elapsed keeps its old rate and the clock does not jump.
 */
#include "sim/dc_clock.h"

#include <algorithm>
#include <cstdint>

#include "master/ethercat_protocol.h"
#include "sim/esc.h"

namespace orvx::sim {
namespace {

using namespace ecat;

// Shown as a 31-bit magnitude with bit 31 as the sign.
constexpr uint16_t kSystemTimeDifference = 0x092C;
constexpr uint32_t kDifferenceNegative = 0x80000000u;  // local copy smaller than received
constexpr int64_t kPpbScale = 1'000'000'000;

struct Range {
  uint16_t first;
  uint16_t last;
};

// Wire-writable DC registers. 0x0900 (latch) and 0x0910 (system time) take writes as events.
constexpr Range kWritable[] = {
    {reg::kDcSystemTime, reg::kDcSystemTime + 7},
    {reg::kDcSystemTimeOffset, reg::kDcSystemTimeOffset + 7},
    {reg::kDcSystemTimeDelay, reg::kDcSystemTimeDelay + 3},
    {reg::kDcSpeedCounterStart, reg::kDcSpeedCounterStart + 1},
    {reg::kDcTimeFilterDepth, reg::kDcTimeFilterDepth + 1},
    {reg::kDcCycleUnitControl, reg::kDcSyncActivation},
    {reg::kDcSync0StartTime, reg::kDcSync0StartTime + 7},
    {reg::kDcSync0CycleTime, reg::kDcSync1CycleTime + 3},
    {0x09A8, 0x09A9},  // latch control
};

// Low 32 bits at address, high 32 bits at address + 4.
void put64(Esc& esc, uint16_t address, uint64_t value) {
  esc.write32(address, static_cast<uint32_t>(value));
  esc.write32(static_cast<uint16_t>(address + 4), static_cast<uint32_t>(value >> 32));
}

uint64_t get64(const Esc& esc, uint16_t address) {
  return esc.read32(address) |
         (static_cast<uint64_t>(esc.read32(static_cast<uint16_t>(address + 4))) << 32);
}

int64_t magnitude(int64_t v) {
  return v < 0 ? -v : v;
}

}  // namespace

void DcClock::configure(bool enabled, const DcSettings& settings) {
  enabled_ = enabled;
  settings_ = settings;
}

void DcClock::powerOn(uint64_t hostNs) {
  anchorHostNs_ = hostNs;
  anchorLocalNs_ = settings_.startNs;
  latchRequested_ = false;
  frequencyPpb_ = 0;
  slewNs_ = 0;
  baseline_ = false;
}

// The slew applied in the first `sinceAnchorNs` after the anchor: kSlewPpb until it is done.
int64_t DcClock::slewDone(int64_t sinceAnchorNs) const {
  if (sinceAnchorNs <= 0 || slewNs_ == 0) return 0;
  // The 128-bit product cannot overflow. With slewNs_ = 1000: after 1 ms, reach = 1,000,000 *
  // 500,000 / 1e9 = 500 ns; from 2 ms on, the result stays at 1000.
  const auto reach =
      static_cast<int64_t>(static_cast<__int128>(sinceAnchorNs) * kSlewPpb / kPpbScale);
  // Limits the slew's magnitude while keeping its sign.
  return slewNs_ > 0 ? std::min(slewNs_, reach) : -std::min(-slewNs_, reach);
}

uint64_t DcClock::localTime(uint64_t hostNs) const {
  // Elapsed is negative for a host time before the anchor; the signed 128-bit difference keeps
  // that, and slewDone then adds nothing.
  const __int128 elapsed = static_cast<__int128>(hostNs) - static_cast<__int128>(anchorHostNs_);
  // Converts ppm to ppb. For example, driftPpm 20 with frequencyPpb_ -5000 gives 15,000 ppb, so
  // the local clock gains 15 µs per host second.
  const __int128 ratePpb = __int128{settings_.driftPpm} * 1000 + frequencyPpb_;
  const __int128 local = static_cast<__int128>(anchorLocalNs_) + elapsed +
                         elapsed * ratePpb / kPpbScale + slewDone(static_cast<int64_t>(elapsed));
  // Truncates to 64 bits, so the local time wraps like the 64-bit register.
  return static_cast<uint64_t>(local);
}

uint64_t DcClock::systemTime(const Esc& esc, uint64_t hostNs) const {
  return localTime(hostNs) + get64(esc, reg::kDcSystemTimeOffset);
}

void DcClock::reanchor(uint64_t hostNs) {
  if (hostNs <= anchorHostNs_) return;  // a frame that passed earlier on another way
  const uint64_t local = localTime(hostNs);
  // The local time is taken before the anchor moves so that it stays continuous. Only the part of
  // the slew not yet applied carries over to the new anchor.
  slewNs_ -= slewDone(static_cast<int64_t>(hostNs - anchorHostNs_));
  anchorLocalNs_ = local;
  anchorHostNs_ = hostNs;
}

bool DcClock::writable(uint16_t address) const {
  if (!enabled_) return false;
  for (const Range& r : kWritable) {
    if (address >= r.first && address <= r.last) return true;
  }
  return false;
}

void DcClock::onPortTimeWrite(Esc& esc, uint64_t hostNs) {
  if (!enabled_) return;
  const uint64_t local = localTime(hostNs);
  // Port 0's receive time keeps the low 32 bits; the processing unit's receive time keeps all 64.
  esc.write32(reg::kDcPortTime0, static_cast<uint32_t>(local));
  put64(esc, reg::kDcReceiveTimeEpu, local);
  latchRequested_ = true;
}

bool DcClock::takeLatchRequest() {
  const bool requested = latchRequested_;
  latchRequested_ = false;
  return requested;
}

void DcClock::latchPort(Esc& esc, int port, uint64_t hostNs) const {
  // Only ports 0-3 have receive-time registers (0x0900 + 4 * port).
  if (!enabled_ || port < 0 || port > 3) return;
  esc.write32(static_cast<uint16_t>(reg::kDcPortTime0 + 4 * port),
              static_cast<uint32_t>(localTime(hostNs)));
}

void DcClock::refreshSystemTime(Esc& esc, uint64_t hostNs) const {
  if (enabled_) put64(esc, reg::kDcSystemTime, systemTime(esc, hostNs));
}

void DcClock::onSystemTimeWrite(Esc& esc, uint32_t start, size_t length, uint64_t hostNs) {
  if (!enabled_) return;
  // Computed in 64 bits, so start + length cannot overflow.
  const uint64_t end = start + length;
  // The write must start at or before 0x0910 and cover its first 4 bytes. A write at 0x0912 is
  // ignored; a 4-byte write at 0x0910 is compared on 32 bits.
  if (start > reg::kDcSystemTime || end < reg::kDcSystemTime + 4u) return;  // not a whole value
  const bool wide = end >= reg::kDcSystemTime + 8u;
  const uint64_t received = wide ? get64(esc, reg::kDcSystemTime) : esc.read32(reg::kDcSystemTime);
  const uint64_t expected = received + esc.read32(reg::kDcSystemTimeDelay);
  const uint64_t own = systemTime(esc, hostNs);
  const int64_t raw = wide ? static_cast<int64_t>(own - expected)
                           : static_cast<int32_t>(static_cast<uint32_t>(own - expected));
  const int64_t difference = std::max(raw, -INT64_MAX);  // so that it can be negated
  reanchor(hostNs);
  // own - difference rebuilds the expected reference time on 64 bits, even from a 32-bit write, by
  // borrowing our own high word.
  learnFrequency(hostNs, own - static_cast<uint64_t>(difference));
  // A positive difference (we are ahead) gives a negative slew, which slows the clock.
  slewNs_ = -difference;
  const uint64_t size = static_cast<uint64_t>(magnitude(difference));
  // For example, a difference of -300 is written as 300 | 0x80000000. Magnitudes past 31 bits show
  // as 0x7FFFFFFF.
  const uint32_t shown = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<uint32_t>(size);
  esc.write32(kSystemTimeDifference, shown | (difference < 0 ? kDifferenceNegative : 0));
}

// The reference's pace against our oscillator (which runs at 1 + drift per host nanosecond, so
// host time stands in for counting its ticks) gives the frequency correction to aim for; the
// loop moves a quarter of the way there per measurement.
void DcClock::learnFrequency(uint64_t hostNs, uint64_t referenceNs) {
  const int64_t elapsed = static_cast<int64_t>(hostNs - baselineHostNs_);
  // A write less than 1 ms after the baseline leaves the baseline in place, so each measurement
  // spans at least kLearnIntervalNs.
  if (baseline_ && elapsed < static_cast<int64_t>(kLearnIntervalNs)) return;
  const int64_t advanced = static_cast<int64_t>(referenceNs - baselineReferenceNs_);
  const bool measured = baseline_;
  baseline_ = true;
  baselineHostNs_ = hostNs;
  baselineReferenceNs_ = referenceNs;
  if (!measured) return;
  // The reference's rate relative to host time. If it advanced 1,000,050 ns in 1,000,000 host ns,
  // the pace is 50,000 ppb; with driftPpm 20 the target is 30,000 ppb, and the first step moves
  // frequencyPpb_ by 7,500.
  const __int128 pacePpb = static_cast<__int128>(advanced - elapsed) * kPpbScale / elapsed;
  const __int128 target = pacePpb - __int128{settings_.driftPpm} * 1000;
  // The baseline already moved to this write, so an out-of-range pace restarts the measurement
  // from here.
  if (target > kMaxFrequencyPpb + kSlewPpb || target < -(kMaxFrequencyPpb + kSlewPpb)) return;
  const int64_t step = static_cast<int64_t>(target - frequencyPpb_) / 4;
  frequencyPpb_ = std::clamp(frequencyPpb_ + step, -kMaxFrequencyPpb, kMaxFrequencyPpb);
}

void DcClock::onSpeedCounterWrite(Esc& esc, uint64_t hostNs) {
  if (!enabled_) return;
  resetLoop(hostNs);
  esc.write32(kSystemTimeDifference, 0);
}

// Reanchors before clearing the slew, so the part of the slew already applied stays in the local
// time.
void DcClock::resetLoop(uint64_t hostNs) {
  reanchor(hostNs);
  slewNs_ = 0;
  frequencyPpb_ = 0;
  baseline_ = false;
}

}  // namespace orvx::sim
