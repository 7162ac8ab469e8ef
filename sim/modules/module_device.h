// A module's application on its ESC: it keeps the object dictionary and the process data in
// step (outputs taken into the dictionary while in OP, inputs put into the input buffer before
// the wire reads them), holds the field side of the module (digital inputs as wired or set,
// analog codes, power readings) and drops the outputs to their safe state when the module
// leaves OP. The module's channels live in its dictionary; this class finds them by kind.
//
// Runs inside datagram processing and in control-channel calls, under the segment's
// serialisation. The dictionary is looked up on every call (the mailbox may be replaced); the
// process-data layout is worked out once and kept until it may have changed (process_image.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/esc.h"
#include "sim/modules/module_behaviour.h"
#include "sim/modules/module_definition.h"
#include "sim/modules/process_image.h"

namespace orvx::sim {

class ModuleDevice final : public EscApplication {
 public:
  explicit ModuleDevice(ModuleChannels channels,
                        std::shared_ptr<ModuleBehaviour> behaviour = nullptr);

  const ModuleChannels& channels() const { return channels_; }
  // What the module does beyond its process data; nullptr for plain I/O.
  ModuleBehaviour* behaviour() const { return behaviour_.get(); }
  // Brings the behaviour up to `nowNs` (the segment's time); for the control channel (before it
  // reads or after it changed the field side) also the inputs into the buffers.
  void advance(Esc& esc, uint64_t nowNs, Occasion occasion = Occasion::kControl);
  // Told by the AL state machine.
  void stateChanged(Esc& esc, AlTransition transition);

  void beforeWireRead(Esc& esc, uint16_t address, size_t length) override;
  void beforeWireWrite(Esc& esc, uint16_t address, size_t length) override;
  void afterWireWrite(Esc& esc, uint16_t address, size_t length) override;
  void poweredOn(Esc& esc) override;

  // Device side. Channels count from 0; a channel the module lacks gives false or nullopt.
  // Input changes show in the input buffer at once.

  // Digital outputs wired back to the module's own inputs (output c drives input c); false when
  // the module lacks either kind.
  bool setWired(Esc& esc, bool on);
  bool wired() const { return wired_; }
  // The field value of a digital input (what it reads when not wired to an output).
  bool setDigitalInput(Esc& esc, size_t channel, bool on);
  std::optional<bool> digitalInput(const Esc& esc, size_t channel) const;
  // What the master last wrote to an output in OP (off outside OP).
  std::optional<bool> digitalOutput(const Esc& esc, size_t channel) const;
  bool setAnalogInput(Esc& esc, size_t channel, uint16_t code);
  std::optional<uint16_t> analogOutput(const Esc& esc, size_t channel) const;
  // The output range setting of an analog output; nullopt when the kind has none.
  std::optional<uint32_t> analogRange(const Esc& esc, size_t channel) const;
  // Raw power readings: voltage 0, voltage 1, current. False without a power monitor.
  bool setPower(Esc& esc, int16_t voltage0, int16_t voltage1, int16_t current);

  // Outputs off and codes 0, as on leaving OP.
  void clearOutputs(Esc& esc);
  // Wiring into the inputs, then the inputs into the input buffers.
  void refreshInputs(Esc& esc);

 private:
  // The behaviour's say in SDO downloads, installed on whatever dictionary the slave has now.
  void hookDictionary(ObjectDictionary& dictionary);

  ModuleChannels channels_;
  std::shared_ptr<ModuleBehaviour> behaviour_;
  const ObjectDictionary* hooked_ = nullptr;
  ProcessMap map_;
  std::vector<bool> fieldInputs_;
  bool wired_ = false;
};

// Gives a slave the application of its module model (when it is one and has a CoE dictionary).
// Returns it, or nullptr.
ModuleDevice* attachModule(Esc& esc, const DeviceModel& model);
// The module application installed on `esc`, or nullptr.
ModuleDevice* moduleOf(const Esc& esc);

}  // namespace orvx::sim
