/*
 * Keeps a module's CoE dictionary and its ESC process RAM in step around each wire access. Before
 * a read that touches an input area, the inputs are copied from the dictionary into the buffer;
 * after a write in OP that touches an output area, the outputs are copied from the buffer into the
 * dictionary. Each hook and control call looks the dictionary up anew through dictionaryOf, brings
 * the optional behaviour up to the ESC's time, and calls refreshInputs wherever the field side or
 * the outputs may have moved. The ProcessMap is dropped on sync manager writes, on power-on and on
 * every AL transition, so the next access works the areas out afresh.
 */
#include "sim/modules/module_device.h"

#include <algorithm>

#include "master/ethercat_protocol.h"
#include "sim/al_state.h"
#include "sim/dictionary_catalog.h"
#include "sim/mailbox_device.h"
#include "sim/modules/process_image.h"

namespace orvx::sim {
namespace {

// True when any byte of the access lies at or past the start of process RAM; for example, a 4-byte
// access starting two bytes below the start reaches in and counts.
bool inProcessRam(uint16_t address, size_t length) {
  return address + length > ecat::reg::kProcessRamStart;
}

// Overlap test against the sync manager register block, which spans one stride for each sync
// manager the ESC's identity declares.
bool touchesSyncManagers(const Esc& esc, uint16_t address, size_t length) {
  const uint32_t end = ecat::reg::kSmBase + ecat::reg::kSmStride * uint32_t{esc.identity().smCount};
  return address < end && address + length > ecat::reg::kSmBase;
}

// Nullopt when the slave has no dictionary, the module has fewer channels of that kind, or the
// entry holds no value.
std::optional<uint64_t> numberAt(const Esc& esc, const std::vector<ObjectRef>& refs,
                                 size_t channel) {
  const ObjectDictionary* d = dictionaryOf(esc);
  if (!d || channel >= refs.size()) return std::nullopt;
  const ObjectRef r = refs[channel];
  if (!d->value(r.index, r.subIndex)) return std::nullopt;
  return d->number(r.index, r.subIndex);
}

// In place: it runs for every input channel on every frame that reads the inputs.
bool setNumber(ObjectDictionary& d, ObjectRef r, uint64_t value, size_t bytes) {
  // Writes little-endian over exactly `bytes` bytes, so 0x1234 with 2 bytes becomes {0x34, 0x12};
  // a missing object or subindex gives false and changes nothing.
  Object* object = d.find(r.index);
  Entry* entry = object ? object->entry(r.subIndex) : nullptr;
  if (!entry) return false;
  entry->value.resize(bytes);
  for (size_t i = 0; i < bytes; ++i) entry->value[i] = static_cast<uint8_t>(value >> (8 * i));
  return true;
}

}  // namespace

// One field input per digital input channel, all off to start; analog and power values are kept
// only in the dictionary.
ModuleDevice::ModuleDevice(ModuleChannels channels, std::shared_ptr<ModuleBehaviour> behaviour)
    : channels_(std::move(channels)),
      behaviour_(std::move(behaviour)),
      fieldInputs_(channels_.digitalIn.size(), false) {}

// Every access brings the behaviour up to the frame's time, so that SDO answers and AL changes
// see it as current as the process data.
void ModuleDevice::beforeWireRead(Esc& esc, uint16_t address, size_t length) {
  ObjectDictionary* d = dictionaryOf(esc);
  if (!d) return;
  // The behaviour advances before the inputs are copied, so the read carries its latest results.
  if (behaviour_) {
    hookDictionary(*d);
    behaviour_->advance(esc, *d, esc.now(), Occasion::kAccess);
  }
  if (!inProcessRam(address, length)) return;
  // One overlapping input area is enough, since refreshInputs rewrites every mapped input area.
  for (const MappedArea& mapped : map_.areas(esc, *d)) {
    if (!mapped.area.outputs && mapped.area.overlaps(address, length)) {
      refreshInputs(esc);
      return;
    }
  }
}

// Outputs count only in OP: in SAFE-OP the module keeps them in their safe state.
void ModuleDevice::beforeWireWrite(Esc& esc, uint16_t, size_t) {
  ObjectDictionary* d = dictionaryOf(esc);
  if (!d || !behaviour_) return;
  hookDictionary(*d);
  behaviour_->advance(esc, *d, esc.now(), Occasion::kAccess);
}

void ModuleDevice::afterWireWrite(Esc& esc, uint16_t address, size_t length) {
  ObjectDictionary* d = dictionaryOf(esc);
  if (!d) return;
  // Writing the sync manager registers can move or resize the areas, so the cached layout is
  // dropped before it is used below.
  if (touchesSyncManagers(esc, address, length)) map_.invalidate();
  bool changed = false;
  // Outputs reach the dictionary only in OP; in other states the written bytes stay in the buffer
  // alone.
  if (inProcessRam(address, length) && esc.alState() == ecat::al::kOp) {
    for (const MappedArea& mapped : map_.areas(esc, *d)) {
      if (!mapped.area.outputs || !mapped.area.overlaps(address, length)) continue;
      // `changed` is set for any overlapping output area, even one whose mapping is not known, so
      // the behaviour still hears of the output write.
      if (mapped.mapped) bufferToDictionary(esc, mapped, *d);
      changed = true;
    }
  }
  if (behaviour_) {
    hookDictionary(*d);
    behaviour_->advance(esc, *d, esc.now(), changed ? Occasion::kOutputs : Occasion::kAccess);
  }
  // With wiring on, the new outputs feed the digital inputs at once, so the input buffer follows
  // without waiting for the next read.
  if (changed && wired_) refreshInputs(esc);
}

// The field side (wiring, input values) is outside the module and stays as it was.
void ModuleDevice::poweredOn(Esc&) {
  // The sync manager set-up may differ after power-on, so the layout is worked out again on next
  // use.
  map_.invalidate();
  if (behaviour_) behaviour_->poweredOn();
}

void ModuleDevice::advance(Esc& esc, uint64_t nowNs, Occasion occasion) {
  ObjectDictionary* d = dictionaryOf(esc);
  if (!d || !behaviour_) return;
  hookDictionary(*d);
  behaviour_->advance(esc, *d, nowNs, occasion);
  // Only control-channel calls push the inputs into the buffers here; wire accesses do that in
  // their own hooks.
  if (occasion == Occasion::kControl) refreshInputs(esc);
}

void ModuleDevice::stateChanged(Esc& esc, AlTransition transition) {
  // Outputs are cleared before the behaviour hears of the transition, so it sees them in their
  // safe state.
  map_.invalidate();
  if (transition.from == ecat::al::kOp && transition.to != ecat::al::kOp) clearOutputs(esc);
  ObjectDictionary* d = dictionaryOf(esc);
  if (!d || !behaviour_) return;
  hookDictionary(*d);
  behaviour_->stateChanged(esc, *d, transition);
  refreshInputs(esc);
}

// The hooks hold the behaviour weakly: a dictionary that outlives this module (or one left
// behind by a new mailbox) calls nothing that is gone.
void ModuleDevice::hookDictionary(ObjectDictionary& dictionary) {
  // Hooks are installed once per dictionary object; a different pointer, as after the mailbox is
  // replaced, installs them again.
  if (hooked_ == &dictionary) return;
  hooked_ = &dictionary;
  behaviour_->dictionaryAttached();
  const std::weak_ptr<ModuleBehaviour> weak = behaviour_;
  dictionary.setDownloadHooks(
      {[weak](uint16_t index, uint8_t subIndex, const std::vector<uint8_t>& value) -> uint32_t {
         const std::shared_ptr<ModuleBehaviour> b = weak.lock();
         // A vanished behaviour answers 0, the answer MotionModule gives when it has no objection.
         return b ? b->checkDownload(index, subIndex, value) : 0;
       },
       [weak](uint16_t index, uint8_t subIndex) {
         if (const std::shared_ptr<ModuleBehaviour> b = weak.lock()) b->downloaded(index, subIndex);
       }});
}

bool ModuleDevice::setWired(Esc& esc, bool on) {
  // Switching on needs both digital outputs and inputs, while switching off always succeeds;
  // either way the buffer is refreshed.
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
  // Bit 0 of the stored entry, which holds what refreshInputs last wrote, whether it came from the
  // field or from a wired output.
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
    // The signed word is stored by its bit pattern, so -1 becomes {0xFF, 0xFF}; a missing entry is
    // skipped without failing the call.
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
  // Refreshed because wired inputs follow the outputs just zeroed.
  refreshInputs(esc);
}

void ModuleDevice::refreshInputs(Esc& esc) {
  ObjectDictionary* d = dictionaryOf(esc);
  if (!d) return;
  for (size_t c = 0; c < channels_.digitalIn.size(); ++c) {
    // A wired input c follows output c only while that output exists; inputs beyond the outputs
    // keep their field value, and an unreadable output counts as off.
    const bool fromOutput = wired_ && c < channels_.digitalOut.size();
    const bool on = fromOutput ? digitalOutput(esc, c).value_or(false) : fieldInputs_[c];
    setNumber(*d, channels_.digitalIn[c], on ? 1 : 0, 1);
  }
  for (const MappedArea& mapped : map_.areas(esc, *d)) {
    if (!mapped.area.outputs && mapped.mapped) dictionaryToBuffer(*d, mapped, esc);
  }
}

ModuleDevice* attachModule(Esc& esc, const DeviceModel& model) {
  const ModuleDefinition* definition = findModuleDefinition(model.model);
  // A model without a definition, or a slave without a CoE dictionary, gets no application.
  if (!definition || !dictionaryOf(esc)) return nullptr;
  std::shared_ptr<ModuleBehaviour> behaviour =
      definition->behaviour ? definition->behaviour(model) : nullptr;
  auto device = std::make_unique<ModuleDevice>(definition->channels, std::move(behaviour));
  ModuleDevice* installed = device.get();
  esc.setApplication(std::move(device));
  // Both hooks find the module through moduleOf on each call instead of capturing `installed`, so
  // once another application replaces it the listener does nothing and the check returns 0.
  esc.al().addListener([](Esc& e, AlTransition t) {
    if (ModuleDevice* m = moduleOf(e)) m->stateChanged(e, t);
  });
  esc.al().addCheck([](Esc& e, AlTransition t) -> uint16_t {
    const ModuleDevice* m = moduleOf(e);
    return m && m->behaviour() ? m->behaviour()->checkTransition(t) : 0;
  });
  // Advanced with the default control occasion, so the inputs are in the buffers before the first
  // frame.
  if (installed->behaviour()) installed->advance(esc, esc.now());
  return installed;
}

std::optional<double> axisTravel(Esc& esc, size_t axis, uint64_t nowNs) {
  ModuleDevice* m = moduleOf(esc);
  auto* source = m ? dynamic_cast<AxisSource*>(m->behaviour()) : nullptr;
  if (!source || axis >= source->axisCount()) return std::nullopt;
  // An access occasion, which leaves the input buffers as they are.
  m->advance(esc, nowNs, Occasion::kAccess);
  return source->travel(axis);
}

ModuleDevice* moduleOf(const Esc& esc) {
  return dynamic_cast<ModuleDevice*>(esc.application());
}

}  // namespace orvx::sim
