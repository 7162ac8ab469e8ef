/*
 * Keeps two constant tables, one of options and one of commands, and builds all lookups and help
 * text from them, so the parser and the help always agree. Each command entry holds its name, its
 * argument words, a bit mask of the options it accepts, a summary, details and an example. The
 * mask picks which rows of the option table appear in that command's usage line and help, in the
 * option table's order. The lookup functions return pointers into the tables, or nullptr when
 * nothing matches. The help functions only read the tables; nothing here changes after start-up.
 */
#include "command_table.h"

#include <sstream>

namespace orvx::cli {
namespace {

// Every command that runs the cyclic task accepts these two options; each adds its own options on
// top with further bits.
constexpr unsigned kCyclic = kOptAdapter | kOptPeriod;
// The three axis commands share these motion and homing options plus kCyclic; each then adds its
// own output option (--interval, --csv or --json).
constexpr unsigned kAxisOptions = kCyclic | kOptVelocity | kOptAccel | kOptDecel | kOptSearch |
                                  kOptCreep | kOptOffset | kOptTimeout;

// The order of these 24 rows sets the order of the options in every usage line and help text, not
// the order of each command's mask. The --count row has no help of its own, because helpText takes
// that text from countHelp for each command.
constexpr std::array<OptionEntry, 24> kOptions{{
    {kOptAdapter, "--adapter", "A",
     "adapter number or interface name (default: ORVX_ADAPTER, orvx.conf, else one without IP)"},
    {kOptJson, "--json", "", "print one JSON document instead of text"},
    {kOptPeriod, "--period", "MS", "cycle period of the cyclic task in ms (default 10)"},
    {kOptSize, "--size", "1|2|4", "object size in bytes (default 4)"},
    {kOptCount, "--count", "K", ""},
    {kOptInterval, "--interval", "MS", "time between samples in ms (default 100)"},
    {kOptVoltage, "--voltage", "", "write a voltage output channel"},
    {kOptCurrent, "--current", "", "write a current output channel"},
    {kOptRange, "--range", "R", "output range code as the module defines it (default 0)"},
    {kOptHold, "--hold", "MS", "keep the output for MS ms before stopping (default: 3 cycles)"},
    {kOptReadBack, "--read-back", "", "then read the same port of the device's inputs"},
    {kOptOut, "--out", "FILE", "write the 2048-byte image to FILE instead of printing it"},
    {kOptYes, "--yes", "", "confirm overwriting the device's EEPROM"},
    {kOptVelocity, "--velocity", "V", "velocity of moves in counts/s (default 10000)"},
    {kOptAccel, "--accel", "A", "acceleration in counts/s^2 (default 100000)"},
    {kOptDecel, "--decel", "D", "deceleration in counts/s^2 (default: as --accel)"},
    {kOptSearch, "--search", "V", "homing: speed searching the switch (default 10000)"},
    {kOptCreep, "--creep", "V", "homing: speed leaving the switch (default 1000)"},
    {kOptOffset, "--offset", "P", "homing: position of the home (default 0)"},
    {kOptTimeout, "--timeout", "MS", "longest 'wait' or 'servo on' in ms (default 30000)"},
    {kOptCsv, "--csv", "FILE", "the CSV file the trace is written to"},
    {kOptState, "--state", "S", "the state asked for: INIT, PRE-OP, SAFE-OP or OP (default OP)"},
    {kOptSeconds, "--seconds", "N", "how long to capture (default 2)"},
    {kOptOutput, "--output", "FILE", "write to FILE; a name ending in .png is drawn by dot"},
}};

// The steps of the axis commands, with what they say about the session.
constexpr std::string_view kAxisSteps =
    "Steps, run in this order in one session (the servo goes off when orvx closes the segment):\n"
    "  servo on|off        switch the servo on (resetting an alarm; waits until it is\n"
    "                      ready, at most --timeout) or off\n"
    "  move abs|rel P      start a move to position P, or by P counts (--velocity, --accel)\n"
    "  move vel V          start running at V counts/s, the sign giving the direction\n"
    "  change pos|vel X    change the target or the velocity of the move under way\n"
    "  stop | quick-stop   stop the axis on its ramp, or at once\n"
    "  home MODE           home the axis (modules: 17, 18 search a limit switch, 35, 37 home\n"
    "                      where it stands; CiA 402 drives: the drive's homing method)\n"
    "  reset               reset an alarm or fault\n"
    "  reset-counter       set the counters to 0 (CiA 402 drives: home where it stands)\n"
    "  wait                until the axis has been at rest for 20 cycles (at most --timeout)\n"
    "  sleep MS            let MS milliseconds pass\n"
    "  state               print position, encoder, velocity, state and DI\n"
    "AXIS counts from 0 within the device; 4 on a QM-7206 means all four axes.";

// One entry for each Command except None, 26 in all, so commandEntry(Command::None) finds nothing
// and the help falls back to the overview. The overview lists the commands in this order. A
// two-word name such as "sdo read" is matched whole by findCommand, and its first word is what
// groupHelpText groups by.
constexpr std::array<CommandEntry, 26> kCommands{{
    {Command::Adapters,
     "adapters",
     {},
     kOptJson,
     "List the network adapters with their numbers and descriptions.",
     "",
     "orvx adapters --json"},
    {Command::Scan,
     "scan",
     {},
     kOptAdapter | kOptJson,
     "Initialise the segment and list its devices, one row per device.",
     "Columns: position (device number), device ID (station alias), vendor ID, product code,\n"
     "revision, name from the device's EEPROM, input and output sizes in bytes. The line\n"
     "above the table gives the adapter and the segment's AL state.",
     "orvx scan --adapter orvx0"},
    {Command::Info,
     "info",
     {"N"},
     kCyclic | kOptJson,
     "Show device N: its record, channel counts, versions and power values.",
     "Versions are read by SDO (objects 0x1009 and 0x100A); a device without a mailbox shows\n"
     "the library's code instead. The power module QN4-05 adds its input voltages and bus\n"
     "current; they come from the process image, so the cyclic task runs while they are read.",
     "orvx info 0"},
    {Command::SdoRead,
     "sdo read",
     {"N", "INDEX:SUB"},
     kOptAdapter | kOptSize | kOptJson,
     "Read a CoE object of device N by SDO upload; print it in hex and decimal.",
     "INDEX and SUB are decimal or hex with 0x. The object may also be given by its name as the\n"
     "device's object dictionary lists it ('orvx sdos N'), the sub-index by number or by its\n"
     "entry's name: \"Identity:Vendor ID\". An abort prints the abort code and its text.",
     "orvx sdo read 0 0x1018:1 --size 4\n  orvx sdo read 2 \"Identity:Serial number\" "
     "--json"},
    {Command::SdoWrite,
     "sdo write",
     {"N", "INDEX:SUB", "VALUE"},
     kOptAdapter | kOptSize | kOptJson,
     "Write VALUE to a CoE object of device N by SDO download.",
     "VALUE is decimal (may be negative) or hex with 0x and must fit in --size bytes. The object\n"
     "may be given by name as for 'sdo read'.",
     "orvx sdo write 1 0x8000:9 0x2 --size 2"},
    {Command::Pdo,
     "pdo",
     {"N"},
     kCyclic | kOptJson,
     "Run the cyclic task and print device N's output and input bytes in hex.",
     "",
     "orvx pdo 2"},
    {Command::Di,
     "di",
     {"N", "PORT"},
     kCyclic | kOptJson,
     "Read digital input port PORT of device N.",
     "A port holds channels 8*PORT to 8*PORT+7; bit i of the value is channel 8*PORT+i.",
     "orvx di 1 0"},
    {Command::Do,
     "do",
     {"N", "PORT", "VALUE"},
     kCyclic | kOptHold | kOptReadBack | kOptJson,
     "Write VALUE (0 to 255) to digital output port PORT of device N.",
     "The value is sent for a few cycles (or --hold MS); outputs return to their safe state\n"
     "when orvx stops the cyclic task and closes the segment. --read-back then reads input\n"
     "port PORT of the same device, e.g. to check outputs wired back to inputs.",
     "orvx do 1 0 0x81 --read-back"},
    {Command::Ai,
     "ai",
     {"N", "CHANNEL"},
     kCyclic | kOptCount | kOptJson,
     "Read analog input CHANNEL of device N as a signed raw code.",
     "",
     "orvx ai 3 0 --count 4"},
    {Command::Ao,
     "ao",
     {"N", "CHANNEL", "CODE"},
     kCyclic | kOptVoltage | kOptCurrent | kOptRange | kOptHold | kOptJson,
     "Write raw code CODE to analog output CHANNEL of device N.",
     "CODE is 0 to 65535 (or -32768 to -1). One of --voltage or --current is required. Where the "
     "module has a range object the\n"
     "library sets it to --range first. Outputs return to their safe state when orvx exits.",
     "orvx ao 4 0 0x4000 --voltage --range 1"},
    {Command::Watch,
     "watch",
     {"N"},
     kCyclic | kOptJson | kOptCount | kOptInterval,
     "Print device N's input bytes, one line per sample, until --count samples or Ctrl-C.",
     "Text lines: milliseconds since the first sample, then the bytes in hex. With --json each\n"
     "line is one JSON document.",
     "orvx watch 1 --interval 50 --count 20"},
    {Command::SiiRead,
     "sii read",
     {"N"},
     kOptAdapter | kOptJson | kOptOut,
     "Read the first 2048 bytes of device N's EEPROM: a hex dump, or an image file.",
     "The dump shows 16 bytes a row after their address. --out FILE writes the image file\n"
     "(2048 bytes, word n in bytes 2n and 2n+1) that 'orvx sii write' takes back.",
     "orvx sii read 0 --out module0.bin"},
    {Command::SiiWrite,
     "sii write",
     {"N", "FILE"},
     kOptAdapter | kOptJson | kOptYes,
     "Write an image file to device N's EEPROM and read every word back.",
     "Takes the file's first 2048 bytes; a shorter file is padded with zeros. A wrong image\n"
     "can make the device unusable, so the command needs --yes. The device loads the new\n"
     "contents at its next power cycle.",
     "orvx sii write 0 module0.bin --yes"},
    {Command::Alias,
     "alias",
     {"N", "ID"},
     kOptAdapter | kOptJson,
     "Set device N's device ID (station alias, EEPROM word 4) to ID, 0 to 65535.",
     "The checksum of the EEPROM's configuration area (word 7) is written with it; the device\n"
     "takes the new ID at its next power cycle.",
     "orvx alias 2 0x0102"},
    {Command::Fw,
     "fw",
     {"N", "FILE"},
     kOptAdapter | kOptJson,
     "Download a firmware file into device N (in BOOT, by file transfer) with a progress bar.",
     "At most the file's first 204800 bytes are sent, under the file's own name. The device\n"
     "runs the new firmware after its next power cycle. The progress bar goes to the error\n"
     "stream, so --json output stays one document.",
     "orvx fw 1 module-v2.efw --adapter orvx0"},
    {Command::Enc,
     "enc",
     {"N", "CHANNEL", "ACTION..."},
     kCyclic | kOptJson,
     "Read or command counter channel CHANNEL of counter or encoder module N.",
     "Modules: QM-7119 (channels 0 to 2), QM-7204 (0, 1), absolute encoders QM-7201 (0, 1) and\n"
     "QM-7202 (0 to 3). Reads print 'name = value', settings 'name <- value', commands\n"
     "'done: ACTION'. A command the module does not acknowledge in time fails with 59 and\n"
     "is withdrawn; it may simply be repeated.\n\n"
     "Actions (default: read):\n"
     "  read                      everything the channel shows: count and latches (and on a\n"
     "                            QM-7204 external latches and the next compare position), or\n"
     "                            an absolute encoder's state, counts and check counters\n"
     "  set COUNT | reset         load the count (QM-7204) / set it to 0\n"
     "  mode [VALUE]              read or write the counting mode (QM-7119, QM-7204)\n"
     "  latch [on|off|reset]      read the latch, enable or disable it, empty it\n"
     "  exlatch [on|off|reset]    the same for the external latch of a QM-7204\n"
     "  compare equid START INTERVAL [FLAG]\n"
     "                            start the equidistant compare (FLAG: the module's mode bit)\n"
     "  compare array|off|next    start the array compare, stop both, show the next position\n"
     "  compare trigger [VALUE]   the compare trigger property\n"
     "  compare end [INDEX]       the last array entry used\n"
     "  compare entry K [POSITION TRIGGER]   array entry K (0 to 511)\n"
     "  abs [state|check [reset]] an absolute encoder's state, counts and check counters\n"
     "  abs bits [FIRST SECOND]   its bit counts;  abs mode [VALUE]: its mode",
     "orvx enc 1 0 compare equid 1000 500 --json"},
    {Command::Axis,
     "axis",
     {"N", "AXIS", "STEP..."},
     kAxisOptions | kOptJson,
     "Run STEPs on axis AXIS of device N, then print the axis's state.",
     kAxisSteps,
     "orvx axis 1 0 servo on move abs 5000 wait state"},
    {Command::AxisWatch,
     "axis watch",
     {"N", "AXIS", "STEP..."},
     kAxisOptions | kOptInterval | kOptJson,
     "Run STEPs as 'axis' does; print position, velocity, state and DI while the axis moves.",
     "A line every --interval ms while the steps wait or sleep, and afterwards until the axis\n"
     "has come to rest; with --json each line is one JSON document. The steps are those of\n"
     "'orvx axis --help'.",
     "orvx axis watch 1 0 servo on move rel -20000 --interval 50"},
    {Command::AxisTrace,
     "axis trace",
     {"N", "AXIS", "STEP..."},
     kAxisOptions | kOptCsv,
     "Run STEPs as 'axis' does; record the axis every cycle into a CSV file, for plotting.",
     "Columns: time_ms, position, encoder, velocity, state (AxisState number), state_name, di.\n"
     "Recorded while the steps wait or sleep, and afterwards until the axis has come to rest.\n"
     "The steps are those of 'orvx axis --help'.",
     "orvx axis trace 1 0 servo on move abs 8000 --csv move.csv"},
    {Command::States,
     "states",
     {},
     kCyclic | kOptState | kOptJson,
     "Bring the segment to a state and list every device that is not in it, with why.",
     "For OP the cyclic task is started (as 'pdo' does); SAFE-OP is where the segment stands\n"
     "after initialisation. Each device not in the state asked for is listed with the state it\n"
     "reports and its AL status code and text (register 0x0134), the slave's own reason.\n"
     "Exit status 1 when any device is not in the state.",
     "orvx states\n  orvx states --state SAFE-OP --json"},
    {Command::Sdos,
     "sdos",
     {"N"},
     kOptAdapter | kOptJson,
     "List device N's object dictionary (SDO information): objects and their entries.",
     "One line per object (index, kind, name), then one per entry: sub-index, data type, bit\n"
     "length, access (r/w in PRE-OP, SAFE-OP and OP; R and T when it maps into RxPDO or TxPDO)\n"
     "and name.",
     "orvx sdos 2\n  orvx sdos 8 --json"},
    {Command::RegRead,
     "reg read",
     {"N", "ADDR", "LEN"},
     kOptAdapter | kOptJson,
     "Read LEN bytes (1 to 1024) of device N's EtherCAT controller from register ADDR.",
     "Prints a hex dump, 16 bytes a line, each line starting with its address.",
     "orvx reg read 0 0x0130 6\n  orvx reg read 1 0x0000 16 --json"},
    {Command::RegWrite,
     "reg write",
     {"N", "ADDR", "DATA"},
     kOptAdapter | kOptJson,
     "Write bytes to device N's EtherCAT controller from register ADDR.",
     "DATA is hex bytes without blanks or separated by commas: 0102 or 01,02 writes 0x01 to ADDR\n"
     "and 0x02 to ADDR+1. Registers steer the slave directly: the library is not told.",
     "orvx reg write 0 0x0300 0000"},
    {Command::Diag,
     "diag",
     {},
     kCyclic | kOptJson,
     "Run the cyclic task briefly and show the segment's health.",
     "Per device: whether it answers, how often the supervision found it gone (losses), its\n"
     "share of the working counter, and the error counters\n"
     "of its ports (registers 0x0300-0x0313: invalid frames, RX errors, forwarded errors, lost\n"
     "links) with the processing unit and PDI counters. Then the cyclic exchange's working\n"
     "counter figures and the master's error list with texts (the list is emptied).",
     "orvx diag\n  orvx diag --json"},
    {Command::Graph,
     "graph",
     {},
     kOptAdapter | kOptJson | kOptOutput,
     "Print the segment's topology as a Graphviz graph (dot).",
     "Each device is a node, each link an edge labelled with the ports it joins; a junction's\n"
     "branches show as edges from its ports 1 to 3. With --output FILE.png the graph is drawn by\n"
     "Graphviz's dot (it must be installed); another FILE receives the dot text.",
     "orvx graph --output segment.png\n  orvx graph | dot -Tsvg > segment.svg"},
    {Command::Capture,
     "capture",
     {"FILE"},
     kCyclic | kOptSeconds | kOptJson,
     "Record the library's frames as a pcap file for Wireshark while the segment runs.",
     "Captures the initialisation, then runs the cyclic task for --seconds; every frame sent\n"
     "and received on the adapter goes into FILE (Ethernet, readable by Wireshark and tshark).",
     "orvx capture start.pcap --seconds 5\n  tshark -r start.pcap"},
}};

// Only ai and watch carry kOptCount, and --count means something different to each. Ai gets the
// channel wording; any other command gets the sample wording, which fits watch.
std::string_view countHelp(Command command) {
  return command == Command::Ai ? "read K channels from CHANNEL on (default 1)"
                                : "stop after K samples (default: run until Ctrl-C)";
}

// Builds the text shown for `orvx --help`, for an unknown command, and for a help group with no
// members. It has one row per command with its summary, then the notes on device numbers, exit
// status and how the adapter and library are found.
std::string overviewText() {
  std::ostringstream text;
  text << "orvx: command-line tool for the EtherCAT segment driven by libOrvxlib.so\n\n"
       << "usage: orvx COMMAND [ARGUMENTS] [OPTIONS]\n\nCommands:\n";
  for (const CommandEntry& entry : kCommands) {
    // Only the summary's first line goes into the row. When the summary has no newline, find
    // returns npos and substr keeps the whole string.
    std::string_view first = entry.summary.substr(0, entry.summary.find('\n'));
    // The padding aligns the summaries in one column. "scan" (4 characters) gets 8 blanks, so its
    // summary starts 14 characters into the line, after the 2-blank indent. A name of 11 or more
    // characters would get a single blank, but the longest names here ("axis watch", "axis trace")
    // have 10.
    text << "  " << entry.name
         << std::string(entry.name.size() < 11 ? 12 - entry.name.size() : 1, ' ') << first << '\n';
  }
  // Follows the command list and states the exit codes: 0 success, 1 a library failure, 2 a bad
  // command line.
  text
      << "\nN is a device number (0 = first device in scan order). Numbers are decimal or hex\n"
         "with 0x. 'orvx COMMAND --help' describes a command, 'man orvx' all of them.\n"
         "Exit status: 0 success, 1 the library reported a failure, 2 bad command line.\n"
         "Without --adapter: ORVX_ADAPTER, else ~/.config/orvx/orvx.conf ('adapter = NAME'), else\n"
         "the first adapter without an IP address that has devices.\n"
         "The library is libOrvxlib.so, found by the dynamic loader, beside orvx or in the\n"
         "build tree; ORVX_LIBRARY=FILE loads that file instead.\n\n"
         "Example:\n  orvx scan\n";
  return text.str();
}

}  // namespace

// The name is compared whole, leading dashes included, so "--period" matches and "period" or
// "--period=5" do not; the caller must split off any "=value" first. Returns a pointer into
// kOptions, or nullptr for an unknown option.
const OptionEntry* findOption(std::string_view name) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// A linear search by enum value; it returns nullptr only for Command::None, the one value without
// a table entry.
const CommandEntry* commandEntry(Command command) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.command == command) return &entry;
  }
  return nullptr;
}

// `words` must be the command's words joined by one blank, as in "sdo read". A group word alone
// ("sdo", "reg") has no entry and gives nullptr, as does "axis  watch" with two blanks.
const CommandEntry* findCommand(std::string_view words) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == words) return &entry;
  }
  return nullptr;
}

// Both spans view the constexpr tables, so they stay valid for the whole program.
std::span<const CommandEntry> allCommands() {
  return kCommands;
}

std::span<const OptionEntry> allOptions() {
  return kOptions;
}

// Matching on the group word followed by a blank, "sdo" collects "sdo read" and "sdo write" but
// not "sdos". "axis" collects "axis watch" and "axis trace" but not "axis" itself. An empty group
// becomes " ", which no name starts with, so it yields the overview.
std::string groupHelpText(const std::string& group) {
  std::string text;
  for (const CommandEntry& entry : kCommands) {
    if (!entry.name.starts_with(group + " ")) continue;
    // A blank line separates the help of one command from the next.
    if (!text.empty()) text += '\n';
    text += helpText(entry.command);
  }
  // A word that names no group, such as "scan" or a misspelling, gets the overview rather than an
  // empty text.
  return text.empty() ? overviewText() : text;
}

// Returns "" for Command::None, or for any value without an entry, instead of failing.
std::string commandName(Command command) {
  const CommandEntry* entry = commandEntry(command);
  return entry ? std::string(entry->name) : std::string();
}

// Builds the command's words and arguments, then a required --voltage|--current choice when the
// command takes one, then each other accepted option in brackets. For ao this gives "usage: orvx
// ao N CHANNEL CODE --voltage|--current [--adapter A] [--json] [--period MS] [--range R] [--hold
// MS]".
std::string usageLine(Command command) {
  const CommandEntry* entry = commandEntry(command);
  if (!entry) return "usage: orvx COMMAND [ARGUMENTS] [OPTIONS]   (orvx --help lists them)";
  std::string line = "usage: orvx " + std::string(entry->name);
  for (std::string_view argument : entry->arguments) {
    // Unused argument slots are empty strings and are skipped, so "scan" gets no stray blanks.
    if (!argument.empty()) line += " " + std::string(argument);
  }
  // Only kOptVoltage is tested, since the one command that has it (ao) also has kOptCurrent. Both
  // are shown as one choice outside brackets because one of them is required.
  if (entry->options & kOptVoltage) line += " --voltage|--current";
  for (const OptionEntry& option : kOptions) {
    // Options the command does not accept are skipped. Voltage and current are skipped too, since
    // they were already written as the required choice above.
    if (!(entry->options & option.option) || option.option & (kOptVoltage | kOptCurrent)) continue;
    line += " [" + std::string(option.name);
    if (!option.argument.empty()) line += " " + std::string(option.argument);
    line += "]";
  }
  return line;
}

// Lays out the usage line, the summary, the details if any, the options with their help in a
// column, and the example. A command without an entry gets the overview, so
// helpText(Command::None) is the general help.
std::string helpText(Command command) {
  const CommandEntry* entry = commandEntry(command);
  if (!entry) return overviewText();
  std::ostringstream text;
  text << usageLine(command) << "\n\n" << entry->summary << '\n';
  if (!entry->details.empty()) text << entry->details << '\n';
  text << "\nOptions:\n";
  for (const OptionEntry& option : kOptions) {
    if (!(entry->options & option.option)) continue;
    std::string left = std::string(option.name);
    if (!option.argument.empty()) left += " " + std::string(option.argument);
    // The help for --count depends on the command. Every other option uses the text in its table
    // row.
    std::string_view help = option.option == kOptCount ? countHelp(command) : option.help;
    // The option text is padded to 16 characters, so help starts 18 characters into the line.
    // "--adapter A" (11 characters) gets 5 blanks. No option text here reaches 16 characters, so
    // every row lines up.
    text << "  " << left << std::string(left.size() < 16 ? 16 - left.size() : 1, ' ') << help
         << '\n';
  }
  // "--help" plus 10 blanks is also 16 characters, so this line sits in the same column as the
  // table's options.
  text << "  --help          show this help\n\nExample:\n  " << entry->example << '\n';
  return text.str();
}

}  // namespace orvx::cli
