// What the maker's counter and encoder modules do behind their process data (objects as in
// counter_layout.h; bits as the modules define them). Each channel counts from its encoder
// signal (encoder_signal.h); commands are handshakes on the outputs, taken in OP only:
//
// QM-7119, control 0x7000 + 0x10·c:01
//   bit 2 rising: count 0, status bit 0 set; falling: status bit 0 clear
//   bit 0, latch enable: while set, each latch edge stores the count (latched count) and counts
//   up the latch triggers (6 bits, wrapping); clearing it empties both
// QM-7204, outputs 0x7000..0x7003 + 0x10·c
//   control bit 3 rising: count = preset, status bit 0 set; falling: status bit 0 clear
//   control bit 1 rising: latched count 0, status bit 1 set; falling: status bit 1 clear
//   a latch edge stores the count in the latched count
//   external latch enable (bit 0) rising arms the external latch: the next two external edges
//   store the count in the first and then the second external latch count; falling empties both
//   equidistant compare run (bit 0) rising: fires at the start position and every interval
//   further (mode flag, bit 1, set: downwards); array compare run rising: fires at the positions
//   of entries 0 .. end index, as prepared in the dictionary when it starts (see compare in
//   counter_channel.h); a compare starts only while none runs, and stops when its run bit falls
//   compare status: bit 0 / bit 1 equidistant / array compare running, bit 3 a next compare
//   position is valid (then the next compare position input holds it)
// QM-7201 and QM-7202 (absolute encoders)
//   encoder state as set over the control channel (default 0x04: bit 2, data valid); first
//   count: the position within a turn of 2^(first bit count) counts, second count: the turns,
//   modulo 2^(second bit count)
//
// A module leaving OP stops its compare (what the compare output drives goes to its safe state);
// entering OP again with a run bit set starts the compare afresh. A module told to stop
// acknowledging takes no outputs (its counters count on) until told to resume, or until it is
// powered on again; then it acts on the outputs as they stand, edges included. Power-on clears
// counts, latches, acknowledges and compares; the encoders (and an absolute encoder's position
// and state) are outside the module and stay.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/modules/counter_channel.h"
#include "sim/modules/module_behaviour.h"

namespace orvx::sim {

enum class CounterKind : uint8_t {
  kLatchCounter,     // QM-7119
  kCompareEncoder,   // QM-7204
  kAbsoluteEncoder,  // QM-7201, QM-7202
};

enum class LatchInput : uint8_t {
  kLatch,     // the channel's own latch input (QM-7119, QM-7204)
  kExternal,  // the external latch input (QM-7204)
};

class CounterModule final : public ModuleBehaviour {
 public:
  static constexpr uint8_t kStateDataValid = 0x04;

  CounterModule(CounterKind kind, size_t channels);

  CounterKind kind() const { return kind_; }
  size_t channelCount() const { return channels_.size(); }
  CounterChannel& channel(size_t c) { return channels_[c].counter; }

  // An edge at a latch input at `nowNs`. False when the module has no such input.
  bool latchEdge(size_t c, LatchInput input, uint64_t nowNs);
  // An absolute encoder's state byte. False for other kinds.
  bool setEncoderState(size_t c, uint8_t state);
  void setAcknowledging(bool on) { acknowledging_ = on; }
  bool acknowledging() const { return acknowledging_; }
  // "count=.. signal=.. latched=.." and what else the kind has, for the control channel.
  std::string describe(size_t c) const;

  // Counts up to `nowNs`, takes the outputs in OP when they may have changed, and puts the inputs
  // into the dictionary.
  void advance(Esc& esc, ObjectDictionary& d, uint64_t nowNs, Occasion occasion) override;
  void stateChanged(Esc& esc, ObjectDictionary& d, AlTransition transition) override;
  void downloaded(uint16_t, uint8_t) override { downloads_ = true; }
  void poweredOn() override;

 private:
  // A channel's data besides its count; `seen` holds the output bytes as last taken (control,
  // external latch, equidistant compare, array compare).
  struct Channel {
    CounterChannel counter;
    std::array<uint8_t, 4> seen{};
    uint8_t status = 0;
    uint8_t triggers = 0;
    int32_t latched = 0;
    std::array<int32_t, 2> external{};
    uint8_t externalTaken = 0;
    bool externalArmed = false;
    uint8_t state = kStateDataValid;
  };

  void takeOutputs(const ObjectDictionary& d);
  void publish(ObjectDictionary& d) const;
  void leftOp(uint64_t nowNs);
  void takeLatchCounter(const ObjectDictionary& d, size_t c);
  void takeCompareEncoder(const ObjectDictionary& d, size_t c);
  void takeCompare(const ObjectDictionary& d, size_t c);
  void publishLatchCounter(ObjectDictionary& d, size_t c) const;
  void publishCompareEncoder(ObjectDictionary& d, size_t c) const;
  void publishAbsolute(ObjectDictionary& d, size_t c) const;
  uint8_t compareStatus(size_t c) const;

  CounterKind kind_;
  std::vector<Channel> channels_;
  bool acknowledging_ = true;
  ModelClock clock_;
  bool downloads_ = false;
};

}  // namespace orvx::sim
