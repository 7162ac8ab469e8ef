#include "sim/modules/module_device.h"

#include <algorithm>

#include "master/ethercat_protocol.h"
#include "sim/al_state.h"
#include "sim/dictionary_catalog.h"
#include "sim/mailbox_device.h"
#include "sim/modules/process_image.h"

namespace orvx::sim {
namespace {

bool inProcessRam(uint16_t address, size_t length) {
  return address + length > ecat::reg::kProcessRamStart;
}

std::optional<uint64_t> numberAt(const Esc& esc, const std::vector<ObjectRef>& refs,
                                 size_t channel) {
  const ObjectDictionary* d = dictionaryOf(esc);
  if (!d || channel >= refs.size()) return std::nullopt;
  const ObjectRef r = refs[channel];
  if (!d->value(r.index, r.subIndex)) return std::nullopt;
  return d->number(r.index, r.subIndex);
}

bool setNumber(ObjectDictionary& d, ObjectRef r, uint64_t value, size_t bytes) {
  return d.setValue(r.index, r.subIndex, littleEndian(value, bytes));
}

}  // namespace

ModuleDevice::ModuleDevice(ModuleChannels channels, std::unique_ptr<ModuleBehaviour> behaviour)
    : channels_(std::move(channels)),
      behaviour_(std::move(behaviour)),
      fieldInputs_(channels_.digitalIn.size(), false) {}

void ModuleDevice::beforeWireRead(Esc& esc, uint16_t address, size_t length) {
  if (!inProcessRam(address, length)) return;
  const ObjectDictionary* d = dictionaryOf(esc);
  if (!d) return;
  for (const ProcessArea& area : processAreas(esc, *d)) {
    if (!area.outputs && area.overlaps(address, length)) {
      refreshInputs(esc);
      return;
    }
  }
}

// Outputs count only in OP: in SAFE-OP the module keeps them in their safe state.
void ModuleDevice::afterWireWrite(Esc& esc, uint16_t address, size_t length) {
  if (!inProcessRam(address, length) || esc.alState() != ecat::al::kOp) return;
  ObjectDictionary* d = dictionaryOf(esc);
  if (!d) return;
  bool changed = false;
  for (const ProcessArea& area : processAreas(esc, *d)) {
    if (!area.outputs || !area.overlaps(address, length)) continue;
    bufferToDictionary(esc, area, *d);
    changed = true;
  }
  if (changed && behaviour_) behaviour_->outputsTaken(*d, esc.now());
  if (changed && wired_) refreshInputs(esc);
}

// The field side (wiring, input values) is outside the module and stays as it was.
void ModuleDevice::poweredOn(Esc&) {
  if (behaviour_) behaviour_->poweredOn();
}

bool ModuleDevice::setWired(Esc& esc, bool on) {
  if (on && (channels_.digitalOut.empty() || channels_.digitalIn.empty())) return false;
  wired_ = on;
  refreshInputs(esc);
  return true;
}

bool ModuleDevice::setDigitalInput(Esc& esc, size_t channel, bool on) {
  if (channel >= fieldInputs_.size()) return false;
  fieldInputs_[channel] = on;
  refreshInputs(esc);
  return true;
}

std::optional<bool> ModuleDevice::digitalInput(const Esc& esc, size_t channel) const {
  const std::optional<uint64_t> n = numberAt(esc, channels_.digitalIn, channel);
  return n ? std::optional<bool>((*n & 1) != 0) : std::nullopt;
}

std::optional<bool> ModuleDevice::digitalOutput(const Esc& esc, size_t channel) const {
  const std::optional<uint64_t> n = numberAt(esc, channels_.digitalOut, channel);
  return n ? std::optional<bool>((*n & 1) != 0) : std::nullopt;
}

bool ModuleDevice::setAnalogInput(Esc& esc, size_t channel, uint16_t code) {
  ObjectDictionary* d = dictionaryOf(esc);
  if (!d || channel >= channels_.analogIn.size()) return false;
  if (!setNumber(*d, channels_.analogIn[channel], code, 2)) return false;
  refreshInputs(esc);
  return true;
}

std::optional<uint16_t> ModuleDevice::analogOutput(const Esc& esc, size_t channel) const {
  const std::optional<uint64_t> n = numberAt(esc, channels_.analogOut, channel);
  return n ? std::optional<uint16_t>(static_cast<uint16_t>(*n)) : std::nullopt;
}

std::optional<uint32_t> ModuleDevice::analogRange(const Esc& esc, size_t channel) const {
  const std::optional<uint64_t> n = numberAt(esc, channels_.analogRange, channel);
  return n ? std::optional<uint32_t>(static_cast<uint32_t>(*n)) : std::nullopt;
}

bool ModuleDevice::setPower(Esc& esc, int16_t voltage0, int16_t voltage1, int16_t current) {
  ObjectDictionary* d = dictionaryOf(esc);
  if (!d || channels_.power.size() != 3) return false;
  const int16_t words[] = {voltage0, voltage1, current};
  for (size_t i = 0; i < 3; ++i) {
    setNumber(*d, channels_.power[i], static_cast<uint16_t>(words[i]), 2);
  }
  refreshInputs(esc);
  return true;
}

void ModuleDevice::clearOutputs(Esc& esc) {
  ObjectDictionary* d = dictionaryOf(esc);
  if (!d) return;
  for (const ObjectRef& r : channels_.digitalOut) setNumber(*d, r, 0, 1);
  for (const ObjectRef& r : channels_.analogOut) setNumber(*d, r, 0, 2);
  if (behaviour_) behaviour_->leftOp(*d, esc.now());
  refreshInputs(esc);
}

void ModuleDevice::refreshInputs(Esc& esc) {
  ObjectDictionary* d = dictionaryOf(esc);
  if (!d) return;
  for (size_t c = 0; c < channels_.digitalIn.size(); ++c) {
    const bool fromOutput = wired_ && c < channels_.digitalOut.size();
    const bool on = fromOutput ? digitalOutput(esc, c).value_or(false) : fieldInputs_[c];
    setNumber(*d, channels_.digitalIn[c], on ? 1 : 0, 1);
  }
  if (behaviour_) behaviour_->advance(*d, esc.now());
  for (const ProcessArea& area : processAreas(esc, *d)) {
    if (!area.outputs) dictionaryToBuffer(*d, area, esc);
  }
}

ModuleDevice* attachModule(Esc& esc, const DeviceModel& model) {
  const ModuleDefinition* definition = findModuleDefinition(model.model);
  if (!definition || !dictionaryOf(esc)) return nullptr;
  auto device = std::make_unique<ModuleDevice>(
      definition->channels, definition->behaviour ? definition->behaviour() : nullptr);
  ModuleDevice* installed = device.get();
  esc.setApplication(std::move(device));
  esc.al().addListener([](Esc& e, AlTransition t) {
    ModuleDevice* m = moduleOf(e);
    if (m && t.from == ecat::al::kOp && t.to != ecat::al::kOp) m->clearOutputs(e);
  });
  return installed;
}

ModuleDevice* moduleOf(const Esc& esc) {
  return dynamic_cast<ModuleDevice*>(esc.application());
}

}  // namespace orvx::sim
