/*
 * Turns the command-line words into an Invocation in fixed stages. splitWords sorts words into
 * options and positional arguments, and takeCommand strips the command's one or two leading words.
 * checkShape then matches the options and argument count against the command table, parseOptions
 * converts option values, and parseArguments converts the positional arguments. Each stage returns
 * an empty string or a message, and the first message stops the chain. A help request stops after
 * the command is found, so help can be given for a command whose other words are incomplete.
 */
#include "command_line.h"

#include "command_table.h"
#include "text_format.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <utility>

namespace orvx::cli {
namespace {

struct GivenOption {
  const OptionEntry* entry;
  // The text after '=' or the following word; empty for options that take no value.
  std::string value;
};

// The words of the line sorted into options and positional arguments.
struct Words {
  std::vector<GivenOption> options;
  std::vector<std::string> positional;
  bool help = false;
  std::string helpGroup;  // "sdo" of `orvx sdo --help`
};

bool isOption(const std::string& word) {
  // Only words longer than two characters that start with "--" are options, so "--" itself and
  // negative numbers such as "-500" stay positional.
  return word.size() > 2 && word.starts_with("--");
}

std::string splitWords(const std::vector<std::string>& args, Words& words) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Help is recognised anywhere on the line, and only these two spellings set it.
    if (word == "--help" || word == "-h") {
      words.help = true;
      continue;
    }
    if (!isOption(word)) {
      words.positional.push_back(word);
      continue;
    }
    size_t equals = word.find('=');
    std::string name = word.substr(0, equals);
    // The name is the text before any '=', so "--period=10" and "--period 10" give the same
    // option.
    const OptionEntry* entry = findOption(name);
    if (!entry) return "unknown option '" + name + "'";
    GivenOption given{entry, {}};
    if (entry->argument.empty()) {
      if (equals != std::string::npos) return "option " + name + " takes no value";
    } else if (equals != std::string::npos) {
      given.value = word.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next word is taken as the value even when it starts with "--".
      given.value = args[++i];
    } else {
      return "option " + name + " needs a value (" + std::string(entry->argument) + ")";
    }
    // Repeated options are kept in order and applied in turn, so for options that store a value
    // the last one wins.
    words.options.push_back(given);
  }
  return {};
}

// Finds the command in the leading positional words and removes them.
std::string takeCommand(Words& words, const CommandEntry*& entry) {
  std::vector<std::string>& w = words.positional;
  // A leading "help" works like --help, so "help sdo" asks for help on the sdo group.
  if (!w.empty() && w[0] == "help") {
    words.help = true;
    w.erase(w.begin());
  }
  if (w.empty()) return words.help ? std::string() : "missing command";
  size_t length = 1;
  if (w[0] == "sdo" || w[0] == "sii" || w[0] == "reg") {
    // Help on a bare group word, as in "sdo --help", records the group and is not an error.
    if (w.size() < 2 && words.help) words.helpGroup = w[0];
    if (w.size() < 2) return words.help ? std::string() : w[0] + ": missing action (read or write)";
    if (w[1] != "read" && w[1] != "write") return w[0] + ": unknown action '" + w[1] + "'";
    length = 2;
  }
  // Only watch and trace join "axis" into a two-word command name; "axis 0 1 ..." stays the
  // single-word axis command.
  if (w[0] == "axis" && w.size() > 1 && (w[1] == "watch" || w[1] == "trace")) length = 2;
  std::string name = length == 2 ? w[0] + " " + w[1] : w[0];
  entry = findCommand(name);
  if (!entry) return "unknown command '" + w[0] + "'";
  // The command words are removed only after a table match, leaving the device number and other
  // arguments at the front.
  w.erase(w.begin(), w.begin() + static_cast<long>(length));
  return {};
}

std::string checkShape(const CommandEntry& entry, const Words& words) {
  for (const GivenOption& given : words.options) {
    // Each command's entry lists the options it accepts as a bit mask; an option outside the mask
    // is refused even when its value is valid.
    if (!(entry.options & given.entry->option)) {
      return "option " + std::string(given.entry->name) + " does not apply to '" +
             std::string(entry.name) + "'";
    }
  }
  // The argument list ends at its first empty name; for a list N, AXIS, STEP..., wanted becomes 3
  // and then 2, so two words are required and any number may follow.
  size_t wanted = 0;
  while (wanted < entry.arguments.size() && !entry.arguments[wanted].empty()) ++wanted;
  // A last argument "NAME..." stands for any number of words, none included.
  const bool more = wanted > 0 && entry.arguments[wanted - 1].ends_with("...");
  if (more) --wanted;
  if (words.positional.size() < wanted) {
    // The first missing argument is named, found by how many arguments were given.
    return "missing argument " + std::string(entry.arguments[words.positional.size()]);
  }
  if (words.positional.size() > wanted && !more) {
    return "unexpected argument '" + words.positional[wanted] + "'";
  }
  return {};
}

std::string invalid(std::string_view what, const std::string& text, std::string_view rule) {
  return std::string(what) + ": invalid value '" + text + "' (" + std::string(rule) + ")";
}

template <typename T>
std::string unsignedInto(const std::string& text, uint64_t min, uint64_t max, std::string_view what,
                         std::string_view rule, T& target) {
  // parseUnsigned applies the upper limit and this line the lower one, so with min 1 a 0 gets the
  // same invalid-value message.
  std::optional<uint64_t> number = parseUnsigned(text, max);
  if (!number || *number < min) return invalid(what, text, rule);
  target = static_cast<T>(*number);
  return {};
}

bool startsWithDigit(std::string_view text) {
  return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

// INDEX:SUB by numbers, or NAME[:SUB] with the object's name (SUB a number or an entry's name),
// which the tool looks up in the device's dictionary.
std::string parseIndexSub(const std::string& text, Invocation& inv) {
  size_t colon = text.rfind(':');
  // A leading digit selects the numeric form; anything else is an object name.
  if (!startsWithDigit(text)) {
    inv.objectName = text.substr(0, colon);
    if (inv.objectName.empty()) return invalid("INDEX:SUB", text, "an object name is empty");
    // A bare name sets neither a subindex nor an entry name.
    if (colon == std::string::npos) return {};
    std::string_view sub = std::string_view(text).substr(colon + 1);
    // After the last colon, a number up to 0xFF is the subindex and a word not starting with a
    // digit is an entry name; "Name:300" and "Name:" are refused.
    if (std::optional<uint64_t> number = parseUnsigned(sub, 0xFF)) {
      inv.subIndex = static_cast<uint8_t>(*number);
    } else if (startsWithDigit(sub) || sub.empty()) {
      return invalid("INDEX:SUB", text, "subindex 0 to 0xFF or an entry's name");
    } else {
      inv.entryName = std::string(sub);
    }
    return {};
  }
  // The numeric form needs both parts: "0x6000:1" gives index 0x6000 and subindex 1, while
  // "0x6000" alone is refused.
  if (colon == std::string::npos) return invalid("INDEX:SUB", text, "expected e.g. 0x6000:1");
  std::optional<uint64_t> index = parseUnsigned(std::string_view(text).substr(0, colon), 0xFFFF);
  std::optional<uint64_t> sub = parseUnsigned(std::string_view(text).substr(colon + 1), 0xFF);
  if (!index) return invalid("INDEX:SUB", text, "index 0 to 0xFFFF");
  if (!sub) return invalid("INDEX:SUB", text, "subindex 0 to 0xFF");
  inv.index = static_cast<uint16_t>(*index);
  inv.subIndex = static_cast<uint8_t>(*sub);
  return {};
}

template <typename T>
std::string signedInto(const std::string& text, int64_t min, int64_t max, std::string_view what,
                       std::string_view rule, T& target) {
  std::optional<int64_t> number = parseSigned(text, min, max);
  if (!number) return invalid(what, text, rule);
  target = static_cast<T>(*number);
  return {};
}

std::string parseAxisOption(const GivenOption& given, AxisPlan& plan) {
  const std::string& v = given.value;
  std::string_view name = given.entry->name;
  constexpr std::string_view kRate = "1 to 4294967295";
  switch (given.entry->option) {
    case kOptVelocity:
      return signedInto(v, INT32_MIN, INT32_MAX, name, "a 32-bit number", plan.velocity);
    case kOptAccel:
      // Rates start at 1, so the deceleration of 0 that act reads as "same as the acceleration"
      // comes only from the default.
      return unsignedInto(v, 1, UINT32_MAX, name, kRate, plan.acceleration);
    case kOptDecel:
      return unsignedInto(v, 1, UINT32_MAX, name, kRate, plan.deceleration);
    case kOptSearch:
      return unsignedInto(v, 1, UINT32_MAX, name, kRate, plan.searchSpeed);
    case kOptCreep:
      return unsignedInto(v, 1, UINT32_MAX, name, kRate, plan.creepSpeed);
    case kOptOffset:
      return signedInto(v, INT32_MIN, INT32_MAX, name, "a 32-bit number", plan.offset);
    case kOptTimeout:
      // Timeouts run from 1 ms to one hour.
      return unsignedInto(v, 1, 3600000, name, "1 to 3600000 ms", plan.timeoutMs);
    case kOptCsv:
      if (v.empty()) return invalid(name, v, "a file name");
      plan.csv = v;
      return {};
    // Options not handled here are accepted unchanged; checkShape has already refused those the
    // command does not take.
    default:
      return {};
  }
}

std::string parseStateName(const std::string& text, Invocation& inv) {
  constexpr std::pair<std::string_view, uint16_t> kStates[] = {
      {"INIT", 1}, {"PRE-OP", 2}, {"SAFE-OP", 4}, {"OP", 8}};
  std::string upper = text;
  // Matching ignores case, so "op" and "Safe-Op" are accepted.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& [name, state] : kStates) {
    if (upper == name) {
      inv.state = state;
      return {};
    }
  }
  return invalid("--state", text, "INIT, PRE-OP, SAFE-OP or OP");
}

// Hex bytes, in pairs without blanks or separated by commas: "0102", "01,02", "0x01,0x2".
// An item of one or two digits is one byte; a longer one is read in pairs.
std::string parseHexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::string_view rest = text;
  while (!rest.empty()) {
    // Items are split at commas, and the last item runs to the end of the text.
    const size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (item.starts_with("0x") || item.starts_with("0X")) item.remove_prefix(2);
    // An empty item, as in "01,,02", or a longer item of odd length such as "123" cannot be split
    // into bytes.
    if (item.empty() || (item.size() > 2 && item.size() % 2 != 0)) {
      return invalid("DATA", text, "hex bytes, e.g. 0102 or 01,02");
    }
    // An item of one or two digits is one byte; longer items are read two digits at a time, so
    // "010203" gives 01, 02, 03.
    const size_t step = std::min<size_t>(item.size(), 2);
    for (size_t i = 0; i < item.size(); i += step) {
      // Each digit group gets a "0x" prefix and is parsed with a limit of 0xFF.
      std::optional<uint64_t> byte = parseUnsigned("0x" + std::string(item.substr(i, step)), 0xFF);
      if (!byte) return invalid("DATA", text, "hex bytes, e.g. 0102 or 01,02");
      bytes.push_back(static_cast<uint8_t>(*byte));
    }
  }
  // At least one and at most 1024 bytes in all.
  if (bytes.empty() || bytes.size() > 1024) return invalid("DATA", text, "1 to 1024 bytes");
  return {};
}

std::string parseRegister(const std::vector<std::string>& p, Invocation& inv) {
  // p[1] is the register address; p[2] is a length for read and hex data for write.
  if (auto error = unsignedInto(p[1], 0, 0xFFFF, "ADDR", "0 to 0xFFFF", inv.address);
      !error.empty()) {
    return error;
  }
  size_t length = 0;
  if (inv.command == Command::RegRead) {
    if (auto error = unsignedInto(p[2], 1, 1024, "LEN", "1 to 1024", inv.length); !error.empty()) {
      return error;
    }
    length = inv.length;
  } else {
    if (auto error = parseHexBytes(p[2], inv.data); !error.empty()) return error;
    length = inv.data.size();
  }
  // The span must end by 0x10000: address 0xFFF0 with 16 bytes ends exactly there and passes,
  // while 17 bytes fail.
  if (inv.address + length > 0x10000) return "ADDR and LEN: beyond register 0xFFFF";
  return {};
}

std::string parseOption(const GivenOption& given, Invocation& inv) {
  const std::string& v = given.value;
  std::string_view name = given.entry->name;
  switch (given.entry->option) {
    case kOptAdapter:
      if (v.empty()) return invalid(name, v, "adapter number or interface name");
      inv.adapter = v;
      return {};
    case kOptJson:
      inv.json = true;
      return {};
    case kOptPeriod:
      return unsignedInto(v, 1, 65535, name, "1 to 65535 ms", inv.periodMs);
    case kOptSize:
      if (v != "1" && v != "2" && v != "4") return invalid(name, v, "1, 2 or 4");
      // Only "1", "2" and "4" get here, so the first character is the whole number.
      inv.size = static_cast<int16_t>(v[0] - '0');
      return {};
    case kOptCount:
      return unsignedInto(v, 1, 1000000000, name, "a count from 1", inv.count);
    case kOptInterval:
      return unsignedInto(v, 1, 3600000, name, "1 to 3600000 ms", inv.intervalMs);
    case kOptVoltage:
    case kOptCurrent:
      // The later of the two options decides aoKind; giving both is refused afterwards in
      // parseOptions.
      inv.aoKind = given.entry->option == kOptVoltage ? AoKind::Voltage : AoKind::Current;
      return {};
    case kOptRange:
      return unsignedInto(v, 0, 0xFFFF, name, "0 to 65535", inv.range);
    case kOptHold:
      return unsignedInto(v, 1, 3600000, name, "1 to 3600000 ms", inv.holdMs);
    case kOptReadBack:
      inv.readBack = true;
      return {};
    case kOptOut:
      if (v.empty()) return invalid(name, v, "a file name");
      inv.path = v;
      return {};
    case kOptYes:
      inv.yes = true;
      return {};
    case kOptState:
      return parseStateName(v, inv);
    case kOptSeconds:
      return unsignedInto(v, 1, 3600, name, "1 to 3600 s", inv.seconds);
    case kOptOutput:
      if (v.empty()) return invalid(name, v, "a file name");
      inv.outputFile = v;
      return {};
    default:
      // Any option not listed above is passed on as an axis option.
      return parseAxisOption(given, inv.axis);
  }
}

std::string parseOptions(const CommandEntry& entry, const Words& words, Invocation& inv) {
  unsigned kinds = 0;
  for (const GivenOption& given : words.options) {
    if (std::string error = parseOption(given, inv); !error.empty()) return error;
    // Collects which options were given, for the checks on combinations below.
    kinds |= given.entry->option;
  }
  // sii write without --yes is refused during parsing, before any argument is converted.
  if (entry.command == Command::SiiWrite && !inv.yes) {
    return "sii write overwrites the device's EEPROM; add --yes to go ahead";
  }
  if (entry.command != Command::Ao) return {};
  if ((kinds & kOptVoltage) && (kinds & kOptCurrent)) {
    return "--voltage and --current exclude each other";
  }
  // ao needs exactly one of --voltage and --current.
  if (!(kinds & (kOptVoltage | kOptCurrent))) return "missing option --voltage or --current";
  return {};
}

std::string parseSdoValue(const std::string& text, Invocation& inv) {
  // A value may be given signed or unsigned: for 1 byte, -128 to 255.
  int bits = inv.size * 8;
  // Example: --size 1 gives 8 bits, min -128 and max 255; --size 2 gives -32768 to 65535.
  int64_t min = -(int64_t{1} << (bits - 1));
  int64_t max = (int64_t{1} << bits) - 1;
  std::optional<int64_t> value = parseSigned(text, min, max);
  if (!value) {
    return "VALUE: '" + text + "' does not fit in " + std::to_string(inv.size) +
           (inv.size == 1 ? " byte" : " bytes");
  }
  // Masking keeps the low bits in two's complement: -1 with size 1 becomes 0xFF, and with size 4
  // it becomes 0xFFFFFFFF, stored as int32_t -1.
  inv.value = static_cast<int32_t>(static_cast<uint32_t>(*value & max));
  return {};
}

std::string parseAoCode(const std::string& text, Invocation& inv) {
  std::optional<int64_t> code = parseSigned(text, -32768, 0xFFFF);
  if (!code) return invalid("CODE", text, "0 to 65535 or -32768 to -1");
  // Negative codes wrap into 16 bits: -1 becomes 0xFFFF and -32768 becomes 0x8000.
  inv.code = static_cast<uint16_t>(*code & 0xFFFF);
  return {};
}

// Converts the positional arguments; their number is already checked.
std::string parseArguments(const CommandEntry& entry, const std::vector<std::string>& p,
                           Invocation& inv) {
  // Commands whose first argument is named "N" take a device number from p[0]; the others convert
  // p[0] in their own case, if at all.
  if (entry.arguments[0] == "N") {
    // The SDO functions take 16-bit device numbers: a larger one would reach another device.
    const bool sdo = entry.command == Command::SdoRead || entry.command == Command::SdoWrite;
    std::string error =
        unsignedInto(p[0], 0, sdo ? 0xFFFF : UINT32_MAX, "N",
                     sdo ? "a device number, 0 to 65535" : "a device number", inv.device);
    if (!error.empty()) return error;
  }
  switch (entry.command) {
    case Command::RegRead:
    case Command::RegWrite:
      return parseRegister(p, inv);
    case Command::Capture:
      inv.outputFile = p[0];
      return {};
    case Command::SdoRead:
      return parseIndexSub(p[1], inv);
    case Command::SdoWrite:
      if (std::string error = parseIndexSub(p[1], inv); !error.empty()) return error;
      return parseSdoValue(p[2], inv);
    case Command::Di:
      return unsignedInto(p[1], 0, 0xFFFF, "PORT", "0 to 65535", inv.channel);
    case Command::Do:
      if (auto error = unsignedInto(p[1], 0, 0xFFFF, "PORT", "0 to 65535", inv.channel);
          !error.empty()) {
        return error;
      }
      return unsignedInto(p[2], 0, 0xFF, "VALUE", "0 to 255", inv.output);
    case Command::Ai:
      return unsignedInto(p[1], 0, 0xFFFF, "CHANNEL", "0 to 65535", inv.channel);
    case Command::Enc:
      if (auto error = unsignedInto(p[1], 0, 0xFFFF, "CHANNEL", "0 to 65535", inv.enc.channel);
          !error.empty()) {
        return error;
      }
      // The words after the channel go to parseEncAction, which fills inv.enc.
      return parseEncAction(std::vector<std::string>(p.begin() + 2, p.end()), inv.enc);
    case Command::Axis:
    case Command::AxisWatch:
    case Command::AxisTrace:
      if (auto error = unsignedInto(p[1], 0, 0xFFFF, "AXIS", "0 to 65535", inv.axis.axis);
          !error.empty()) {
        return error;
      }
      // The device comes first, then the axis, and every remaining word is a step.
      return parseAxisSteps(std::vector<std::string>(p.begin() + 2, p.end()), inv.axis.steps);
    case Command::Ao:
      if (auto error = unsignedInto(p[1], 0, 0xFFFF, "CHANNEL", "0 to 65535", inv.channel);
          !error.empty()) {
        return error;
      }
      return parseAoCode(p[2], inv);
    case Command::SiiWrite:
    case Command::Fw:
      inv.path = p[1];
      return {};
    case Command::Alias:
      return unsignedInto(p[1], 0, UINT32_MAX, "ID", "a device ID, 0 to 65535", inv.deviceId);
    default:
      return {};
  }
}

std::string parse(const std::vector<std::string>& args, Invocation& inv) {
  Words words;
  if (std::string error = splitWords(args, words); !error.empty()) return error;
  const CommandEntry* entry = nullptr;
  std::string error = takeCommand(words, entry);
  // The command is recorded even for a help request, so help can be shown for that command.
  if (entry) inv.command = entry->command;
  inv.help = words.help;
  inv.helpGroup = words.helpGroup;
  // A help request stops parsing here without an error, so an incomplete line with --help is still
  // accepted.
  if (!error.empty() || inv.help) return error;
  if (error = checkShape(*entry, words); !error.empty()) return error;
  // Options first: the SDO value is checked against --size.
  if (error = parseOptions(*entry, words, inv); !error.empty()) return error;
  if (error = parseArguments(*entry, words.positional, inv); !error.empty()) return error;
  // trace needs --csv; the check runs only after every value has proved valid.
  if (entry->command == Command::AxisTrace && inv.axis.csv.empty()) return "missing option --csv";
  if (entry->command != Command::Ai) return {};
  // ai reads one channel when no --count is given; --count itself cannot be 0.
  if (inv.count == 0) inv.count = 1;
  // Channel plus count may reach 0x10000 but not pass it, so channel 65535 with count 2 is
  // refused.
  if (inv.channel + uint64_t{inv.count} > 0x10000) return "--count: channels beyond 65535";
  return {};
}

}  // namespace

ParseResult parseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  // An empty error means the invocation is complete; after an error it holds whatever the stages
  // before the failure filled in.
  result.error = parse(args, result.invocation);
  return result;
}

}  // namespace orvx::cli
