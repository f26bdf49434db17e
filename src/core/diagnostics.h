// Errors and warnings: their records and the one-line messages that name the source
// file and line ("prog.bas:12: errore: ...", "prog.bas:12: avviso: ...").
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/mistake_notes.h"
#include "text/diagnostic.h"
#include "text/failure.h"
#include "text/name_table.h"

namespace basz80 {

struct Compilation;

/// A warning found during the pass.
struct Warning {
  std::int64_t line;
  WarningKind kind;
  std::string message;
  bool code_differs = false;  ///< the line compiles into other code than it says
  Fix fix = {};               ///< what the warning proposes, for an editor
};

/// A hash that looks texts up without making a string of them.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

/// What the warnings keep of the program they have seen, for the checks at the end.
struct WarningNames {
  /// Each label, by name: the line that defines it, the first goto or gosub that names
  /// it and how many do (0 for none). Lines past 2^32 - 1 are kept as that: a source
  /// of more lines holds at least 8 GB.
  struct Label {
    std::uint32_t defined_line = 0;
    std::uint32_t first_use_line = 0;
    std::uint32_t uses = 0;
  };
  NameTable<Label> labels;
  std::map<std::string, std::int64_t, std::less<>> variables;  ///< with the line that declares each
  bool variable_without_rambottom = false;
  std::int64_t last_main_line = 0;  ///< the main program's latest statement that produces code
  bool last_main_ends_flow = true;
  std::int64_t first_call_line = 0;  ///< the first gosub, wait, * or /, which use the stack
  std::int64_t explained_line = 0;   ///< the latest line whose mistake a warning explained already
  bool generated = false;            ///< compiling a statement basz80 built itself (next)
  MistakeNotes mistakes;
  /// The if and for lines whose missing endif or next a warning told already.
  std::vector<std::int64_t> blocks_told;
  /// The line being compiled, as the scanner hands it over, for the warnings that
  /// propose the line written another way.
  std::string_view statement;
};

/// A line number as WarningNames keeps it.
inline std::uint32_t kept_line(std::int64_t line) {
  return line > static_cast<std::int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<std::uint32_t>(line);
}

/// Where warnings go as they are found: when `sink` is set, each one is handed to it
/// and not kept; otherwise the warnings are kept in `Compilation::warnings`.
struct WarningReport {
  DiagnosticSink* sink = nullptr;
  std::int64_t count = 0;  ///< warnings so far, handed over or kept
};

/// Ends the run with `message` at the current source line.
[[noreturn]] void fail(const Compilation& c, const std::string& message);
/// True when warnings of `kind` are on.
bool warns(const Compilation& c, WarningKind kind);
/// Records a warning for the current source line when warnings of its kind are on.
void warn(Compilation& c, WarningKind kind, const std::string& message, Fix fix = {});
/// Records a warning for `line`.
void warn_at(Compilation& c, std::int64_t line, WarningKind kind, const std::string& message);
/// Records a warning for the current line that says the line produces no code (or not
/// all of it), whatever its kind: on the way to the board it is an error.
void warn_dropped(Compilation& c, WarningKind kind, const std::string& message, Fix fix = {});
/// Hands a warning to the report hook, or keeps it when there is none.
void report_warning(Compilation& c, Warning warning);

/// The record of a failure, at the source line being compiled unless it names another.
Diagnostic error_diagnostic(const Compilation& c, const CompileError& error);
/// The record of a warning of the source.
Diagnostic warning_diagnostic(const Compilation& c, const Warning& warning);

}  // namespace basz80
