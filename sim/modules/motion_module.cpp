/*
 * Models a multi-axis motion module's CoE side: per-axis settings objects with their initial
 * values and upper bounds, the mapping of per-axis output and input objects onto MotionModuleOut
 * and MotionModuleIn, and a load default that puts every setting back to its initial value.
 * advance runs each axis for the elapsed time on its earlier outputs, lets the load default
 * proceed, takes new outputs only in OP, and publishes the inputs into the dictionary. SDO
 * downloads to a setting are checked against its maximum. Each axis's objects sit 0x100 above
 * those of the previous axis.
 */
#include "sim/modules/motion_module.h"

#include <string>
#include <utility>

#include "master/ethercat_protocol.h"
#include "sim/dictionary_catalog.h"
#include "sim/esc.h"
#include "sim/modules/entry_values.h"
#include "sim/modules/module_builder.h"

namespace orvx::sim {
namespace {

// Within the I/O areas, parts lie 0x10 apart; for example, part(kOutputs, 1, 6) = 0x7000 + 0x100 +
// 0x60 = 0x7160.
constexpr uint16_t kAxisStep = 0x100;
constexpr uint16_t kOutputs = 0x7000;
constexpr uint16_t kInputs = 0x6000;
constexpr uint16_t kPartStep = 0x10;
constexpr uint16_t kMotorSettings = 0x8010;
constexpr uint16_t kHomingSettings = 0x8012;
constexpr uint16_t kAxisSettings = 0x8020;

struct Setting {
  uint16_t object;  // of axis 0
  uint8_t subIndex;
  const char* name;
  uint8_t bits;
  uint16_t initial;
  uint16_t max;
};

// Each row gives a width in bits, the initial value the load default restores, and the highest
// value a download may set; several rows share one object.
constexpr Setting kSettings[] = {
    {kMotorSettings, 0x01, "Current 1", 16, 1000, 2000},
    {kMotorSettings, 0x03, "Current 2", 16, 500, 2000},
    {kMotorSettings, 0x07, "Micro-step", 16, 4, 8},
    {kMotorSettings, 0x08, "Current 3", 16, 800, 2000},
    {kMotorSettings, 0x12, "Current 4", 16, 300, 2000},
    {kHomingSettings, 0x32, "Limit stop", 8, 1, 1},
    {kHomingSettings, 0x36, "Home stop", 8, 0, 1},
    {kAxisSettings, 0x08, "Output mode", 8, 0, 0xFF},
};

struct SettingsObject {
  uint16_t index;
  const char* name;
};

constexpr SettingsObject kSettingsObjects[] = {
    {kMotorSettings, "Motor settings"},
    {kHomingSettings, "Homing settings"},
    {kAxisSettings, "Axis settings"},
};

uint16_t onAxis(uint16_t index, size_t axis) {
  return static_cast<uint16_t>(index + kAxisStep * axis);
}

uint16_t part(uint16_t base, size_t axis, uint16_t number) {
  return static_cast<uint16_t>(base + kAxisStep * axis + kPartStep * number);
}

// Limit stop and home stop as the axis's homing object holds them now; any nonzero value counts as
// on.
MotionModuleSettings settingsOf(const ObjectDictionary& d, size_t axis) {
  const uint16_t homing = onAxis(kHomingSettings, axis);
  return {unsignedAt(d, homing, 0x32) != 0, unsignedAt(d, homing, 0x36) != 0};
}

MotionModuleOut outputsOf(const ObjectDictionary& d, size_t a) {
  const auto u8 = [&d](uint16_t index, uint8_t sub) {
    return static_cast<uint8_t>(unsignedAt(d, index, sub));
  };
  const auto u16 = [&d](uint16_t index, uint8_t sub) {
    return static_cast<uint16_t>(unsignedAt(d, index, sub));
  };
  const auto i32 = [&d](uint16_t index, uint8_t sub) {
    return static_cast<int32_t>(signedAt(d, index, sub));
  };
  const uint16_t counters = part(kOutputs, a, 1);
  const uint16_t move = part(kOutputs, a, 6);
  // Aggregate initialisation, so this order must follow MotionModuleOut's member order.
  return {u8(counters, 1),
          i32(counters, 0x11),
          i32(counters, 0x12),
          u8(part(kOutputs, a, 2), 1),
          u8(move, 1),
          i32(move, 0x11),
          i32(move, 0x12),
          u16(move, 0x13),
          u16(move, 0x14),
          u16(move, 0x15),
          u8(part(kOutputs, a, 7), 1)};
}

void putInputs(ObjectDictionary& d, size_t a, const MotionModuleIn& in, const MotionModuleIn& was,
               bool all) {
  const uint16_t encoder = part(kInputs, a, 1);
  const uint16_t status = part(kInputs, a, 3);
  const uint16_t motion = part(kInputs, a, 6);
  const uint16_t latch = part(kInputs, a, 8);
  // Each value goes to storeChanged together with its previous value and the `all` flag.
  storeChanged(d, encoder, 1, in.counterStatus, was.counterStatus, all);
  storeChanged(d, encoder, 0x11, in.encoder, was.encoder, all);
  storeChanged(d, status, 1, in.statusA, was.statusA, all);
  storeChanged(d, status, 2, in.statusB, was.statusB, all);
  storeChanged(d, motion, 1, in.motionStatus, was.motionStatus, all);
  storeChanged(d, motion, 0x11, in.position, was.position, all);
  storeChanged(d, motion, 0x12, in.velocity, was.velocity, all);
  storeChanged(d, latch, 1, in.homingStatus, was.homingStatus, all);
  storeChanged(d, latch, 0x12, in.latchedPosition, was.latchedPosition, all);
}

void restoreSettings(ObjectDictionary& d, size_t axes) {
  for (size_t a = 0; a < axes; ++a) {
    // Every setting on every axis goes back to its initial value; this is the restore step handed
    // to the load default.
    for (const Setting& s : kSettings) storeAt(d, onAxis(s.object, a), s.subIndex, s.initial);
  }
}

const Setting* settingAt(uint16_t index, uint8_t subIndex, size_t axes) {
  for (const Setting& s : kSettings) {
    // The subtraction wraps for an index below the object, but the `index >= s.object` test
    // discards that case; for example, index 0x8110 sub 0x07 with 2 axes gives offset 0x100, axis
    // 1, Micro-step.
    const auto offset = static_cast<size_t>(index) - s.object;
    const bool sameObject =
        index >= s.object && offset % kAxisStep == 0 && offset / kAxisStep < axes;
    if (sameObject && s.subIndex == subIndex) return &s;
  }
  return nullptr;
}

}  // namespace

void MotionModule::addObjects(ObjectDictionary& d, size_t axes) {
  for (size_t a = 0; a < axes; ++a) {
    for (const SettingsObject& object : kSettingsObjects) {
      std::vector<Entry> entries;
      for (const Setting& s : kSettings) {
        if (s.object != object.index) continue;
        // 8-bit settings become UNSIGNED8 entries, and all others UNSIGNED16.
        const uint16_t type = s.bits == 8 ? coe_type::kUnsigned8 : coe_type::kUnsigned16;
        entries.push_back(module::settingEntry(s.subIndex, s.name, type, s.bits, s.initial));
      }
      module::addSettings(d, onAxis(object.index, a), object.name, std::move(entries));
    }
  }
  // The load default object is added once, not once per axis.
  d.add(LoadDefault::object());
}

// The time since the last look runs with the outputs the axes had; then the present outputs
// count (in OP) and the inputs show the result.
void MotionModule::advance(Esc& esc, ObjectDictionary& d, uint64_t nowNs, Occasion occasion) {
  const ModelStep step = AxesBehaviour::step(nowNs, occasion);
  // Without a publish step nothing runs, not even the load default.
  if (!step.publish) return;
  for (size_t a = 0; a < axes_.size(); ++a) axes_[a].run(step.elapsedNs, settingsOf(d, a));
  loadDefault_.advance(d, nowNs, [this](ObjectDictionary& dictionary) {
    restoreSettings(dictionary, axes_.size());
  });
  // New outputs are taken only when the step allows it and the ESC is in OP.
  if (step.takeOutputs && esc.alState() == ecat::al::kOp) {
    for (size_t a = 0; a < axes_.size(); ++a) axes_[a].take(outputsOf(d, a), settingsOf(d, a));
  }
  publish(d);
}

void MotionModule::publish(ObjectDictionary& d) {
  AxesBehaviour::publish(d, putInputs);
}

// The load counter and the settings are kept in the module's own store; a load in progress is
// lost.
void MotionModule::poweredOn() {
  for (MotionModuleAxis& axis : axes_) axis.powerOn();
  loadDefault_.poweredOn();
  republish();
}

void MotionModule::stateChanged(Esc&, ObjectDictionary& d, AlTransition transition) {
  if (transition.from == ecat::al::kOp) {
    // Leaving OP releases every axis before the load default hears of the transition.
    for (MotionModuleAxis& axis : axes_) axis.release();
  }
  loadDefault_.stateChanged(d, transition);
  publish(d);
}

uint16_t MotionModule::checkTransition(AlTransition transition) {
  return loadDefault_.checkTransition(transition);
}

uint32_t MotionModule::checkDownload(uint16_t index, uint8_t subIndex,
                                     const std::vector<uint8_t>& value) {
  const Setting* setting = settingAt(index, subIndex, axes_.size());
  if (!setting) return 0;
  uint64_t number = 0;
  // The bytes are read little-endian, so {0x10, 0x27} is 10000, which is above Current 1's maximum
  // of 2000 and is refused with kValueTooHigh; entries that are not settings pass with 0.
  for (size_t i = value.size(); i-- > 0;) number = number << 8 | value[i];
  return number > setting->max ? sdo_abort::kValueTooHigh : 0;
}

void MotionModule::downloaded(uint16_t index, uint8_t subIndex) {
  AxesBehaviour::downloaded(index, subIndex);
  // The base class sees every download, while the load default sees only those to its own object.
  if (index == LoadDefault::kIndex) loadDefault_.downloaded(subIndex);
}

}  // namespace orvx::sim
