// The command line, GNU style: every argument that begins with "-" is an option
// wherever it stands, until "--"; the remaining arguments, joined by single blanks,
// are the program name. An option with a value takes "--opt=value" and "--opt value"
// alike, and a one-letter one also "-oVALUE".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.h"
#include "driver/toolchain.h"

namespace basz80 {

struct CommandLine {
  Options options;
  bool help = false;
  bool version = false;
  std::string error;          ///< non-empty for an unknown option or a bad value
  std::string name_text;      ///< the name as given, leading blanks removed
  std::string listing_name;   ///< -o FILE; empty for the listing named after the source
  ToolchainOptions tools;     ///< what happens after the listing: assembler, board
  bool syntax_given = false;  ///< --syntax was on the command line
  bool list_boards = false;   ///< --board without a name: list the profiles
  bool lsp = false;           ///< --lsp: the language server on standard input and output
};

/// One option: its name as typed, whether a value follows it, and what it does. The
/// apply function gets the value ("" for a flag) and returns an error text, or "".
/// An option with a value is one more row, {"--clock", true, apply}: "--clock 4" and
/// "--clock=4" both hand "4" to apply. A one-dash row with a value also takes it
/// joined: "-oFILE", and a row named "-Wno-" would take "-Wno-NAME".
struct OptionRow {
  std::string_view name;
  bool takes_value;
  std::string (*apply)(CommandLine& command_line, std::string_view value);
  /// A flag that also takes a value after "=": "--trace" and "--trace=FILE".
  bool value_optional = false;
};

/// Every option, in the order --help lists them.
std::span<const OptionRow> option_table();

CommandLine parse_command_line(const std::vector<std::string>& arguments);

/// The one-line usage summary.
extern const char* const kUsageLine;
/// The text of --help; the warning kinds come from their table.
std::string help_text();
/// The list of board profiles that --board alone shows, from their table.
std::string board_list_text();

}  // namespace basz80
