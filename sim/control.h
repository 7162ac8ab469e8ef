// The control channel's line commands: one command per line, one reply line each, starting with
// "ok" or "error". The daemon serves them on a UNIX socket; tests call them in-process.
//
//   status                      topology, frame counters and fault settings
//   slaves                      position, name, station address, alias, AL status of each slave
//   drop, duplicate, late, delay, inject
//                               lost, repeated, late and foreign frames (sim/fault_commands.h)
//   ring break K | ring close   cut / restore the link after slave K (0 = the master's cable)
//   read SLAVE ADDR LEN         hex dump of ESC memory (SLAVE counts from 1)
//   write SLAVE ADDR HEXBYTES   plain memory write, as the slave's own application would
//   al-error, power-cycle, replace, unplug, plug, dc, eeprom-count, eeprom-nack, eeprom-busy,
//   eeprom-stuck, boot-refuse   slave faults, EEPROM and DC (sim/segment_commands.h)
//   wire, set-di, set-ai, get-do, get-ao, set-power
//                               the module models' field side (sim/modules/module_commands.h)
//   enc-rate, enc-move, enc-follow, enc-edge, enc-state, enc-ack, enc-status
//                               the counter modules' encoders (sim/modules/counter_commands.h)
//   axis, axis-set, axis-fault, load-default-fault
//                               motion axes and their faults (sim/modules/motion_commands.h)
//   help
#pragma once

#include <string>
#include <string_view>

namespace orvx::sim {

class FrameSink;
class Segment;

class Control {
 public:
  // `sink` receives injected frames. Both must outlive the Control; calls must be serialised
  // with everything else that uses the segment.
  Control(Segment& segment, FrameSink& sink) : segment_(segment), sink_(sink) {}

  // Runs one command line (without its newline) and returns the reply line (without newline).
  std::string execute(std::string_view line);

  // The command list, one "command arguments" per line.
  static std::string usage();

 private:
  Segment& segment_;
  FrameSink& sink_;
};

}  // namespace orvx::sim
