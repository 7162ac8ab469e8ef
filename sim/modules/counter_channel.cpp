/*
 * Keeps a counter channel's count and drives its comparator. advance reads the signal's position,
 * adds the change since the last read to the unbounded count and passes the count's path to
 * CompareUnit::passed. That fires either an equidistant series, worked out by arithmetic, or the
 * array entries in order. setSignal and rateSignal swap the signal without a jump in the count,
 * because last_ is re-read from the new signal.
 */
#include "sim/modules/counter_channel.h"

#include <utility>

namespace orvx::sim {
namespace {

// Whether moving from `from` to `to` reaches `position` (the starting point itself is behind).
bool reaches(int64_t from, int64_t to, int64_t position) {
  // From 10 to 15 reaches 11 to 15; from 15 to 10 reaches 14 down to 10.
  return from < to ? (position > from && position <= to) : (position < from && position >= to);
}

}  // namespace

void CompareUnit::startEquidistant(int32_t start, int32_t interval, bool descending) {
  // Negated in 64 bits so INT32_MIN cannot overflow; the direction comes only from `descending`.
  const int64_t magnitude = interval < 0 ? -int64_t{interval} : int64_t{interval};
  mode_ = Mode::kEquidistant;
  next_ = start;
  step_ = descending ? -magnitude : magnitude;
  done_ = false;
  // fired_ is not cleared here or in startArray, so the pulse total carries across starts; only
  // the channel's restart zeroes it.
  lastTrigger_ = 0;
}

void CompareUnit::startArray(std::vector<ArrayEntry> entries) {
  mode_ = Mode::kArray;
  entries_ = std::move(entries);
  at_ = 0;
  lastTrigger_ = 0;
}

void CompareUnit::stop() {
  mode_ = Mode::kIdle;
  // With the entries gone and the mode idle, next() gives nullopt.
  entries_.clear();
}

std::optional<int64_t> CompareUnit::next() const {
  switch (mode_) {
    case Mode::kEquidistant:
      return done_ ? std::nullopt : std::optional<int64_t>(next_);
    case Mode::kArray:
      return at_ < entries_.size() ? std::optional<int64_t>(entries_[at_].position) : std::nullopt;
    default:
      return std::nullopt;
  }
}

void CompareUnit::passed(int64_t from, int64_t to) {
  if (from == to) return;
  if (mode_ == Mode::kEquidistant) passEquidistant(from, to);
  if (mode_ == Mode::kArray) passArray(from, to);
}

// However far the count jumped between two looks, every position of the series it passed fires
// once: the number passed is worked out, not stepped through.
void CompareUnit::passEquidistant(int64_t from, int64_t to) {
  // A step of 0 counts as ascending, so interval 0 fires only when the count rises past the start.
  const bool along = step_ >= 0 ? to > from : to < from;
  if (done_ || !along || !reaches(from, to, next_)) return;
  if (step_ == 0) {
    ++fired_;
    done_ = true;
    return;
  }
  const int64_t beyond = step_ > 0 ? to - next_ : next_ - to;
  const int64_t stride = step_ > 0 ? step_ : -step_;
  // next_ 100, step 50, count 90 to 260: beyond is 160, and 160 / 50 + 1 gives 4 firings (100,
  // 150, 200, 250). next_ becomes 300.
  const int64_t count = beyond / stride + 1;
  fired_ += static_cast<uint64_t>(count);
  next_ += count * step_;
}

void CompareUnit::passArray(int64_t from, int64_t to) {
  // from moves up to each entry fired. With entries 100 then 50, a move from 0 to 120 fires 100
  // only; 50 waits for a later move back down past it.
  while (at_ < entries_.size() && reaches(from, to, entries_[at_].position)) {
    ++fired_;
    lastTrigger_ = entries_[at_].trigger;
    from = entries_[at_].position;
    ++at_;
  }
}

void CounterChannel::advance(uint64_t nowNs) {
  const int64_t position = signal_->position(nowNs);
  const int64_t before = count_;
  // Only the signal's own movement counts, so a load() is never passed to the comparator as
  // travel.
  count_ += position - last_;
  last_ = position;
  compare_.passed(before, count_);
}

void CounterChannel::setSignal(std::unique_ptr<EncoderSignal> signal, uint64_t nowNs) {
  // Counts the old signal's movement up to now before it is dropped; last_ then starts from the
  // new signal, so the count does not jump.
  advance(nowNs);
  signal_ = std::move(signal);
  last_ = signal_->position(nowNs);
}

RateSignal& CounterChannel::rateSignal(uint64_t nowNs) {
  // The existing rate signal is reused when there is one; otherwise a fresh one replaces whatever
  // kind the channel had.
  if (auto* rate = dynamic_cast<RateSignal*>(signal_.get())) return *rate;
  setSignal(std::make_unique<RateSignal>(), nowNs);
  return static_cast<RateSignal&>(*signal_);
}

}  // namespace orvx::sim
