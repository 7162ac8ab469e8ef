// The command line of orvx: what the user asked for, checked and converted, or the reason it is
// not a valid request. Parsing touches nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "axis_plan.h"
#include "enc_plan.h"

namespace orvx::cli {

enum class Command {
  None,
  Adapters,
  Scan,
  Info,
  SdoRead,
  SdoWrite,
  Pdo,
  Di,
  Do,
  Ai,
  Ao,
  Watch,
  SiiRead,
  SiiWrite,
  Alias,
  Fw,
  Enc,
  Axis,
  AxisWatch,
  AxisTrace,
  States,
  Sdos,
  RegRead,
  RegWrite,
  Diag,
  Graph,
  Capture,
};

enum class AoKind { Voltage, Current };

struct Invocation {
  Command command = Command::None;
  bool help = false;  // --help (or `orvx help CMD`): show the command's help, or the overview
  // Global options.
  std::optional<std::string> adapter;  // --adapter: number or interface name, as given
  bool json = false;
  uint16_t periodMs = 10;  // cycle period of the cyclic task
  // Arguments; a command sets the ones it takes.
  uint32_t device = 0;
  uint16_t index = 0;
  uint8_t subIndex = 0;
  int16_t size = 4;      // SDO object size in bytes
  int32_t value = 0;     // SDO value, already checked to fit in `size` bytes
  uint16_t channel = 0;  // di/do: port; ai/ao: channel
  uint8_t output = 0;    // do: the port's new value
  uint16_t code = 0;     // ao: raw analog code
  AoKind aoKind = AoKind::Voltage;
  uint16_t range = 0;     // ao: the module's range code
  uint32_t holdMs = 0;    // do/ao: how long the output is kept (0 = a few cycles)
  bool readBack = false;  // do: read the same input port afterwards
  uint32_t count = 0;     // ai: channels from `channel` on (1); watch: samples (0 = until Ctrl-C)
  uint32_t intervalMs = 100;  // watch: time between samples
  std::string path;           // sii read: --out; sii write: the image file; fw: the firmware file
  bool yes = false;           // sii write: --yes, the user confirmed overwriting the EEPROM
  uint32_t deviceId = 0;      // alias: the new device ID (the library refuses one above 0xFFFF)
  EncPlan enc;                // enc: the channel and the action
  AxisPlan axis;              // axis, axis watch, axis trace
  // `orvx sdo --help`, `orvx reg --help`: the word whose commands' help is shown.
  std::string helpGroup;
  // sdo read|write: the object given by name ("Device name", "Identity object:1") instead of
  // by number; the sub-index may be a number or an entry's name.
  std::string objectName;
  std::string entryName;
  uint16_t address = 0;       // reg: first register address
  uint16_t length = 1;        // reg read: bytes to read
  std::vector<uint8_t> data;  // reg write: the bytes to write
  uint16_t state = 8;         // states: the AL state asked for (1 INIT, 2 PRE-OP, 4 SAFE-OP, 8 OP)
  std::string outputFile;     // capture: the pcap file; graph: --output
  uint32_t seconds = 2;       // capture: how long the cyclic task runs
};

struct ParseResult {
  Invocation invocation;
  std::string error;  // empty for a valid command line; else says which argument is wrong
};

// Parses the arguments after the program name. Options may stand anywhere after the command,
// as "--name value" or "--name=value".
ParseResult parseCommandLine(const std::vector<std::string>& args);

// The help of every command whose name starts with `group` and a blank ("sdo": sdo read and
// sdo write); the overview when there is none.
std::string groupHelpText(const std::string& group);

// "sdo read", "scan", ...; "" for Command::None.
std::string commandName(Command command);

// The help of a command with its options and an example line; the overview of all commands for
// Command::None.
std::string helpText(Command command);

// The command's usage line ("usage: orvx di N PORT [--adapter A] [--period MS]").
std::string usageLine(Command command);

}  // namespace orvx::cli
