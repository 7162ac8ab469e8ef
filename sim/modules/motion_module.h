// The firmware of the maker's motion modules (QM-7203S one axis, QM-7206S four): the axes of
// motion_module_axis.h on the process data of axis a (outputs 0x7000 + 0x100·a + 0x10·part,
// inputs 0x6000 + 0x100·a + 0x10·part, see motion_modules.cpp), the axis settings and the
// load-default object of load_default.h.
//
// Settings of axis a, SDO-writable in every state, restored by a load default:
//   0x8010 + 0x100·a  motor: currents 1 to 4 at subindices 1, 3, 8, 0x12 (mA, at most 2000),
//                     micro-step exponent at subindex 7 (at most 8)
//   0x8012 + 0x100·a  homing: limit stop at 0x32 (on), home stop at 0x36 (off)
//   0x8020 + 0x100·a  output mode at subindex 8
// A value out of range is refused with SDO abort 0x06090031.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "sim/modules/axes_behaviour.h"
#include "sim/modules/load_default.h"
#include "sim/modules/motion_module_axis.h"

namespace orvx::sim {

class MotionModule final : public AxesBehaviour<MotionModuleAxis, MotionModuleIn> {
 public:
  explicit MotionModule(size_t axes) : AxesBehaviour(axes) {}

  // The settings objects and 0xF008 of a module with `axes` axes.
  static void addObjects(ObjectDictionary& dictionary, size_t axes);

  LoadDefault& loadDefault() { return loadDefault_; }

  void advance(Esc& esc, ObjectDictionary& dictionary, uint64_t nowNs, Occasion occasion) override;
  void stateChanged(Esc& esc, ObjectDictionary& dictionary, AlTransition transition) override;
  uint16_t checkTransition(AlTransition transition) override;
  uint32_t checkDownload(uint16_t index, uint8_t subIndex,
                         const std::vector<uint8_t>& value) override;
  void downloaded(uint16_t index, uint8_t subIndex) override;
  void poweredOn() override;

 private:
  void publish(ObjectDictionary& dictionary);

  LoadDefault loadDefault_;
};

}  // namespace orvx::sim
