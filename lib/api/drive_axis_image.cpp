// The CiA 402 axes' images in the process data: what the drives report is copied into each
// axis's record before the per-device steps, and what the records say goes back out after them
// (and at once when a move or stop is posted).
#include "api/axis_steps.h"
#include "api/library.h"
#include "master/byte_order.h"

namespace orvx {
namespace {

// The input block: statusword, error code, mode display, position and velocity actual values,
// digital inputs, and for the kinds with it the torque actual value.
namespace drive_in {
constexpr size_t kStatusword = 0;
constexpr size_t kErrorCode = 2;
constexpr size_t kModeDisplay = 4;
constexpr size_t kPosition = 5;
constexpr size_t kVelocity = 9;
constexpr size_t kDigitalInputs = 13;
constexpr size_t kTorque = 17;
}  // namespace drive_in

// The first output block, then the optional part (from byte 19 of the axis's block).
namespace drive_out {
constexpr size_t kControlword = 0;
constexpr size_t kMode = 2;
constexpr size_t kTargetPosition = 3;
constexpr size_t kProfileVelocity = 7;
constexpr size_t kProfileAcceleration = 11;
constexpr size_t kProfileDeceleration = 15;
constexpr size_t kTargetVelocity = 0;
constexpr size_t kTargetTorque = 4;
constexpr size_t kTorqueSlope = 6;
}  // namespace drive_out

bool hasTorqueActual(DriveKind kind) {
  return kind == DriveKind::PositionTorqueActual || kind == DriveKind::VelocityTorqueActual ||
         kind == DriveKind::Torque;
}

int32_t readI32(const uint8_t* at) {
  return static_cast<int32_t>(readLe32(at));
}

void readInputs(const uint8_t* block, DriveKind kind, DriveInputs& in) {
  in.statusword = readLe16(block + drive_in::kStatusword);
  in.errorCode = readLe16(block + drive_in::kErrorCode);
  in.modeDisplay = static_cast<int8_t>(block[drive_in::kModeDisplay]);
  in.positionActual = readI32(block + drive_in::kPosition);
  in.velocityActual = readI32(block + drive_in::kVelocity);
  in.digitalInputs = readLe32(block + drive_in::kDigitalInputs);
  if (hasTorqueActual(kind)) {
    in.torqueActual = static_cast<int16_t>(readLe16(block + drive_in::kTorque));
  }
}

void writeOutputs(const DriveOutputs& out, uint8_t* block) {
  writeLe16(block + drive_out::kControlword, out.controlword);
  block[drive_out::kMode] = static_cast<uint8_t>(out.mode);
  writeLe32(block + drive_out::kTargetPosition, static_cast<uint32_t>(out.targetPosition));
  writeLe32(block + drive_out::kProfileVelocity, out.profileVelocity);
  writeLe32(block + drive_out::kProfileAcceleration, out.profileAcceleration);
  writeLe32(block + drive_out::kProfileDeceleration, out.profileDeceleration);
}

// Kinds 2 and 3 carry the target velocity, kind 4 also target torque and torque slope.
void writeExtra(const DriveOutputs& out, DriveKind kind, uint8_t* extra) {
  writeLe32(extra + drive_out::kTargetVelocity, static_cast<uint32_t>(out.targetVelocity));
  if (kind != DriveKind::Torque) return;
  writeLe16(extra + drive_out::kTargetTorque, static_cast<uint16_t>(out.targetTorque));
  writeLe32(extra + drive_out::kTorqueSlope, out.torqueSlope);
}

DriveKind kindOfAxis(const Library& library, size_t axis) {
  return library.drives.kind[library.drives.axisDevice[axis]];
}

}  // namespace

void snapshotAxisInputs(Library& library) {
  const DriveAxes& drives = library.drives;
  for (size_t axis = 0; axis < drives.totalAxes && axis < kMaxAxes; ++axis) {
    if (drives.txBlock[axis] == nullptr) continue;
    readInputs(drives.txBlock[axis], kindOfAxis(library, axis), library.motion.axes[axis].in);
  }
}

void writeBackAxisOutputs(Library& library) {
  const DriveAxes& drives = library.drives;
  for (size_t axis = 0; axis < drives.totalAxes && axis < kMaxAxes; ++axis) {
    const DriveOutputs& out = library.motion.axes[axis].out;
    if (drives.rxBlock[axis] != nullptr) writeOutputs(out, drives.rxBlock[axis]);
    if (drives.rxExtra[axis] != nullptr)
      writeExtra(out, kindOfAxis(library, axis), drives.rxExtra[axis]);
  }
}

}  // namespace orvx
