// Options come first (arguments that begin with "-"; "--" ends them); the remaining
// arguments, joined by single blanks, are the program name.
#pragma once

#include <string>
#include <vector>

#include "core/options.h"

namespace basz80 {

struct CommandLine {
  Options options;
  bool help = false;
  bool version = false;
  std::string error;      ///< non-empty for an unknown option
  std::string name_text;  ///< the name as given, leading blanks removed
};

CommandLine parse_command_line(const std::vector<std::string>& arguments);

/// The one-line usage summary.
extern const char* const kUsageLine;
/// The text of --help.
extern const char* const kHelpText;

}  // namespace basz80
