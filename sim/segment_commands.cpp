/*
 * Implements the slave-fault control commands. Each command checks its arguments and resolves
 * SLAVE, given 1-based, into a 0-based index through slaveIndex. It then acts through the Segment
 * or through the slave's ESC, EEPROM or AL handler. Every check runs before any change, so an
 * "error" reply leaves the segment as it was, and an "ok" reply reports the new setting.
 */
#include "sim/segment_commands.h"

#include <cstdio>

#include "master/ethercat_protocol.h"
#include "sim/al_state.h"
#include "sim/segment.h"
#include "sim/text.h"

namespace orvx::sim {
namespace {

using Words = std::vector<std::string_view>;

// Names must match exactly in lower case. There is no entry for OP; a state left at 0 selects the
// default fallback.
bool stateByName(std::string_view name, uint16_t& state) {
  static constexpr std::pair<std::string_view, uint16_t> kStates[] = {
      {"init", ecat::al::kInit},
      {"preop", ecat::al::kPreOp},
      {"boot", ecat::al::kBoot},
      {"safeop", ecat::al::kSafeOp},
  };
  for (const auto& [n, s] : kStates) {
    if (n == name) {
      state = s;
      return true;
    }
  }
  return false;
}

std::string slaveText(size_t index) {
  // The 0-based index is shown 1-based, so index 0 reads "slave 1".
  return "slave " + std::to_string(index + 1);
}

// Runs `f(index)` for the one SLAVE argument of a command; `usage` when the arguments do not fit.
template <class F>
std::string onOneSlave(Segment& segment, const Words& args, const char* usage, F f) {
  size_t index = 0;
  std::string error;
  // The command must have exactly one argument, the SLAVE.
  if (args.size() != 1) return std::string("error usage: ") + usage;
  if (!slaveIndex(segment, args[0], index, error)) return error;
  return f(index);
}

}  // namespace

bool slaveIndex(const Segment& segment, std::string_view text, size_t& index, std::string& error) {
  uint64_t position = 0;
  // The limit slaveCount together with the rejection of 0 allows 1..n. With 3 slaves, "3" gives
  // index 2. An empty segment rejects every SLAVE.
  if (!parseNumber(text, segment.slaveCount(), position) || position == 0) {
    error = "error no slave '" + std::string(text) + "' (the segment has " +
            std::to_string(segment.slaveCount()) + ")";
    return false;
  }
  index = position - 1;
  return true;
}

std::string alErrorCommand(Segment& segment, const Words& args) {
  size_t index = 0;
  uint64_t code = 0;
  uint16_t state = 0;
  std::string error;
  if (args.size() < 2 || args.size() > 3) {
    return "error usage: al-error SLAVE CODE [init|preop|safeop|boot]";
  }
  if (!slaveIndex(segment, args[0], index, error)) return error;
  // The code is limited to 16 bits, from 0 to 0xFFFF.
  if (!parseNumber(args[1], 0xFFFF, code))
    return "error bad AL status code '" + std::string(args[1]) + "' (0..0xFFFF)";
  if (args.size() == 3 && !stateByName(args[2], state)) {
    return "error bad state '" + std::string(args[2]) + "' (init, preop, safeop or boot)";
  }
  segment.raiseAlError(index, static_cast<uint16_t>(code), state);
  // The buffer holds "0x", four hex digits of the 16-bit AL status read after the error, and the
  // terminating NUL.
  char status[8];
  std::snprintf(status, sizeof status, "0x%04X", segment.esc(index).read16(ecat::reg::kAlStatus));
  return "ok " + slaveText(index) + " al=" + status;
}

std::string powerCycleCommand(Segment& segment, const Words& args) {
  return onOneSlave(segment, args, "power-cycle SLAVE", [&](size_t index) {
    segment.powerCycle(index);
    return "ok " + slaveText(index) + " powered on";
  });
}

std::string replaceCommand(Segment& segment, const Words& args) {
  size_t index = 0;
  std::string error;
  if (args.size() < 2) return "error usage: replace SLAVE MODEL [key=value ...]";
  if (!slaveIndex(segment, args[0], index, error)) return error;
  std::string spec;
  // The words after SLAVE are joined with spaces into one spec. "replace 2 foo ports=3" gives "foo
  // ports=3 ".
  for (size_t i = 1; i < args.size(); ++i) spec += std::string(args[i]) + " ";
  SlaveConfig config;
  // The error text comes from either the spec parser or Segment::replace. replace changes nothing
  // when it fails.
  if (!parseSlaveSpec(spec, config, error) || !segment.replace(index, config, error)) {
    return "error " + error;
  }
  return "ok " + slaveText(index) + " is now " + config.name;
}

std::string unplugCommand(Segment& segment, const Words& args) {
  return onOneSlave(segment, args, "unplug SLAVE", [&](size_t index) {
    segment.unplug(index);
    return "ok " + slaveText(index) + " unplugged";
  });
}

std::string plugCommand(Segment& segment, const Words& args) {
  return onOneSlave(segment, args, "plug SLAVE", [&](size_t index) {
    segment.plug(index);
    return "ok " + slaveText(index) + " plugged in";
  });
}

std::string dcCommand(Segment& segment, const Words& args) {
  return onOneSlave(segment, args, "dc SLAVE", [&](size_t index) -> std::string {
    const Esc& esc = segment.esc(index);
    if (!esc.dc().enabled()) return "error " + slaveText(index) + " has no distributed clock";
    const std::optional<uint64_t> delay = segment.trueDelay(index);
    if (!delay) return "error " + slaveText(index) + " is not reached from the primary end";
    // The 64-bit offset is read as two 32-bit halves, low first, and is printed signed. A high
    // half of 0xFFFFFFFF with a low half of 0xFFFFFF9C prints -100.
    const uint64_t offset = esc.read32(ecat::reg::kDcSystemTimeOffset) |
                            (uint64_t{esc.read32(ecat::reg::kDcSystemTimeOffset + 4)} << 32);
    return "ok delay=" + std::to_string(*delay) +
           " offset=" + std::to_string(static_cast<int64_t>(offset)) +
           " systime=" + std::to_string(esc.dc().systemTime(esc, segment.now()));
  });
}

std::string eepromCountCommand(Segment& segment, const Words& args) {
  return onOneSlave(segment, args, "eeprom-count SLAVE", [&](size_t index) {
    const EepromCounts& n = segment.esc(index).eeprom().counts();
    return "ok commands=" + std::to_string(n.total()) + " reads=" + std::to_string(n.reads) +
           " writes=" + std::to_string(n.writes) + " reloads=" + std::to_string(n.reloads);
  });
}

std::string eepromNackCommand(Segment& segment, const Words& args) {
  size_t index = 0;
  uint64_t n = 0;
  std::string error;
  if (args.size() != 2) return "error usage: eeprom-nack SLAVE N|forever|off";
  if (!slaveIndex(segment, args[0], index, error)) return error;
  EepromFaults& faults = segment.esc(index).eeprom().faults();
  // Both "forever" and "off" clear any pending count.
  if (args[1] == "forever" || args[1] == "off") {
    faults.nackForever = args[1] == "forever";
    faults.nackNext = 0;
    return "ok " + slaveText(index) +
           (faults.nackForever ? " NACKs every command" : " acknowledges again");
  }
  if (!parseNumber(args[1], UINT32_MAX, n)) return "error usage: eeprom-nack SLAVE N|forever|off";
  // A count leaves the forever flag as it is.
  faults.nackNext = static_cast<uint32_t>(n);
  return "ok " + slaveText(index) + " NACKs the next " + std::to_string(n) + " commands";
}

std::string eepromBusyCommand(Segment& segment, const Words& args) {
  size_t index = 0;
  std::string error;
  // The keyword is checked before the slave, so a bad keyword gives the usage reply even for an
  // unknown slave.
  if (args.size() != 2 || (args[1] != "forever" && args[1] != "off")) {
    return "error usage: eeprom-busy SLAVE forever|off";
  }
  if (!slaveIndex(segment, args[0], index, error)) return error;
  segment.esc(index).eeprom().faults().stuckBusy = args[1] == "forever";
  return "ok " + slaveText(index) +
         (args[1] == "forever" ? " EEPROM stays busy" : " EEPROM finishes commands again");
}

std::string eepromStuckCommand(Segment& segment, const Words& args) {
  size_t index = 0;
  uint64_t word = 0;
  std::string error;
  if (args.size() != 2) return "error usage: eeprom-stuck SLAVE WORD|all|off";
  if (!slaveIndex(segment, args[0], index, error)) return error;
  EepromFaults& faults = segment.esc(index).eeprom().faults();
  const size_t words = segment.esc(index).eeprom().words().size();
  if (args[1] == "all" || args[1] == "off") {
    // "all" and "off" both clear any single stuck word.
    faults.writeProtected = args[1] == "all";
    faults.stuckWord = -1;
    return "ok " + slaveText(index) +
           (faults.writeProtected ? " EEPROM writes do not take" : " EEPROM writes take again");
  }
  // An EEPROM with no words refuses every WORD. Otherwise WORD runs from 0 to the word count minus
  // one.
  if (words == 0 || !parseNumber(args[1], words - 1, word)) {
    return "error bad word '" + std::string(args[1]) + "' (0.." + std::to_string(words - 1) +
           ", all or off)";
  }
  // The write-protect flag is left as it is.
  faults.stuckWord = static_cast<int64_t>(word);
  return "ok " + slaveText(index) + " EEPROM word " + std::to_string(word) +
         " does not take writes";
}

std::string bootRefuseCommand(Segment& segment, const Words& args) {
  size_t index = 0;
  uint64_t code = alcode::kBootNotSupported;
  std::string error;
  if (args.empty() || args.size() > 2) return "error usage: boot-refuse SLAVE [CODE]|off";
  if (!slaveIndex(segment, args[0], index, error)) return error;
  // Only an AlStateMachine handler can refuse BOOT; any other handler gives an error.
  auto* al = dynamic_cast<AlStateMachine*>(&segment.esc(index).al());
  if (!al) return "error " + slaveText(index) + " has no AL state machine";
  const bool off = args.size() == 2 && args[1] == "off";
  // Code 0 is rejected because 0 is what "off" passes to refuseBoot. Without a CODE, the default
  // bootstrap-not-supported code is used.
  if (!off && args.size() == 2 && (!parseNumber(args[1], 0xFFFF, code) || code == 0)) {
    return "error bad AL status code '" + std::string(args[1]) + "' (1..0xFFFF or off)";
  }
  al->refuseBoot(off ? 0 : static_cast<uint16_t>(code));
  return "ok " + slaveText(index) +
         (off ? " takes BOOT again" : " refuses BOOT with " + hexText(code, 4));
}

}  // namespace orvx::sim
