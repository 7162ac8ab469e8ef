/*
 * Console commands for the segment's fault injection. Each one parses its argument words and
 * either changes the FaultState the segment holds or asks the segment to inject frames into a
 * FrameSink, then returns a reply starting with "ok" or "error". The drop, duplicate and late
 * commands share setTrigger, which arms either a "next N" count or an "every K" period on one
 * FaultTrigger. Late also stores a reply delay, delay sets the segment's delayUs, and
 * faultStatusText prints the whole state back.
 */
#include "sim/fault_commands.h"

#include "sim/segment.h"
#include "sim/text.h"

namespace orvx::sim {
namespace {

using Words = CommandWords;

// Upper bound for microsecond arguments: 10,000,000 us is 10 s.
constexpr uint64_t kMaxDelayUs = 10'000'000;

// What one fault does, for its replies: "dropping" + " the next 3 " + "replies".
struct FaultWords {
  const char* verb;      // "dropping"
  const char* singular;  // "frame"
  const char* plural;    // "frames"
};

constexpr FaultWords kDropRequests{"dropping", "frame", "frames"};
constexpr FaultWords kDropReplies{"dropping", "reply", "replies"};
constexpr FaultWords kDuplicates{"duplicating", "reply", "replies"};
constexpr FaultWords kLate{"holding back", "reply", "replies"};

// "next N" (`every` false) or "every K" of a trigger; `extra` words follow the count.
std::string setTrigger(FaultTrigger& trigger, const Words& args, bool every, const FaultWords& w,
                       const std::string& usage, size_t extra = 0) {
  uint64_t n = 0;
  // Requires exactly 1 + extra words, a count up to UINT32_MAX, and a nonzero period for every;
  // any other input returns the usage text and leaves the trigger untouched.
  if (args.size() != 1 + extra || !parseNumber(args[0], UINT32_MAX, n) || (every && n == 0)) {
    return "error usage: " + usage;
  }
  if (every) {
    trigger.every = static_cast<uint32_t>(n);
    // Resetting counted restarts the period; next is left as it was.
    trigger.counted = 0;
    // Example: every 3 for drops answers "ok dropping every 3. frame".
    return std::string("ok ") + w.verb + " every " + std::to_string(n) + ". " + w.singular;
  }
  // Only next changes; an every period set earlier stays.
  trigger.next = static_cast<uint32_t>(n);
  return std::string("ok ") + w.verb + " the next " + std::to_string(n) + " " + w.plural;
}

std::string setLate(Segment& segment, const Words& args, bool every) {
  const std::string usage =
      every ? "late every K US (K >= 1, US up to 10000000)" : "late next N US (US up to 10000000)";
  uint64_t us = 0;
  // The delay is args[1] and args[0] is the count, which setTrigger parses with extra = 1 so that
  // it expects two words.
  if (args.size() != 2 || !parseNumber(args[1], kMaxDelayUs, us)) return "error usage: " + usage;
  const std::string reply = setTrigger(segment.faults().lateReplies, args, every, kLate, usage, 1);
  // lateUs is stored only when the trigger was accepted, and one value serves both next and every;
  // "late next 2 500" answers "ok holding back the next 2 replies by 500 us".
  if (reply.starts_with("ok")) segment.faults().lateUs = static_cast<uint32_t>(us);
  return reply.starts_with("ok") ? reply + " by " + std::to_string(us) + " us" : reply;
}

std::string triggerText(const char* name, const FaultTrigger& t) {
  // Example: name "drop" with next 0 and every 3 gives " drop-next=0 drop-every=3".
  return std::string(" ") + name + "-next=" + std::to_string(t.next) + " " + name +
         "-every=" + std::to_string(t.every);
}

std::string injectKind(Segment& segment, FrameSink& sink, const Words& args, InjectKind kind,
                       std::string_view name) {
  uint64_t n = 0;
  const bool endGiven = args.size() == 2;
  // Takes one or two words: a count up to 1000 and an optional end, which defaults to primary.
  if (args.empty() || args.size() > 2 || !parseNumber(args[0], 1000, n) ||
      (endGiven && args[1] != "primary" && args[1] != "secondary")) {
    return "error usage: inject " + std::string(name) + " N (up to 1000) [primary|secondary]";
  }
  const End end = endGiven && args[1] == "secondary" ? End::kSecondary : End::kPrimary;
  // A false from segment.inject is answered as a missing secondary end.
  if (!segment.inject(kind, static_cast<unsigned>(n), end, sink)) {
    return "error no secondary end (the segment has no ring)";
  }
  return "ok injected " + std::to_string(n) + " " + std::string(name) + " frames";
}

// Reads the optional words of `inject datagram` after the four fixed ones.
bool parseDatagramOptions(const Words& args, ForeignDatagram& d, End& end) {
  // Options start after index, command, address and length. When both ends are named the last one
  // wins, and an unknown word or an out-of-range fill or wkc value fails the whole command.
  for (size_t i = 4; i < args.size(); ++i) {
    const std::string_view word = args[i];
    uint64_t value = 0;
    if (word == "primary" || word == "secondary") {
      end = word == "primary" ? End::kPrimary : End::kSecondary;
    } else if (word.starts_with("fill=") && parseNumber(word.substr(5), 0xFF, value)) {
      d.fill = static_cast<uint8_t>(value);
    } else if (word.starts_with("wkc=") && parseNumber(word.substr(4), 0xFFFF, value)) {
      d.workingCounter = static_cast<uint16_t>(value);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string dropRequestsNextCommand(Segment& segment, const Words& args) {
  return setTrigger(segment.faults().dropRequests, args, false, kDropRequests, "drop next N");
}

std::string dropRequestsEveryCommand(Segment& segment, const Words& args) {
  return setTrigger(segment.faults().dropRequests, args, true, kDropRequests,
                    "drop every K (K >= 1)");
}

std::string dropRepliesNextCommand(Segment& segment, const Words& args) {
  return setTrigger(segment.faults().dropReplies, args, false, kDropReplies, "drop replies next N");
}

std::string dropRepliesEveryCommand(Segment& segment, const Words& args) {
  return setTrigger(segment.faults().dropReplies, args, true, kDropReplies,
                    "drop replies every K (K >= 1)");
}

std::string dropOffCommand(Segment& segment, const Words& args) {
  if (!args.empty()) return "error usage: drop off";
  // Clears both drop triggers; duplicate and late settings stay.
  segment.faults().dropRequests.off();
  segment.faults().dropReplies.off();
  return "ok no frames dropped";
}

std::string duplicateNextCommand(Segment& segment, const Words& args) {
  return setTrigger(segment.faults().duplicateReplies, args, false, kDuplicates,
                    "duplicate next N");
}

std::string duplicateEveryCommand(Segment& segment, const Words& args) {
  return setTrigger(segment.faults().duplicateReplies, args, true, kDuplicates,
                    "duplicate every K (K >= 1)");
}

std::string duplicateOffCommand(Segment& segment, const Words& args) {
  if (!args.empty()) return "error usage: duplicate off";
  segment.faults().duplicateReplies.off();
  return "ok no replies duplicated";
}

std::string lateNextCommand(Segment& segment, const Words& args) {
  return setLate(segment, args, false);
}

std::string lateEveryCommand(Segment& segment, const Words& args) {
  return setLate(segment, args, true);
}

std::string lateOffCommand(Segment& segment, const Words& args) {
  if (!args.empty()) return "error usage: late off";
  segment.faults().lateReplies.off();
  return "ok no late replies";
}

std::string delayCommand(Segment& segment, const Words& args) {
  uint64_t us = 0;
  // "off" is matched before any number is parsed and sets the delay to 0 with its own reply.
  if (args.size() == 1 && args[0] == "off") {
    segment.faults().delayUs = 0;
    return "ok no delay";
  }
  if (args.size() != 1 || !parseNumber(args[0], kMaxDelayUs, us)) {
    return "error usage: delay MICROSECONDS (up to 10000000) | delay off";
  }
  segment.faults().delayUs = static_cast<uint32_t>(us);
  return "ok delay " + std::to_string(us) + " us";
}

std::string faultStatusText(const Segment& segment) {
  const FaultState& f = segment.faults();
  // Order: drop, drop-replies, duplicate and late triggers, then late-us and delay-us.
  return triggerText("drop", f.dropRequests) + triggerText("drop-replies", f.dropReplies) +
         triggerText("duplicate", f.duplicateReplies) + triggerText("late", f.lateReplies) +
         " late-us=" + std::to_string(f.lateUs) + " delay-us=" + std::to_string(f.delayUs);
}

std::string injectForeignCommand(Segment& segment, FrameSink& sink, const Words& args) {
  return injectKind(segment, sink, args, InjectKind::kForeign, "foreign");
}

std::string injectShortCommand(Segment& segment, FrameSink& sink, const Words& args) {
  return injectKind(segment, sink, args, InjectKind::kShort, "short");
}

std::string injectGarbageCommand(Segment& segment, FrameSink& sink, const Words& args) {
  return injectKind(segment, sink, args, InjectKind::kGarbage, "garbage");
}

std::string injectDatagramCommand(Segment& segment, FrameSink& sink, const Words& args) {
  const char* usage =
      "error usage: inject datagram INDEX|all CMD ADDR LEN [fill=HH] [wkc=N] [primary|secondary]";
  ForeignDatagram d;
  uint64_t index = 0, command = 0, address = 0, length = 0;
  End end = End::kPrimary;
  // "all" replaces the index, which is then not parsed.
  const bool all = !args.empty() && args[0] == "all";
  // Bounds: index and command up to 0xFF, address up to UINT32_MAX, length up to 1486.
  if (args.size() < 4 || (!all && !parseNumber(args[0], 0xFF, index)) ||
      !parseNumber(args[1], 0xFF, command) || !parseNumber(args[2], UINT32_MAX, address) ||
      !parseNumber(args[3], 1486, length) || !parseDatagramOptions(args, d, end)) {
    return usage;
  }
  d.command = static_cast<uint8_t>(command);
  d.address = static_cast<uint32_t>(address);
  d.length = static_cast<uint16_t>(length);
  // "all" sends 256 frames, one for each index 0-255; otherwise one frame goes out with the given
  // index.
  const unsigned count = all ? 256 : 1;
  for (unsigned i = 0; i < count; ++i) {
    d.index = static_cast<uint8_t>(all ? i : index);
    // Stops at the first refused injection; frames sent before it stay sent.
    if (!segment.inject(d, end, sink)) return "error no secondary end (the segment has no ring)";
  }
  return "ok injected " + std::to_string(count) + " datagram frames";
}

}  // namespace orvx::sim
