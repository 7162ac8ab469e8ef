// What a module model's firmware does beyond mirroring process data: axes that move, settings
// that act. A module application (module_device.h) runs its behaviour whenever the wire touches
// the slave and when the control channel looks, always with the segment's time, so motion
// follows the time between exchanges (the segment clock: host time in the daemon, a test's own
// clock in-process), not the number of frames.
//
// Runs inside datagram processing and control-channel calls, under the segment's
// serialisation. The ESC and the dictionary are handed in on every call: neither is owned here,
// and a test may replace the dictionary (a new mailbox) while the behaviour lives on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/al_state.h"
#include "sim/object_dictionary.h"

namespace orvx::sim {

class Esc;

// Why a model is brought up to a time.
enum class Occasion : uint8_t {
  kAccess,   // the wire touches the slave: time may have passed, the outputs are as they were
  kOutputs,  // the master has just written outputs
  kControl,  // the control channel looks, or changed the field side
};

class ModuleBehaviour {
 public:
  virtual ~ModuleBehaviour() = default;

  // Brings the model up to `nowNs`: it runs the time since the last call with the outputs it
  // had, then takes the present outputs (outputs count only in OP) and puts its inputs into the
  // dictionary, as far as the occasion and the time passed call for.
  virtual void advance(Esc& esc, ObjectDictionary& dictionary, uint64_t nowNs,
                       Occasion occasion) = 0;
  // The AL state changed (after the change; outputs of the new state are not in yet).
  virtual void stateChanged(Esc&, ObjectDictionary&, AlTransition) {}
  // Refuses a requested AL state change with an AL status code; 0 allows it.
  virtual uint16_t checkTransition(AlTransition) { return 0; }
  // An SDO download is about to store `value`: an abort code refuses it.
  virtual uint32_t checkDownload(uint16_t, uint8_t, const std::vector<uint8_t>&) { return 0; }
  // An SDO download stored a value; the behaviour acts on it at its next advance.
  virtual void downloaded(uint16_t, uint8_t) {}
  // The slave has a dictionary the behaviour has not written yet (its first, or a new one).
  virtual void dictionaryAttached() {}
  // The slave was powered on again: what the module kept in its own memory is gone; what is
  // outside it (encoders, where an axis stands, the switches) stays.
  virtual void poweredOn() {}
};

// What one advance has to do.
struct ModelStep {
  uint64_t elapsedNs = 0;    // time to run
  bool takeOutputs = false;  // outputs or settings may have changed
  bool publish = false;      // the inputs may have changed
};

// The time a model has run up to. Models step in millisecond pieces, so an unobserved stretch
// of more than kMaxRunNs (a clock jump, a daemon nobody talked to for hours) is cut to it.
// Times may come slightly out of order (a control command at the segment's time, a frame at
// that time plus its way through the line); a time more than kNewBaseNs before the last one is
// a new clock (a test that set its own), and the model goes on from there.
class ModelClock {
 public:
  static constexpr uint64_t kMaxRunNs = 3600'000'000'000;
  static constexpr uint64_t kNewBaseNs = 1'000'000'000;
  // The step to `nowNs` on `occasion`, `downloads` telling whether SDO downloads came in since
  // the last one. No time runs the first time and for a time not after the last one; a wire
  // access that brings no time does nothing.
  ModelStep step(uint64_t nowNs, Occasion occasion, bool downloads) {
    const bool newBase = !started_ || nowNs + kNewBaseNs < lastNs_;
    const bool later = !newBase && nowNs > lastNs_;
    const uint64_t ns = later ? nowNs - lastNs_ : 0;
    if (later || newBase) lastNs_ = nowNs;
    started_ = true;
    const bool outputs = occasion != Occasion::kAccess || downloads;
    return {ns < kMaxRunNs ? ns : kMaxRunNs, outputs, newBase || later || outputs};
  }

 private:
  uint64_t lastNs_ = 0;
  bool started_ = false;
};

// The source side of "follow a motion axis": another model (a counter whose encoder input is
// wired to a motor) reads how far an axis has travelled.
class AxisSource {
 public:
  virtual ~AxisSource() = default;
  virtual size_t axisCount() const = 0;
  // The axis's travel in counts from where it stood when the segment was built: where the
  // motor is, which loading a position or encoder counter does not change (nor does a power
  // cycle of the slave, which keeps the axes as they are).
  virtual double travel(size_t axis) const = 0;
};

// The travel of `axis` of the slave on `esc`, its model first brought up to `nowNs` (the time
// of the caller's frame); nullopt when the slave has no such axis.
std::optional<double> axisTravel(Esc& esc, size_t axis, uint64_t nowNs);

}  // namespace orvx::sim
