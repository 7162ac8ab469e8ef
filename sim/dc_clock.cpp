#include "sim/dc_clock.h"

#include "master/ethercat_protocol.h"
#include "sim/esc.h"

namespace orvx::sim {
namespace {

using namespace ecat;

constexpr uint16_t kSystemTimeDifference = 0x092C;
constexpr uint32_t kDifferenceNegative = 0x80000000u;  // local copy smaller than received
// Each system-time write takes out this fraction (1/2^n) of the difference it shows; repeated
// writes (the master's drift compensation) make the difference shrink towards zero.
constexpr int kCorrectionShift = 2;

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

void put64(Esc& esc, uint16_t address, uint64_t value) {
  esc.write32(address, static_cast<uint32_t>(value));
  esc.write32(static_cast<uint16_t>(address + 4), static_cast<uint32_t>(value >> 32));
}

uint64_t get64(const Esc& esc, uint16_t address) {
  return esc.read32(address) |
         (static_cast<uint64_t>(esc.read32(static_cast<uint16_t>(address + 4))) << 32);
}

}  // namespace

void DcClock::configure(bool enabled, const DcSettings& settings) {
  enabled_ = enabled;
  settings_ = settings;
}

void DcClock::powerOn(uint64_t hostNs) {
  epochNs_ = hostNs;
  correctionNs_ = 0;
  latchRequested_ = false;
}

uint64_t DcClock::localTime(uint64_t hostNs) const {
  const auto elapsed = static_cast<__int128>(hostNs) - static_cast<__int128>(epochNs_);
  const __int128 drift = elapsed * settings_.driftPpm / 1'000'000;
  return static_cast<uint64_t>(static_cast<__int128>(settings_.startNs) + elapsed + drift);
}

uint64_t DcClock::systemTime(const Esc& esc, uint64_t hostNs) const {
  return localTime(hostNs) + get64(esc, reg::kDcSystemTimeOffset) +
         static_cast<uint64_t>(correctionNs_);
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
  if (!enabled_ || port < 0 || port > 3) return;
  esc.write32(static_cast<uint16_t>(reg::kDcPortTime0 + 4 * port),
              static_cast<uint32_t>(localTime(hostNs)));
}

void DcClock::refreshSystemTime(Esc& esc, uint64_t hostNs) const {
  if (enabled_) put64(esc, reg::kDcSystemTime, systemTime(esc, hostNs));
}

void DcClock::onSystemTimeWrite(Esc& esc, uint32_t start, size_t length, uint64_t hostNs) {
  if (!enabled_) return;
  const uint64_t end = start + length;
  if (start > reg::kDcSystemTime || end < reg::kDcSystemTime + 4u) return;  // not a whole value
  const bool wide = end >= reg::kDcSystemTime + 8u;
  const uint64_t received = wide ? get64(esc, reg::kDcSystemTime) : esc.read32(reg::kDcSystemTime);
  const uint64_t expected = received + esc.read32(reg::kDcSystemTimeDelay);
  const uint64_t own = systemTime(esc, hostNs);
  const int64_t difference = wide ? static_cast<int64_t>(own - expected)
                                  : static_cast<int32_t>(static_cast<uint32_t>(own - expected));
  correctionNs_ -= difference / (1 << kCorrectionShift);
  const uint64_t magnitude =
      difference < 0 ? 0 - static_cast<uint64_t>(difference) : static_cast<uint64_t>(difference);
  const uint32_t shown = magnitude > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<uint32_t>(magnitude);
  esc.write32(kSystemTimeDifference, shown | (difference < 0 ? kDifferenceNegative : 0));
}

}  // namespace orvx::sim
