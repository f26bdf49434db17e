// Errors and warnings: their records and the one-line messages that name the source
// file and line ("prog.bas:12: errore: ...", "prog.bas:12: avviso: ...").
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/failure.h"

namespace basz80 {

struct Compilation;

/// A warning found during the pass, kept until the listing is done.
struct Warning {
  std::int64_t line;
  std::string message;
};

/// What the warnings keep of the names they have seen, for the checks at the end.
struct WarningNames {
  std::set<std::string, std::less<>> constants;
  std::set<std::string, std::less<>> labels;
  std::vector<std::pair<std::int64_t, std::string>> label_uses;
};

/// Where warnings go as they are found: when `hook` is set, each message line is handed
/// to it and not kept; otherwise the warnings are kept in `Compilation::warnings`.
struct WarningReport {
  std::function<void(const std::string& line)> hook;
  std::int64_t count = 0;  ///< warnings so far, handed over or kept
};

/// `text` with every control byte shown escaped (\n, \r, \t, \x1b), so that a message
/// is one line and cannot drive the terminal.
std::string escape_control_bytes(std::string_view text);

/// Ends the run with `message` at the current source line.
[[noreturn]] void fail(const Compilation& c, const std::string& message);
/// Records a warning for the current source line when warnings are on.
void warn(Compilation& c, const std::string& message);
/// Records a warning for `line`.
void warn_at(Compilation& c, std::int64_t line, const std::string& message);

/// The message line of a failure: "FILE:LINE: errore: TEXT", or "basz80: errore: TEXT"
/// when no line is involved.
std::string error_message(const Compilation& c, const CompileError& error);
/// The message line of a warning: "FILE:LINE: avviso: TEXT".
std::string warning_message(const Compilation& c, const Warning& warning);

}  // namespace basz80
