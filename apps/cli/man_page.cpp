/*
 * Builds the orvx(1) man page as roff text from the command and option tables. manPage writes the
 * fixed sections and calls commandSection for each command. Table text and prose pass through
 * roff(), which escapes them. The literal roff in the fixed sections is written already escaped by
 * hand.
 */
#include "man_page.h"

#include "command_line.h"
#include "command_table.h"

#include <sstream>

namespace orvx::cli {
namespace {

// Text as roff reads it: backslashes doubled, a line that would start with a control character
// guarded, dashes of options kept as dashes.
std::string roff(std::string_view text) {
  // "\&" before a leading '.' or '\'' keeps roff from reading the line as a request. "\e" prints a
  // backslash, and "\-" keeps option dashes as real hyphens, so "--size" becomes "\-\-size".
  // lineStart is true at the start of the text and after each newline.
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// One .TP entry per command. The options listed are those whose bit is set in entry.options, in
// the order of allOptions.
void commandSection(std::ostream& page, const CommandEntry& entry) {
  page << ".TP\n.B orvx " << roff(entry.name);
  for (std::string_view argument : entry.arguments) {
    if (!argument.empty()) page << ' ' << roff(argument);
  }
  page << '\n' << roff(entry.summary) << '\n';
  if (!entry.details.empty()) page << ".br\n" << roff(entry.details) << '\n';
  page << ".br\nOptions:";
  for (const OptionEntry& option : allOptions()) {
    if (entry.options & option.option) page << ' ' << roff(option.name);
  }
  // .nf keeps text as written, so two spaces after each newline are removed. The search resumes at
  // the same newline, so deeper indentation is stripped pair by pair: "a\n    b" becomes "a\nb".
  std::string example(entry.example);
  for (size_t at = example.find("\n  "); at != std::string::npos; at = example.find("\n  ", at)) {
    example.erase(at + 1, 2);
  }
  // The leading "." ends the Options line with a full stop.
  page << ".\n.br\nExample:\n.nf\n" << roff(example) << "\n.fi\n";
}

}  // namespace

// `date` and `version` go into the .TH line as given, without roff().
std::string manPage(const std::string& version, const std::string& date) {
  std::ostringstream page;
  page << ".TH ORVX 1 \"" << date << "\" \"Orvx " << version << "\" \"User Commands\"\n"
       << ".SH NAME\norvx \\- command\\-line tool for EtherCAT segments driven by libOrvxlib.so\n"
       << ".SH SYNOPSIS\n.B orvx\n.I COMMAND\n[\\fIARGUMENTS\\fR] [\\fIOPTIONS\\fR]\n"
       << ".SH DESCRIPTION\n"
       << roff(
              "orvx scans the EtherCAT segment on a network adapter, reads and writes the\n"
              "devices' I/O, CoE objects and controller registers, and shows why devices are\n"
              "not where they should be. N is a device number (0 = first device in scan order).\n"
              "Numbers are decimal or hex with 0x.")
       << "\n.SH COMMANDS\n";
  for (const CommandEntry& entry : allCommands()) commandSection(page, entry);
  page << ".SH OPTIONS\n";
  for (const OptionEntry& option : allOptions()) {
    page << ".TP\n.B " << roff(option.name);
    if (!option.argument.empty()) page << " \\fI" << roff(option.argument) << "\\fR";
    // An option with empty help refers readers to the commands that take it.
    page << '\n'
         << roff(option.help.empty() ? "see the commands that take it" : option.help) << '\n';
  }
  page << ".TP\n.B \\-\\-help\nshow the help of a command (\\fBorvx sdo \\-\\-help\\fR: of "
          "both sdo commands)\n"
       << ".SH ADAPTER\n"
       << roff(
              "Without --adapter, orvx takes the adapter from the environment variable\n"
              "ORVX_ADAPTER, else from the line \"adapter = NAME\" of\n"
              "$XDG_CONFIG_HOME/orvx/orvx.conf (~/.config/orvx/orvx.conf) or\n"
              "/etc/orvx/orvx.conf; without either it tries the adapters that carry no IP\n"
              "address first, and says on standard error which one it took. EtherCAT frames\n"
              "are broadcasts: name the adapter wherever the machine has an office network.")
       << "\n.SH ENVIRONMENT\n.TP\n.B ORVX_ADAPTER\nthe adapter, as a number or an interface name\n"
       << ".TP\n.B ORVX_LIBRARY\nthe library file to load instead of libOrvxlib.so\n"
       << ".SH EXIT STATUS\n0 success, 1 the library or the segment reported a failure (or a\n"
          "device is not in the state asked for), 2 bad command line.\n"
       << ".SH PERMISSIONS\n"
       << roff(
              "Raw frames need root or the capabilities cap_net_raw,cap_net_admin; an\n"
              "installation made with -DORVX_SETCAP=ON gives them to the programs.")
       << "\n.SH SEE ALSO\n.BR orvx\\-sim (1),\n.BR dot (1),\n.BR tshark (1)\n";
  return page.str();
}

}  // namespace orvx::cli
