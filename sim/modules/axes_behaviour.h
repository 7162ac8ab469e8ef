// What the motion models (motion modules, CiA 402 drives) share around their axes: the model
// clock, the SDO downloads that call for taking settings and outputs again, the inputs written
// as far as they changed, and the axes' travel for other models (AxisSource).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/modules/module_behaviour.h"

namespace orvx::sim {

// `Axis` has inputs() giving an `In`, and travel().
template <class Axis, class In>
class AxesBehaviour : public ModuleBehaviour, public AxisSource {
 public:
  explicit AxesBehaviour(size_t axes) : axes_(axes), published_(axes) {}

  Axis& axis(size_t index) { return axes_[index]; }

  void downloaded(uint16_t, uint8_t) override { downloads_ = true; }
  void dictionaryAttached() override { republish_ = true; }
  size_t axisCount() const override { return axes_.size(); }
  double travel(size_t axis) const override { return axes_[axis].travel(); }

 protected:
  // What this advance has to do (ModelClock::step with the downloads since the last one).
  ModelStep step(uint64_t nowNs, Occasion occasion) {
    return clock_.step(nowNs, occasion, std::exchange(downloads_, false));
  }
  // Puts what changed of the axes' inputs into the dictionary: `putInputs(dictionary, axis, now,
  // was, all)` writes the fields of `now` that differ from `was` (all of them with `all`).
  template <class Put>
  void publish(ObjectDictionary& dictionary, Put putInputs) {
    for (size_t a = 0; a < axes_.size(); ++a) {
      const In now = axes_[a].inputs();
      putInputs(dictionary, a, now, published_[a], republish_);
      published_[a] = now;
    }
    republish_ = false;
  }
  // Powered on: everything goes into the dictionary again.
  void republish() { republish_ = true; }

  std::vector<Axis> axes_;

 private:
  std::vector<In> published_;
  bool republish_ = true;
  ModelClock clock_;
  bool downloads_ = false;
};

}  // namespace orvx::sim
