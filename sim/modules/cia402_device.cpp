/*
 * Connects the Cia402Axis models to the object dictionary: axis a uses the objects of the first
 * axis with 0x800·a added to the index. advance() takes a step from AxesBehaviour, then for each
 * axis reads the settings from the dictionary, runs the axis over the elapsed time and, only in OP
 * and when the step takes outputs, gives it the new output image before publishing the inputs.
 * Leaving OP releases every axis, and power-on rebuilds them and republishes. checkDownload()
 * checks values written to the micro-step object before they are stored.
 */
#include "sim/modules/cia402_device.h"

#include <string>
#include <utility>

#include "master/ethercat_protocol.h"
#include "sim/dictionary_catalog.h"
#include "sim/esc.h"
#include "sim/modules/entry_values.h"

namespace orvx::sim {
namespace {

constexpr uint16_t kAxisStep = 0x800;
constexpr uint16_t kMicroStep = 0x3006;
constexpr uint32_t kFullSteps = 200;
// n runs from 0 to 8, so the valid micro-step values are 200, 400, up to 51200.
constexpr int kFinestMicroStep = 8;
constexpr uint32_t kValueRange = 0x06090030;  // SDO abort: value range of parameter exceeded

// Supported drive modes (0x6502): profile position bit 0, profile velocity bit 2, profile
// torque bit 3, homing bit 5.
uint32_t modesOfKind(int kind) {
  // Kinds 0 and 1 give 0x21, kinds 2 and 3 give 0x25, kind 4 gives 0x2D.
  uint32_t modes = 0x01 | 0x20;
  if (kind >= 2) modes |= 0x04;
  if (kind == 4) modes |= 0x08;
  return modes;
}

uint16_t at(uint16_t index, size_t axis) {
  // For example, 0x6040 on axis 2 becomes 0x7040.
  return static_cast<uint16_t>(index + kAxisStep * axis);
}

Object parameter(uint16_t index, size_t axis, const char* name, uint16_t type, uint16_t bits,
                 int64_t initial, uint16_t access = coe_access::kRW) {
  // The initial value is stored in bits/8 bytes.
  return varObject(at(index, axis), name,
                   makeEntry(0, name, type, bits, access,
                             littleEndian(static_cast<uint64_t>(initial), bits / 8u)));
}

Object homingSpeeds(size_t axis) {
  using namespace coe_type;
  // Subindex 0 is read-only and holds the count 2; the speeds default to 10000 and 1000.
  return listObject(at(0x6099, axis), ObjectCode::kArray, kUnsigned32, "Homing speeds", 2,
                    coe_access::kRO,
                    {makeEntry(1, "Speed during search for switch", kUnsigned32, 32,
                               coe_access::kRW, littleEndian(10000, 4)),
                     makeEntry(2, "Speed during search for zero", kUnsigned32, 32, coe_access::kRW,
                               littleEndian(1000, 4))});
}

Object microSteps(size_t axes) {
  std::vector<Entry> entries;
  for (size_t a = 0; a < axes; ++a) {
    // One entry per axis at subindex a + 1, defaulting to 200 << 4 = 3200.
    entries.push_back(makeEntry(static_cast<uint8_t>(a + 1),
                                "Micro-step axis " + std::to_string(a + 1), coe_type::kUnsigned16,
                                16, coe_access::kRW, littleEndian(kFullSteps << 4, 2)));
  }
  return listObject(kMicroStep, ObjectCode::kArray, coe_type::kUnsigned16, "Micro-step",
                    static_cast<uint8_t>(axes), coe_access::kRO, std::move(entries));
}

bool validMicroStep(uint64_t steps) {
  for (int n = 0; n <= kFinestMicroStep; ++n) {
    // Exact match only: 3200 is 200 << 4 and valid, while 3000 is refused.
    if (steps == uint64_t{kFullSteps} << n) return true;
  }
  return false;
}

DriveOut outputsOf(const ObjectDictionary& d, size_t a) {
  DriveOut out;
  // Each output object is read at subindex 0 and cast to the width of its DriveOut field.
  out.controlword = static_cast<uint16_t>(unsignedAt(d, at(0x6040, a), 0));
  out.mode = static_cast<int8_t>(signedAt(d, at(0x6060, a), 0));
  out.targetPosition = static_cast<int32_t>(signedAt(d, at(0x607A, a), 0));
  out.profileVelocity = static_cast<uint32_t>(unsignedAt(d, at(0x6081, a), 0));
  out.profileAcceleration = static_cast<uint32_t>(unsignedAt(d, at(0x6083, a), 0));
  out.profileDeceleration = static_cast<uint32_t>(unsignedAt(d, at(0x6084, a), 0));
  out.targetVelocity = static_cast<int32_t>(signedAt(d, at(0x60FF, a), 0));
  out.targetTorque = static_cast<int16_t>(signedAt(d, at(0x6071, a), 0));
  out.torqueSlope = static_cast<uint32_t>(unsignedAt(d, at(0x6087, a), 0));
  return out;
}

void putInputs(ObjectDictionary& d, size_t a, const DriveIn& in, const DriveIn& was, bool all) {
  // Each value goes to storeChanged together with its previous image and the all flag.
  storeChanged(d, at(0x6041, a), 0, in.statusword, was.statusword, all);
  storeChanged(d, at(0x603F, a), 0, in.errorCode, was.errorCode, all);
  storeChanged(d, at(0x6061, a), 0, in.modeDisplay, was.modeDisplay, all);
  storeChanged(d, at(0x6064, a), 0, in.positionActual, was.positionActual, all);
  storeChanged(d, at(0x606C, a), 0, in.velocityActual, was.velocityActual, all);
  storeChanged(d, at(0x60FD, a), 0, in.digitalInputs, was.digitalInputs, all);
  storeChanged(d, at(0x6077, a), 0, in.torqueActual, was.torqueActual, all);
}

}  // namespace

Cia402Drive::Cia402Drive(int kind, size_t axes, bool microStep)
    : AxesBehaviour(axes), supportedModes_(modesOfKind(kind)), microStep_(microStep) {}

void Cia402Drive::addObjects(ObjectDictionary& d, int kind, size_t axes, bool microStep) {
  using namespace coe_type;
  for (size_t a = 0; a < axes; ++a) {
    // The supported modes are read-only and depend on the drive kind alone.
    d.add(parameter(0x6502, a, "Supported drive modes", kUnsigned32, 32, modesOfKind(kind),
                    coe_access::kRO));
    d.add(parameter(0x605A, a, "Quick stop option code", kInteger16, 16, 2));
    d.add(parameter(0x6085, a, "Quick stop deceleration", kUnsigned32, 32, 1000000));
    d.add(parameter(0x6098, a, "Homing method", kInteger8, 8, 0));
    d.add(homingSpeeds(a));
    d.add(parameter(0x609A, a, "Homing acceleration", kUnsigned32, 32, 100000));
    d.add(parameter(0x607C, a, "Home offset", kInteger32, 32, 0));
  }
  // A single micro-step object serves all axes.
  if (microStep) d.add(microSteps(axes));
}

DriveSettings Cia402Drive::settingsOf(const ObjectDictionary& d, size_t a) const {
  DriveSettings s;
  // Supported modes come from the kind; every other setting is read from the dictionary on each
  // call, so SDO writes take effect at the next advance.
  s.supportedModes = supportedModes_;
  s.quickStopOption = static_cast<int16_t>(signedAt(d, at(0x605A, a), 0));
  s.quickStopDeceleration = static_cast<double>(unsignedAt(d, at(0x6085, a), 0));
  s.homing.method = static_cast<int8_t>(signedAt(d, at(0x6098, a), 0));
  s.homing.switchSpeed = static_cast<double>(unsignedAt(d, at(0x6099, a), 1));
  s.homing.zeroSpeed = static_cast<double>(unsignedAt(d, at(0x6099, a), 2));
  s.homing.acceleration = static_cast<double>(unsignedAt(d, at(0x609A, a), 0));
  s.homing.homeOffset = static_cast<int32_t>(signedAt(d, at(0x607C, a), 0));
  return s;
}

void Cia402Drive::advance(Esc& esc, ObjectDictionary& d, uint64_t nowNs, Occasion occasion) {
  const ModelStep step = AxesBehaviour::step(nowNs, occasion);
  // A step that publishes nothing also runs no axis.
  if (!step.publish) return;
  const bool take = step.takeOutputs && esc.alState() == ecat::al::kOp;
  for (size_t a = 0; a < axes_.size(); ++a) {
    const DriveSettings settings = settingsOf(d, a);
    // The elapsed interval runs with the outputs taken last, and only then is the new image taken
    // for the next interval.
    axes_[a].run(step.elapsedNs, settings);
    if (take) axes_[a].take(outputsOf(d, a), settings);
  }
  publish(d);
}

void Cia402Drive::publish(ObjectDictionary& d) {
  AxesBehaviour::publish(d, putInputs);
}

void Cia402Drive::stateChanged(Esc&, ObjectDictionary& d, AlTransition transition) {
  // Only transitions out of OP release the axes.
  if (transition.from != ecat::al::kOp) return;
  for (Cia402Axis& axis : axes_) axis.release();
  publish(d);
}

void Cia402Drive::poweredOn() {
  for (Cia402Axis& axis : axes_) axis.powerOn();
  republish();
}

uint32_t Cia402Drive::checkDownload(uint16_t index, uint8_t subIndex,
                                    const std::vector<uint8_t>& value) {
  // 0 accepts the write; only micro-step subindexes from 1 upwards are checked.
  if (!microStep_ || index != kMicroStep || subIndex == 0) return 0;
  uint64_t steps = 0;
  // Bytes are assembled little-endian, last byte most significant: {0x80, 0x0C} gives 0x0C80 =
  // 3200.
  for (size_t i = value.size(); i-- > 0;) steps = steps << 8 | value[i];
  return validMicroStep(steps) ? 0 : kValueRange;
}

}  // namespace orvx::sim
