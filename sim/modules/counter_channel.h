// One counter channel of the maker's encoder modules: the count it keeps from its encoder signal
// and its comparator. The count is kept without bounds and goes out as its low 32 bits, as the
// modules' 32-bit counters wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/modules/encoder_signal.h"

namespace orvx::sim {

// Fires as the count reaches compare positions: an equidistant series (a start, then one step
// further each time it fired) or an array of positions, each with the trigger its output makes.
// An equidistant position counts as reached when the count passes it in the series' direction;
// an array position when the count passes it either way, the entries one after the other. Each
// firing is one output pulse; the module counts them.
class CompareUnit {
 public:
  enum class Mode : uint8_t { kIdle, kEquidistant, kArray };
  struct ArrayEntry {
    int32_t position = 0;
    uint8_t trigger = 0;
  };

  // `interval` 0 fires once, at `start`.
  void startEquidistant(int32_t start, int32_t interval, bool descending);
  void startArray(std::vector<ArrayEntry> entries);
  void stop();

  // The count moved from `from` to `to`: fires every position it reached on the way.
  void passed(int64_t from, int64_t to);

  Mode mode() const { return mode_; }
  // The position it fires at next; nullopt when idle or done.
  std::optional<int64_t> next() const;
  uint64_t fired() const { return fired_; }
  uint8_t lastTrigger() const { return lastTrigger_; }

 private:
  void passEquidistant(int64_t from, int64_t to);
  void passArray(int64_t from, int64_t to);

  Mode mode_ = Mode::kIdle;
  int64_t next_ = 0;
  int64_t step_ = 0;
  bool done_ = false;
  std::vector<ArrayEntry> entries_;
  size_t at_ = 0;
  uint64_t fired_ = 0;
  uint8_t lastTrigger_ = 0;
};

class CounterChannel {
 public:
  CounterChannel() : signal_(std::make_unique<RateSignal>()) {}

  // Counts what the signal moved up to `nowNs`; the comparator sees the way the count went.
  void advance(uint64_t nowNs);
  // Sets the count (a preset or a reset); the comparator does not see a jump as movement.
  void load(int32_t value) { count_ = value; }
  // Count 0 and the comparator idle, as at power-on; the encoder keeps turning.
  void restart() {
    count_ = 0;
    compare_ = CompareUnit{};
  }
  // The count as the process data carries it.
  int32_t count() const { return static_cast<int32_t>(static_cast<uint32_t>(count_)); }
  // The signal's position when last advanced (what an absolute encoder reports).
  int64_t signalPosition() const { return last_; }

  EncoderSignal& signal() { return *signal_; }
  const EncoderSignal& signal() const { return *signal_; }
  // Replaces the signal; counting goes on from where the new one stands at `nowNs`.
  void setSignal(std::unique_ptr<EncoderSignal> signal, uint64_t nowNs);
  // The channel's rate signal, which replaces another kind of signal if it had one.
  RateSignal& rateSignal(uint64_t nowNs);

  CompareUnit& compare() { return compare_; }
  const CompareUnit& compare() const { return compare_; }

 private:
  std::unique_ptr<EncoderSignal> signal_;  // a rate signal starts at position 0
  int64_t last_ = 0;
  int64_t count_ = 0;
  CompareUnit compare_;
};

}  // namespace orvx::sim
