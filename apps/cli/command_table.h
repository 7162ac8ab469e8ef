// What each orvx command takes: its words, arguments, options and help. Shared by the parser
// and the help texts.
#pragma once

#include "command_line.h"

#include <array>
#include <span>
#include <string_view>

namespace orvx::cli {

// Options as bits, so that a command can list the ones it accepts.
enum Option : unsigned {
  kOptAdapter = 1u << 0,
  kOptJson = 1u << 1,
  kOptPeriod = 1u << 2,
  kOptSize = 1u << 3,
  kOptCount = 1u << 4,
  kOptInterval = 1u << 5,
  kOptVoltage = 1u << 6,
  kOptCurrent = 1u << 7,
  kOptRange = 1u << 8,
  kOptHold = 1u << 9,
  kOptReadBack = 1u << 10,
  kOptOut = 1u << 11,
  kOptYes = 1u << 12,
  kOptVelocity = 1u << 13,
  kOptAccel = 1u << 14,
  kOptDecel = 1u << 15,
  kOptSearch = 1u << 16,
  kOptCreep = 1u << 17,
  kOptOffset = 1u << 18,
  kOptTimeout = 1u << 19,
  kOptCsv = 1u << 20,
  kOptState = 1u << 21,
  kOptSeconds = 1u << 22,
  kOptOutput = 1u << 23,
};

struct OptionEntry {
  Option option;
  std::string_view name;      // "--size"
  std::string_view argument;  // "" for a flag, else what the value is ("1|2|4")
  std::string_view help;
};

struct CommandEntry {
  Command command;
  std::string_view name;                      // "sdo read"
  std::array<std::string_view, 3> arguments;  // positional arguments after the name, "" = none
  unsigned options;
  std::string_view summary;
  std::string_view details;  // more lines of explanation, may be empty
  std::string_view example;
};

const OptionEntry* findOption(std::string_view name);
const CommandEntry* commandEntry(Command command);
// The command whose name is `words` ("scan", "sdo read"); nullptr when there is none.
const CommandEntry* findCommand(std::string_view words);
std::span<const CommandEntry> allCommands();
std::span<const OptionEntry> allOptions();

}  // namespace orvx::cli
