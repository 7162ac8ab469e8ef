// The firmware of a simulated CiA 402 drive with 1 to 4 axes: the axes of cia402_axis.h on the
// objects of axis a (those of the first axis plus 0x800·a in the index), whatever the master
// mapped of them. Beyond the process-data objects each axis has
//   0x6502 supported drive modes (by drive kind: 0 and 1 profile position and homing, 2 and 3
//          also profile velocity, 4 also profile torque)
//   0x605A quick stop option code (2), 0x6085 quick stop deceleration (1000000)
//   0x6098 homing method (0: none), 0x6099:1/2 speeds during search for switch and for zero
//          (10000, 1000), 0x609A homing acceleration (100000), 0x607C home offset (0)
// The maker's stepper drives add 0x3006: the micro-step setting per axis at subindex axis + 1
// (steps per revolution, 200 × 2^n for n = 0 to 8; other values are refused with SDO abort
// 0x06090030).
#pragma once

#include <cstddef>
#include <vector>

#include "sim/modules/axes_behaviour.h"
#include "sim/modules/cia402_axis.h"

namespace orvx::sim {

class Cia402Drive final : public AxesBehaviour<Cia402Axis, DriveIn> {
 public:
  Cia402Drive(int kind, size_t axes, bool microStep);

  // The parameter objects of every axis (and 0x3006 with `microStep`).
  static void addObjects(ObjectDictionary& dictionary, int kind, size_t axes, bool microStep);

  // The axis's parameters as its dictionary holds them.
  DriveSettings settingsOf(const ObjectDictionary& dictionary, size_t axis) const;

  void advance(Esc& esc, ObjectDictionary& dictionary, uint64_t nowNs, Occasion occasion) override;
  void stateChanged(Esc& esc, ObjectDictionary& dictionary, AlTransition transition) override;
  uint32_t checkDownload(uint16_t index, uint8_t subIndex,
                         const std::vector<uint8_t>& value) override;
  void poweredOn() override;

 private:
  void publish(ObjectDictionary& dictionary);

  uint32_t supportedModes_;
  bool microStep_;
};

}  // namespace orvx::sim
