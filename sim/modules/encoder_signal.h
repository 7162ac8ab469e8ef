// Where a counter channel's encoder signal comes from. A signal is the encoder's position in
// counts at a moment of the model clock (nanoseconds, see module_behaviour.h); the channel
// counts the difference between successive positions, so a signal may start anywhere and a
// channel may change its signal without its count jumping.
//
// Today a signal runs at a rate set over the control channel, or follows any position the
// segment can read (a motion axis) through a reader function.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvx::sim {

class EncoderSignal {
 public:
  virtual ~EncoderSignal() = default;
  // The position at `nowNs`; calls come with times that do not go back.
  virtual int64_t position(uint64_t nowNs) = 0;
  // What drives it, for the control channel ("rate=-500", "axis 1 of slave 3").
  virtual std::string describe() const = 0;
};

// A constant rate in counts per second (negative: the encoder turns backwards) from the moment
// it is set, and steps on request.
class RateSignal final : public EncoderSignal {
 public:
  int64_t position(uint64_t nowNs) override;
  std::string describe() const override;

  // The rate from `nowNs` on; the position reached so far stays.
  void setRate(int64_t countsPerSecond, uint64_t nowNs);
  int64_t rate() const { return rate_; }
  // Turns the encoder by `counts` at once.
  void step(int64_t counts) { anchorPosition_ += counts; }

 private:
  int64_t rate_ = 0;
  int64_t anchorPosition_ = 0;  // the position at anchorNs_
  uint64_t anchorNs_ = 0;
  bool anchored_ = false;
};

// Follows a position another part of the segment keeps (a motion model's axis), read at the
// model time asked for. While the reader has none (the source is gone or was replaced), the
// signal holds its last position.
class FollowSignal final : public EncoderSignal {
 public:
  using Reader = std::function<std::optional<int64_t>(uint64_t nowNs)>;

  FollowSignal(Reader reader, std::string what)
      : reader_(std::move(reader)), what_(std::move(what)) {}

  int64_t position(uint64_t nowNs) override;
  std::string describe() const override { return what_; }

 private:
  Reader reader_;
  std::string what_;
  int64_t last_ = 0;
};

}  // namespace orvx::sim
