/*
 * Implements the mailbox control commands. Each resolves SLAVE through target, which checks the
 * word count and finds the slave's Mailbox, then parses the remaining words. It then reports
 * state, arms a fault on the mailbox or on its CoE or FoE server, or reads or writes the object
 * dictionary. Faults are only set here; the mailbox and servers act on them at later requests.
 * Every path returns one reply line starting with "ok" or "error".
 */
#include "sim/mailbox_commands.h"

#include <cstdio>
#include <fstream>

#include "sim/firmware.h"
#include "sim/mailbox_device.h"
#include "sim/segment.h"
#include "sim/segment_commands.h"
#include "sim/text.h"

namespace orvx::sim {
namespace {

// The slave named by args[0] and its mailbox; `error` set when there is none.
struct Target {
  Esc* esc = nullptr;
  Mailbox* mailbox = nullptr;
  std::string name;
  std::string error;
};

// The word count is checked first, so a wrong count gives the usage error without looking the
// slave up; slaveIndex sets t.error itself for a bad SLAVE. Index 0 is reported as "slave 1".
// Callers must check t.error before using esc or mailbox, either of which may then be null.
Target target(Segment& segment, const CommandWords& args, size_t min, size_t max,
              std::string_view usage) {
  Target t;
  size_t index = 0;
  if (args.size() < min || args.size() > max) {
    t.error = "error usage: " + std::string(usage);
  } else if (slaveIndex(segment, args[0], index, t.error)) {
    t.esc = &segment.esc(index);
    t.mailbox = mailboxOf(*t.esc);
    t.name = "slave " + std::to_string(index + 1);
    if (!t.mailbox) t.error = "error " + t.name + " has no mailbox";
  }
  return t;
}

// EoE is never named. Each name gets a leading comma, and the first comma is cut: CoE and FoE give
// "CoE,FoE", no bits give "none".
std::string protocolNames(uint16_t bits) {
  std::string names;
  if (bits & ecat::mbx::kProtocolCoe) names += ",CoE";
  if (bits & ecat::mbx::kProtocolFoe) names += ",FoE";
  if (bits & ecat::mbx::kProtocolSoe) names += ",SoE";
  return names.empty() ? "none" : names.substr(1);
}

// Reads as SM number, "@", start in four hex digits, "+", length in bytes, then the full flag as
// the sync manager reports it.
std::string areaText(const Esc& esc, const Mailbox& m, const MailboxArea& area) {
  if (!area.valid) return "off";
  return "SM" + std::to_string(area.sm) + "@" + hexText(area.start, 4) + "+" +
         std::to_string(area.length) + (m.sync().full(esc, area) ? ",full" : ",empty");
}

}  // namespace

std::string mailboxStatusCommand(Segment& segment, const CommandWords& args) {
  const Target t = target(segment, args, 1, 1, "mbx-status SLAVE");
  if (!t.error.empty()) return t.error;
  const Mailbox& m = *t.mailbox;
  return "ok protocols=" + protocolNames(m.protocols()) +
         " write=" + areaText(*t.esc, m, m.sync().writeArea()) +
         " read=" + areaText(*t.esc, m, m.sync().readArea()) +
         " queued=" + std::to_string(m.queued()) + " delay=" + std::to_string(m.takeDelay()) +
         " silent=" + (t.mailbox->faults().silent ? "on" : "off");
}

// POLLS is capped at 1000000; a larger or unparsable value leaves the delay as it was.
std::string mailboxDelayCommand(Segment& segment, const CommandWords& args) {
  const Target t = target(segment, args, 2, 2, "mbx-delay SLAVE POLLS");
  uint64_t polls = 0;
  if (!t.error.empty()) return t.error;
  if (!parseNumber(args[1], 1000000, polls))
    return "error bad POLLS '" + std::string(args[1]) + "'";
  t.mailbox->setTakeDelay(static_cast<unsigned>(polls));
  return "ok " + t.name + " takes requests after " + std::to_string(polls) + " polls";
}

std::string mailboxSilentCommand(Segment& segment, const CommandWords& args) {
  const Target t = target(segment, args, 2, 2, "mbx-silent SLAVE on|off");
  if (!t.error.empty()) return t.error;
  // Any other word is refused without touching the fault.
  if (args[1] != "on" && args[1] != "off") return "error usage: mbx-silent SLAVE on|off";
  t.mailbox->faults().silent = args[1] == "on";
  return "ok " + t.name + (args[1] == "on" ? " mailbox silent" : " mailbox answers");
}

std::string mailboxLoseReadCommand(Segment& segment, const CommandWords& args) {
  const Target t = target(segment, args, 1, 1, "mbx-lose-read SLAVE");
  if (!t.error.empty()) return t.error;
  // A single flag: giving the command twice before the next emptying read still loses only one
  // read.
  t.mailbox->faults().loseNextRead = true;
  return "ok " + t.name + " loses the next read mailbox";
}

// "kind" needs only a mailbox; "index" also needs a CoE server, found through coeOf.
std::string mailboxWrongReplyCommand(Segment& segment, const CommandWords& args) {
  const Target t = target(segment, args, 2, 2, "mbx-wrong-reply SLAVE index|kind");
  if (!t.error.empty()) return t.error;
  if (args[1] == "kind") {
    t.mailbox->faults().wrongKindNext = true;
    return "ok " + t.name + " sends the next reply as another protocol's mailbox";
  }
  if (args[1] != "index") return "error usage: mbx-wrong-reply SLAVE index|kind";
  CoeServer* coe = coeOf(*t.esc);
  if (!coe) return "error " + t.name + " has no CoE";
  coe->faults().wrongIndexNext = true;
  return "ok " + t.name + " names another index in the next SDO response";
}

// Slave and CoE are checked before CODE is parsed, so a slave without CoE reports that even with a
// bad code. CODE 0 is refused.
std::string sdoAbortCommand(Segment& segment, const CommandWords& args) {
  const Target t = target(segment, args, 2, 2, "sdo-abort SLAVE CODE");
  uint64_t code = 0;
  if (!t.error.empty()) return t.error;
  CoeServer* coe = coeOf(*t.esc);
  if (!coe) return "error " + t.name + " has no CoE";
  if (!parseNumber(args[1], 0xFFFFFFFF, code) || code == 0) {
    return "error bad abort code '" + std::string(args[1]) + "'";
  }
  coe->faults().abortNext = static_cast<uint32_t>(code);
  return "ok " + t.name + " aborts the next SDO with " + hexText(code, 8);
}

// Options after CODE may come in any order and may repeat; the last reg= or data= wins. service
// runs at once so the emergency can be queued and placed now, not at the next wire access.
std::string emergencyCommand(Segment& segment, const CommandWords& args) {
  static constexpr std::string_view kUsage =
      "emergency SLAVE CODE [reg=R] [data=10HEX] [before-response]";
  const Target t = target(segment, args, 2, 5, kUsage);
  if (!t.error.empty()) return t.error;
  CoeServer* coe = coeOf(*t.esc);
  if (!coe) return "error " + t.name + " has no CoE";
  Emergency e;
  uint64_t value = 0;
  bool before = false;
  // value is reused for reg=, so CODE is converted to errorCode before the options are parsed.
  if (!parseNumber(args[1], 0xFFFF, value)) return "error usage: " + std::string(kUsage);
  e.errorCode = static_cast<uint16_t>(value);
  for (size_t i = 2; i < args.size(); ++i) {
    std::vector<uint8_t> data;
    if (args[i] == "before-response") {
      before = true;
    } else if (args[i].substr(0, 4) == "reg=" && parseNumber(args[i].substr(4), 0xFF, value)) {
      e.errorRegister = static_cast<uint8_t>(value);
    } else if (args[i].substr(0, 5) == "data=" && parseHexBytes({args[i].substr(5)}, 0, data) &&
               data.size() == e.data.size()) {
      std::copy(data.begin(), data.end(), e.data.begin());
    } else {
      return "error usage: " + std::string(kUsage);
    }
  }
  coe->emergency(e, before);
  t.mailbox->service(*t.esc);
  return "ok " + t.name + " sends emergency " + hexText(e.errorCode, 4) +
         (before ? " before the next response" : "");
}

std::string objectReadCommand(Segment& segment, const CommandWords& args) {
  const Target t = target(segment, args, 3, 3, "od-read SLAVE INDEX SUB");
  uint64_t index = 0;
  uint64_t sub = 0;
  if (!t.error.empty()) return t.error;
  ObjectDictionary* d = dictionaryOf(*t.esc);
  if (!d) return "error " + t.name + " has no CoE";
  if (!parseNumber(args[1], 0xFFFF, index) || !parseNumber(args[2], 0xFF, sub)) {
    return "error usage: od-read SLAVE INDEX SUB";
  }
  const auto value = d->value(static_cast<uint16_t>(index), static_cast<uint8_t>(sub));
  if (!value) return "error no object " + hexText(index, 4) + ":" + std::to_string(sub);
  // An entry with an empty value prints "(empty)", which sets it apart from a missing entry.
  return "ok" + (value->empty() ? std::string(" (empty)") : hexBytes(*value));
}

std::string objectWriteCommand(Segment& segment, const CommandWords& args) {
  static constexpr std::string_view kUsage = "od-write SLAVE INDEX SUB HEXBYTES";
  // target allows at most 64 words, so the hex bytes may span words 4 to 64 (args[3] onward).
  const Target t = target(segment, args, 4, 64, kUsage);
  uint64_t index = 0;
  uint64_t sub = 0;
  std::vector<uint8_t> bytes;
  if (!t.error.empty()) return t.error;
  ObjectDictionary* d = dictionaryOf(*t.esc);
  if (!d) return "error " + t.name + " has no CoE";
  if (!parseNumber(args[1], 0xFFFF, index) || !parseNumber(args[2], 0xFF, sub) ||
      !parseHexBytes(args, 3, bytes)) {
    return "error usage: " + std::string(kUsage);
  }
  if (!d->setValue(static_cast<uint16_t>(index), static_cast<uint8_t>(sub), bytes)) {
    return "error no object " + hexText(index, 4) + ":" + std::to_string(sub);
  }
  return "ok wrote " + std::to_string(bytes.size()) + " bytes";
}

std::string foeFileCommand(Segment& segment, const CommandWords& args) {
  const Target t = target(segment, args, 1, 2, "foe-file SLAVE [PATH]");
  if (!t.error.empty()) return t.error;
  const FoeServer* foe = foeOf(*t.esc);
  if (!foe) return "error " + t.name + " has no FoE";
  const FoeFile* file = foe->file();
  if (!file) return "error " + t.name + " has received no file";
  // The file and server state are reported whether or not the transfer completed.
  std::string reply =
      "ok name=" + file->name + " size=" + std::to_string(file->data.size()) +
      " crc32=" + hexText(crc32(file->data), 8) + " complete=" + (file->complete ? "yes" : "no") +
      " version=" + firmwareVersion(file->data) + " installed=" + (foe->installed() ? "yes" : "no");
  if (args.size() == 2) {
    // trunc replaces an existing file. The check after the write catches a failed open as well,
    // since the stream then stays failed; the status is then lost and only the error is returned.
    std::ofstream out(std::string(args[1]), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file->data.data()),
              static_cast<std::streamsize>(file->data.size()));
    if (!out) return "error cannot write '" + std::string(args[1]) + "'";
    reply += " written to " + std::string(args[1]);
  }
  return reply;
}

std::string foeFaultCommand(Segment& segment, const CommandWords& args) {
  static constexpr std::string_view kUsage =
      "foe-fault SLAVE error CODE|busy N|busy-ms MS|abort BYTES [CODE]|wrong-ack|off";
  // Example: "foe-fault 2 abort 4096" arms an abort after 4096 bytes with code
  // foe_error::kNotDefined, since CODE is absent.
  const Target t = target(segment, args, 2, 4, kUsage);
  uint64_t n = 0;
  uint64_t code = foe_error::kNotDefined;
  if (!t.error.empty()) return t.error;
  FoeServer* foe = foeOf(*t.esc);
  if (!foe) return "error " + t.name + " has no FoE";
  FoeFaults& f = foe->faults();
  const bool numbered = args.size() >= 3 && parseNumber(args[2], 0xFFFFFFFF, n);
  // True when there is no fourth word; a fourth word of 0, or one that doesn't parse, makes it
  // false.
  const bool coded = args.size() < 4 || (parseNumber(args[3], 0xFFFFFFFF, code) && code != 0);
  // The abort form is checked before the word-count test because it alone may take four words;
  // every other form must have at most three.
  if (args[1] == "abort" && numbered && coded) {
    f.abortAfter = static_cast<size_t>(n);
    f.abortCode = static_cast<uint32_t>(code);
  } else if (args.size() > 3) {
    return "error usage: " + std::string(kUsage);
  } else if (args[1] == "error" && numbered && n != 0) {
    f.errorNext = static_cast<uint32_t>(n);
  } else if (args[1] == "busy" && numbered) {
    f.busyPackets = static_cast<unsigned>(n);
  } else if (args[1] == "busy-ms" && numbered) {
    f.busyForMs = static_cast<uint32_t>(n);
  } else if (args[1] == "wrong-ack" && args.size() == 2) {
    f.wrongAckNext = true;
  } else if (args[1] == "off" && args.size() == 2) {
    // Clears every FoE fault, including those armed by earlier commands.
    f = FoeFaults{};
  } else {
    return "error usage: " + std::string(kUsage);
  }
  std::string reply = "ok " + t.name + " foe fault";
  // Echoes the words after SLAVE as given, e.g. "ok slave 2 foe fault busy 3".
  for (size_t i = 1; i < args.size(); ++i) reply += " " + std::string(args[i]);
  return reply;
}

}  // namespace orvx::sim
