// The tick's work on one CiA 402 axis: its AxisState from the statusword, and one step of the
// command the motion functions posted (device control, profile position with its set-point
// handshake, stops and quick stops in every mode, homing with its parameters over SDO).
//
// Threads: the tick, with libraryLock held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/library.h"

namespace orvx {

// One axis of one drive, as a tick step sees it.
struct DriveAxisStep {
  Library& library;
  uint16_t device;
  DriveAxis& axis;

  uint16_t cycleMs() const;
  // Ends the command with the axis in `state`.
  void end(AxisState state);
};

// One cycle of the axis's sequencing.
void stepDriveAxis(DriveAxisStep& step);

// One cycle of a posted Home.
void stepDriveHoming(DriveAxisStep& step);

}  // namespace orvx
