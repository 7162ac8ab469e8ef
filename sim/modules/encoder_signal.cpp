#include "sim/modules/encoder_signal.h"

namespace orvx::sim {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

// Computed from the anchor rather than summed frame by frame, so that the position at a moment
// does not depend on how often it was asked for.
int64_t RateSignal::position(uint64_t nowNs) {
  if (!anchored_) {
    anchored_ = true;
    anchorNs_ = nowNs;
  }
  const uint64_t elapsed = nowNs > anchorNs_ ? nowNs - anchorNs_ : 0;
  const __int128 moved = static_cast<__int128>(rate_) * elapsed / kNanosecondsPerSecond;
  return anchorPosition_ + static_cast<int64_t>(moved);
}

void RateSignal::setRate(int64_t countsPerSecond, uint64_t nowNs) {
  anchorPosition_ = position(nowNs);
  anchorNs_ = nowNs;
  rate_ = countsPerSecond;
}

std::string RateSignal::describe() const {
  return "rate=" + std::to_string(rate_);
}

int64_t FollowSignal::position(uint64_t nowNs) {
  if (const std::optional<int64_t> now = reader_(nowNs)) last_ = *now;
  return last_;
}

}  // namespace orvx::sim
