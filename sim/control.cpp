/*
 * Turns one text line into one reply line. execute() splits the line into words, match() finds the
 * kCommands entry whose words begin it, and that entry's handler runs on the remaining words with
 * a Context holding the segment and the frame sink. Handlers return a string starting with "ok" or
 * "error", so bad arguments are reported in the reply. Handlers from other units are adapted by
 * onSegment, which passes only the segment, and onWire, which also passes the sink. help() and
 * usage() both walk the same table, so a new entry shows up in both.
 */
#include "sim/control.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "master/ethercat_protocol.h"
#include "sim/fault_commands.h"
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

// Passed to every handler so that all handlers share one signature; it holds references only and
// is built anew for each execute() call.
struct Context {
  Segment& segment;
  FrameSink& sink;
};

std::string hex4(unsigned value) {
  char text[8];
  // Only the low 16 bits are printed, so the text is always "0x" plus four digits, which fits the
  // 8-byte buffer with its terminator.
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
  return text;
}

std::string badNumber(std::string_view what, std::string_view text) {
  return "error bad " + std::string(what) + " '" + std::string(text) + "'";
}

// Arguments are ignored, so extra words after "status" are accepted.
std::string status(Context& c, const Words&) {
  const SegmentStats& s = c.segment.stats();
  return "ok topology=" + c.segment.topologyText() +
         " slaves=" + std::to_string(c.segment.slaveCount()) +
         " frames-in=" + std::to_string(s.framesIn) + " frames-out=" + std::to_string(s.framesOut) +
         " dropped=" + std::to_string(s.framesDropped) + " lost=" + std::to_string(s.framesLost) +
         " injected=" + std::to_string(s.framesInjected) +
         " replies-dropped=" + std::to_string(s.repliesDropped) +
         " duplicated=" + std::to_string(s.repliesDuplicated) +
         " late=" + std::to_string(s.repliesLate) + faultStatusText(c.segment);
}

std::string slaves(Context& c, const Words&) {
  std::string reply = "ok " + std::to_string(c.segment.slaveCount());
  for (size_t i = 0; i < c.segment.slaveCount(); ++i) {
    const Esc& esc = c.segment.esc(i);
    // Slaves are numbered from 1 in the reply, while esc() and slaveConfig() take a 0-based
    // position. The first entry follows a colon and later ones a semicolon.
    reply += (i == 0 ? ": " : "; ") + std::to_string(i + 1) + " " + c.segment.slaveConfig(i).name +
             " station=" + hex4(esc.stationAddress()) +
             " alias=" + hex4(esc.read16(ecat::reg::kStationAlias)) +
             " al=" + hex4(esc.read16(ecat::reg::kAlStatus));
  }
  return reply;
}

std::string ringBreak(Context& c, const Words& args) {
  uint64_t k = 0;
  // K must be a single argument no larger than UINT32_MAX; whether a link exists after slave K is
  // for cutAfter() to decide.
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
  // On failure slaveIndex() fills `error`, which becomes the reply as it is.
  if (!slaveIndex(c.segment, args[0], slave, error)) return error;
  if (!parseNumber(args[1], 0xFFFF, address)) return badNumber("address", args[1]);
  // The range must stay inside the 64 KiB ESC address space: from address 0xFFF0 at most 16 bytes
  // are allowed, and 17 is refused. The same bound keeps the uint16_t cast in the loop from
  // wrapping.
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
  // The hex bytes may be spread over several words. parseHexBytes reads from the third argument
  // on, so at least three arguments are needed.
  if (args.size() < 3) return "error usage: write SLAVE ADDR HEXBYTES";
  if (!slaveIndex(c.segment, args[0], slave, error)) return error;
  if (!parseNumber(args[1], 0xFFFF, address)) return badNumber("address", args[1]);
  // Same 64 KiB bound as read: the last byte written must sit at 0xFFFF or below.
  if (!parseHexBytes(args, 2, bytes) || bytes.empty() || address + bytes.size() > 0x10000) {
    return "error bad hex bytes (pairs of hex digits, inside 64 KiB)";
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Each byte goes through poke() at its own address, in ascending order.
    c.segment.esc(slave).poke(static_cast<uint16_t>(address + i), bytes[i]);
  }
  return "ok wrote " + std::to_string(bytes.size()) + " bytes";
}

// Declared ahead of the table because the table refers to it, while its body walks the table.
std::string help(Context&, const Words&);

// Commands of other units that need only the segment.
template <std::string (*F)(Segment&, const CommandWords&)>
std::string onSegment(Context& c, const Words& args) {
  return F(c.segment, args);
}

// Commands that also send frames to the master.
template <std::string (*F)(Segment&, FrameSink&, const CommandWords&)>
std::string onWire(Context& c, const Words& args) {
  return F(c.segment, c.sink, args);
}

// `words` is the space-separated phrase that selects the command, `arguments` only documents it
// for usage(), and `run` receives the words after the phrase.
struct Command {
  std::string_view words;
  std::string_view arguments;
  std::string (*run)(Context&, const Words&);
};

// Adding a command is one line here.
constexpr Command kCommands[] = {
    {"status", "", &status},
    {"slaves", "", &slaves},
    {"drop next", "N", &onSegment<dropRequestsNextCommand>},
    {"drop every", "K", &onSegment<dropRequestsEveryCommand>},
    {"drop replies next", "N", &onSegment<dropRepliesNextCommand>},
    {"drop replies every", "K", &onSegment<dropRepliesEveryCommand>},
    {"drop off", "", &onSegment<dropOffCommand>},
    {"duplicate next", "N", &onSegment<duplicateNextCommand>},
    {"duplicate every", "K", &onSegment<duplicateEveryCommand>},
    {"duplicate off", "", &onSegment<duplicateOffCommand>},
    {"late next", "N MICROSECONDS", &onSegment<lateNextCommand>},
    {"late every", "K MICROSECONDS", &onSegment<lateEveryCommand>},
    {"late off", "", &onSegment<lateOffCommand>},
    {"delay", "MICROSECONDS|off", &onSegment<delayCommand>},
    {"inject foreign", "N [primary|secondary]", &onWire<injectForeignCommand>},
    {"inject short", "N [primary|secondary]", &onWire<injectShortCommand>},
    {"inject garbage", "N [primary|secondary]", &onWire<injectGarbageCommand>},
    {"inject datagram", "INDEX|all CMD ADDR LEN [fill=HH] [wkc=N] [primary|secondary]",
     &onWire<injectDatagramCommand>},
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
  // Drops the final ';'. The table is not empty, so there is always one to remove.
  reply.pop_back();
  return reply;
}

// The command whose words start the line, longest first ("drop next" before a "drop").
const Command* match(const Words& line, size_t& used) {
  // Only a command with more words than the best so far can replace it, so of two equally long
  // matches the earlier table entry wins. Example: "drop replies next 3" skips "drop next" because
  // its second word differs, and matches "drop replies next" with 3 words used.
  const Command* best = nullptr;
  used = 0;
  for (const Command& command : kCommands) {
    const Words words = splitWords(command.words);
    // A phrase longer than the line cannot match, and skipping it keeps std::equal from reading
    // past the line's end.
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
  // A line with no words gets its own error, so match() never sees an empty line.
  if (words.empty()) return "error empty command (try 'help')";
  size_t used = 0;
  const Command* command = match(words, used);
  if (!command) return "error unknown command '" + std::string(words[0]) + "' (try 'help')";
  Context context{segment_, sink_};
  // The arguments are views into `line` and stay valid only during this call; the handler sees
  // them without the command's own words.
  return command->run(context,
                      Words(words.begin() + static_cast<std::ptrdiff_t>(used), words.end()));
}

std::string Control::usage() {
  std::string text;
  for (const Command& command : kCommands) {
    // Each line gets a two-space indent, and commands without arguments get no trailing space.
    text += "  " + std::string(command.words);
    if (!command.arguments.empty()) text += " " + std::string(command.arguments);
    text += "\n";
  }
  return text;
}

}  // namespace orvx::sim
