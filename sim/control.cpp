#include "sim/control.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "master/ethercat_protocol.h"
#include "sim/mailbox_commands.h"
#include "sim/modules/counter_commands.h"
#include "sim/modules/module_commands.h"
#include "sim/modules/motion_commands.h"
#include "sim/segment.h"
#include "sim/segment_commands.h"
#include "sim/text.h"

namespace orvx::sim {
namespace {

using Words = std::vector<std::string_view>;

struct Context {
  Segment& segment;
  FrameSink& sink;
};

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
  return text;
}

std::string badNumber(std::string_view what, std::string_view text) {
  return "error bad " + std::string(what) + " '" + std::string(text) + "'";
}

std::string status(Context& c, const Words&) {
  const SegmentStats& s = c.segment.stats();
  const FaultState& f = c.segment.faults();
  return "ok topology=" + c.segment.topologyText() +
         " slaves=" + std::to_string(c.segment.slaveCount()) +
         " frames-in=" + std::to_string(s.framesIn) + " frames-out=" + std::to_string(s.framesOut) +
         " dropped=" + std::to_string(s.framesDropped) + " lost=" + std::to_string(s.framesLost) +
         " injected=" + std::to_string(s.framesInjected) +
         " drop-next=" + std::to_string(f.dropNext) + " drop-every=" + std::to_string(f.dropEvery) +
         " delay-us=" + std::to_string(f.delayUs);
}

std::string slaves(Context& c, const Words&) {
  std::string reply = "ok " + std::to_string(c.segment.slaveCount());
  for (size_t i = 0; i < c.segment.slaveCount(); ++i) {
    const Esc& esc = c.segment.esc(i);
    reply += (i == 0 ? ": " : "; ") + std::to_string(i + 1) + " " + c.segment.slaveConfig(i).name +
             " station=" + hex4(esc.stationAddress()) +
             " alias=" + hex4(esc.read16(ecat::reg::kStationAlias)) +
             " al=" + hex4(esc.read16(ecat::reg::kAlStatus));
  }
  return reply;
}

std::string dropNext(Context& c, const Words& args) {
  uint64_t n = 0;
  if (args.size() != 1 || !parseNumber(args[0], UINT32_MAX, n)) return "error usage: drop next N";
  c.segment.dropNext(static_cast<uint32_t>(n));
  return "ok dropping the next " + std::to_string(n) + " frames";
}

std::string dropEvery(Context& c, const Words& args) {
  uint64_t k = 0;
  if (args.size() != 1 || !parseNumber(args[0], UINT32_MAX, k) || k == 0) {
    return "error usage: drop every K (K >= 1)";
  }
  c.segment.dropEvery(static_cast<uint32_t>(k));
  return "ok dropping every " + std::to_string(k) + ". frame";
}

std::string dropOff(Context& c, const Words& args) {
  if (!args.empty()) return "error usage: drop off";
  c.segment.dropOff();
  return "ok no frames dropped";
}

std::string delay(Context& c, const Words& args) {
  uint64_t us = 0;
  if (args.size() == 1 && args[0] == "off") {
    c.segment.setDelay(0);
    return "ok no delay";
  }
  if (args.size() != 1 || !parseNumber(args[0], 10'000'000, us)) {
    return "error usage: delay MICROSECONDS (up to 10000000) | delay off";
  }
  c.segment.setDelay(static_cast<uint32_t>(us));
  return "ok delay " + std::to_string(us) + " us";
}

std::string inject(Context& c, const Words& args, InjectKind kind, std::string_view name) {
  uint64_t n = 0;
  const bool endGiven = args.size() == 2;
  if (args.empty() || args.size() > 2 || !parseNumber(args[0], 1000, n) ||
      (endGiven && args[1] != "primary" && args[1] != "secondary")) {
    return "error usage: inject " + std::string(name) + " N (up to 1000) [primary|secondary]";
  }
  const End end = endGiven && args[1] == "secondary" ? End::kSecondary : End::kPrimary;
  if (!c.segment.inject(kind, static_cast<unsigned>(n), end, c.sink)) {
    return "error no secondary end (the segment has no ring)";
  }
  return "ok injected " + std::to_string(n) + " " + std::string(name) + " frames";
}

std::string injectForeign(Context& c, const Words& a) {
  return inject(c, a, InjectKind::kForeign, "foreign");
}
std::string injectShort(Context& c, const Words& a) {
  return inject(c, a, InjectKind::kShort, "short");
}
std::string injectGarbage(Context& c, const Words& a) {
  return inject(c, a, InjectKind::kGarbage, "garbage");
}

std::string ringBreak(Context& c, const Words& args) {
  uint64_t k = 0;
  if (args.size() != 1 || !parseNumber(args[0], UINT32_MAX, k)) return "error usage: ring break K";
  if (!c.segment.cutAfter(static_cast<uint32_t>(k))) {
    return "error no link after slave " + std::to_string(k);
  }
  return "ok " + c.segment.topologyText();
}

std::string ringClose(Context& c, const Words& args) {
  if (!args.empty()) return "error usage: ring close";
  c.segment.restoreLinks();
  return "ok " + c.segment.topologyText();
}

std::string readMemory(Context& c, const Words& args) {
  size_t slave = 0;
  uint64_t address = 0;
  uint64_t length = 0;
  std::string error;
  if (args.size() != 3) return "error usage: read SLAVE ADDR LEN";
  if (!slaveIndex(c.segment, args[0], slave, error)) return error;
  if (!parseNumber(args[1], 0xFFFF, address)) return badNumber("address", args[1]);
  if (!parseNumber(args[2], 1024, length) || length == 0 || address + length > 0x10000) {
    return badNumber("length (1..1024, inside 64 KiB)", args[2]);
  }
  std::vector<uint8_t> bytes;
  for (uint64_t i = 0; i < length; ++i) {
    bytes.push_back(c.segment.esc(slave).peek(static_cast<uint16_t>(address + i)));
  }
  return "ok" + hexBytes(bytes);
}

std::string writeMemory(Context& c, const Words& args) {
  size_t slave = 0;
  uint64_t address = 0;
  std::vector<uint8_t> bytes;
  std::string error;
  if (args.size() < 3) return "error usage: write SLAVE ADDR HEXBYTES";
  if (!slaveIndex(c.segment, args[0], slave, error)) return error;
  if (!parseNumber(args[1], 0xFFFF, address)) return badNumber("address", args[1]);
  if (!parseHexBytes(args, 2, bytes) || bytes.empty() || address + bytes.size() > 0x10000) {
    return "error bad hex bytes (pairs of hex digits, inside 64 KiB)";
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    c.segment.esc(slave).poke(static_cast<uint16_t>(address + i), bytes[i]);
  }
  return "ok wrote " + std::to_string(bytes.size()) + " bytes";
}

std::string help(Context&, const Words&);

// Commands of other units that need only the segment.
template <std::string (*F)(Segment&, const CommandWords&)>
std::string onSegment(Context& c, const Words& args) {
  return F(c.segment, args);
}

struct Command {
  std::string_view words;
  std::string_view arguments;
  std::string (*run)(Context&, const Words&);
};

// Adding a command is one line here.
constexpr Command kCommands[] = {
    {"status", "", &status},
    {"slaves", "", &slaves},
    {"drop next", "N", &dropNext},
    {"drop every", "K", &dropEvery},
    {"drop off", "", &dropOff},
    {"delay", "MICROSECONDS|off", &delay},
    {"inject foreign", "N [primary|secondary]", &injectForeign},
    {"inject short", "N [primary|secondary]", &injectShort},
    {"inject garbage", "N [primary|secondary]", &injectGarbage},
    {"ring break", "K", &ringBreak},
    {"ring close", "", &ringClose},
    {"read", "SLAVE ADDR LEN", &readMemory},
    {"write", "SLAVE ADDR HEXBYTES", &writeMemory},
    {"mbx-status", "SLAVE", &onSegment<mailboxStatusCommand>},
    {"mbx-delay", "SLAVE POLLS", &onSegment<mailboxDelayCommand>},
    {"mbx-silent", "SLAVE on|off", &onSegment<mailboxSilentCommand>},
    {"mbx-lose-read", "SLAVE", &onSegment<mailboxLoseReadCommand>},
    {"mbx-wrong-reply", "SLAVE index|kind", &onSegment<mailboxWrongReplyCommand>},
    {"sdo-abort", "SLAVE CODE", &onSegment<sdoAbortCommand>},
    {"emergency", "SLAVE CODE [reg=R] [data=HEX] [before-response]", &onSegment<emergencyCommand>},
    {"od-read", "SLAVE INDEX SUB", &onSegment<objectReadCommand>},
    {"od-write", "SLAVE INDEX SUB HEXBYTES", &onSegment<objectWriteCommand>},
    {"foe-file", "SLAVE [PATH]", &onSegment<foeFileCommand>},
    {"foe-fault", "SLAVE error CODE|busy N|busy-ms MS|abort BYTES [CODE]|wrong-ack|off",
     &onSegment<foeFaultCommand>},
    {"al-error", "SLAVE CODE [init|preop|safeop|boot]", &onSegment<alErrorCommand>},
    {"power-cycle", "SLAVE", &onSegment<powerCycleCommand>},
    {"replace", "SLAVE MODEL [key=value ...]", &onSegment<replaceCommand>},
    {"unplug", "SLAVE", &onSegment<unplugCommand>},
    {"plug", "SLAVE", &onSegment<plugCommand>},
    {"dc", "SLAVE", &onSegment<dcCommand>},
    {"eeprom-count", "SLAVE", &onSegment<eepromCountCommand>},
    {"eeprom-nack", "SLAVE N|forever|off", &onSegment<eepromNackCommand>},
    {"eeprom-busy", "SLAVE forever|off", &onSegment<eepromBusyCommand>},
    {"eeprom-stuck", "SLAVE WORD|all|off", &onSegment<eepromStuckCommand>},
    {"boot-refuse", "SLAVE [CODE]|off", &onSegment<bootRefuseCommand>},
    {"wire", "SLAVE on|off", &onSegment<wireCommand>},
    {"set-di", "SLAVE CHANNEL 0|1", &onSegment<setDiCommand>},
    {"set-ai", "SLAVE CHANNEL CODE", &onSegment<setAiCommand>},
    {"get-do", "SLAVE", &onSegment<getDoCommand>},
    {"get-ao", "SLAVE CHANNEL", &onSegment<getAoCommand>},
    {"set-power", "SLAVE V0 V1 I", &onSegment<setPowerCommand>},
    {"enc-rate", "SLAVE CHANNEL RATE", &onSegment<encoderRateCommand>},
    {"enc-move", "SLAVE CHANNEL COUNTS", &onSegment<encoderMoveCommand>},
    {"enc-follow", "SLAVE CHANNEL SOURCE AXIS", &onSegment<encoderFollowCommand>},
    {"enc-edge", "SLAVE CHANNEL latch|ext", &onSegment<encoderEdgeCommand>},
    {"enc-state", "SLAVE CHANNEL BYTE", &onSegment<encoderStateCommand>},
    {"enc-ack", "SLAVE on|off", &onSegment<encoderAckCommand>},
    {"enc-status", "SLAVE CHANNEL", &onSegment<encoderStatusCommand>},
    {"axis", "SLAVE AXIS", &onSegment<axisCommand>},
    {"axis-set", "SLAVE AXIS KEY=VALUE ...", &onSegment<axisSetCommand>},
    {"axis-fault", "SLAVE AXIS fault [CODE]|following", &onSegment<axisFaultCommand>},
    {"load-default-fault", "SLAVE preop|unlock|value|fail|count|op|off",
     &onSegment<loadDefaultFaultCommand>},
    {"help", "", &help},
};

std::string help(Context&, const Words&) {
  std::string reply = "ok commands:";
  for (const Command& command : kCommands) reply += " " + std::string(command.words) + ";";
  reply.pop_back();
  return reply;
}

// The command whose words start the line, longest first ("drop next" before a "drop").
const Command* match(const Words& line, size_t& used) {
  const Command* best = nullptr;
  used = 0;
  for (const Command& command : kCommands) {
    const Words words = splitWords(command.words);
    if (words.size() <= used || words.size() > line.size()) continue;
    if (std::equal(words.begin(), words.end(), line.begin())) {
      best = &command;
      used = words.size();
    }
  }
  return best;
}

}  // namespace

std::string Control::execute(std::string_view line) {
  const Words words = splitWords(line);
  if (words.empty()) return "error empty command (try 'help')";
  size_t used = 0;
  const Command* command = match(words, used);
  if (!command) return "error unknown command '" + std::string(words[0]) + "' (try 'help')";
  Context context{segment_, sink_};
  return command->run(context,
                      Words(words.begin() + static_cast<std::ptrdiff_t>(used), words.end()));
}

std::string Control::usage() {
  std::string text;
  for (const Command& command : kCommands) {
    text += "  " + std::string(command.words);
    if (!command.arguments.empty()) text += " " + std::string(command.arguments);
    text += "\n";
  }
  return text;
}

}  // namespace orvx::sim
