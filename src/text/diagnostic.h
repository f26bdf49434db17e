// Every message of a run as one record: the compiler's errors and warnings, the memory
// layout's, the assembler's and the simulated board's. The steps that find problems
// hand records to a DiagnosticSink; the command line formats and prints them, here.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace basz80 {

enum class Severity : std::uint8_t { error, warning };

/// The kinds of warning; each is shown as "[-WNAME]" and silenced by -Wno-NAME.
enum class WarningKind : std::uint8_t {
  value,
  operators,
  condition,
  loop,
  comment,
  register_name,
  character,
  structure,
  memory,
  unknown,
  symbol,
  variable,
};

struct WarningKindInfo {
  WarningKind kind;
  std::string_view name;
  std::string_view example;  ///< a line that gets this warning, for --help and the manual
  /// Its warnings say that the compiled code differs from what the line says: on the
  /// way to the board (--hex, --bin, --map, --run) they are errors.
  bool code_differs;
};

/// The one table of warning kinds: -Wno-, --help, the tags and the layout check read it.
inline constexpr WarningKindInfo kWarningKinds[] = {
    {WarningKind::value, "valore", "x = 300", true},
    {WarningKind::operators, "operatori", "x = a * 2 + 1", true},
    {WarningKind::condition, "confronto", "if a >= 10", true},
    {WarningKind::loop, "ciclo", "for i = 10 to 1 step -1", true},
    {WarningKind::comment, "commento", "a = 1 ' uno", true},
    {WarningKind::register_name, "registro", "output #1, c", true},
    {WarningKind::character, "caratteri", "goto fine (con uno spazio unificatore)", false},
    {WarningKind::structure, "struttura", "endsub (senza sub)", false},
    {WarningKind::memory, "memoria", "declare a (senza rambottom)", false},
    {WarningKind::unknown, "sconosciuta", "ouput #1, x", true},
    {WarningKind::symbol, "simbolo", "goto fine (etichetta mai definita)", false},
    {WarningKind::variable, "variabile", "x = -5", false},
};
static_assert(std::size(kWarningKinds) <= 32, "a set of kinds is one bit per kind");

/// The kind named `name` ("valore"), if there is one.
std::optional<WarningKind> warning_kind_named(std::string_view name);
/// The name of a kind, as shown in "[-WNAME]".
std::string_view warning_kind_name(WarningKind kind);
/// True when the kind's warnings say that the compiled code differs from the line.
bool kind_code_differs(WarningKind kind);
/// The bit of `kind` in a set of kinds (Options::silenced).
constexpr std::uint32_t kind_bit(WarningKind kind) { return 1U << static_cast<unsigned>(kind); }

/// The change a warning proposes for its line, for an editor's quick fix; never printed.
struct Fix {
  enum class Shape : std::uint8_t {
    none,
    word,       ///< `word`, as the line holds it folded, is written `text`
    statement,  ///< the statement is written `text`, one statement a line ('\n' between)
    before,     ///< `text` goes on a line of its own before the line
    rename,     ///< `word`, a name, wants another name on every line that holds it
  };
  Shape shape = Shape::none;
  std::string word;
  std::string text;
};

/// One message.
struct Diagnostic {
  Severity severity = Severity::error;
  std::string file;                 ///< the file the line belongs to; empty: the message names the program
  std::int64_t line = 0;            ///< 1 and up; 0 when no line is involved
  std::string routine;              ///< a support routine the message is about ("_wait"), else empty
  std::optional<WarningKind> kind;  ///< the warning's kind; none for errors and the board's warnings
  std::string text;                 ///< what is wrong and what to do, in Italian
  std::string tool_text;  ///< another program's own words (pasmo's), appended cut to its first lines
  /// A warning whose line compiles into other code than it says (a line ignored, a
  /// number cut, an operator dropped): on the way to the board it is an error.
  bool code_differs = false;
  /// An error that was a warning: tagged "[-Werror=KIND]" when -Werror=KIND made it one.
  bool error_by_option = false;
  std::string hint;  ///< how to go on, shown after the tag in parentheses
  Fix fix = {};      ///< what a warning proposes, for an editor
};

/// Where the steps of a run hand their messages.
class DiagnosticSink {
 public:
  virtual ~DiagnosticSink() = default;
  virtual void report(const Diagnostic& diagnostic) = 0;
};

/// `text` with every control byte shown escaped (\n, \r, \t, \x1b), so that a message
/// is one line and cannot drive the terminal.
std::string escape_control_bytes(std::string_view text);

/// At most the first three non-blank lines of another program's text, each cut to 200
/// bytes, joined by " / "; " [...]" marks what was left out.
std::string first_lines(std::string_view tool_text);

/// The text and, cut to its first lines, the tool's text after ": ".
std::string message_text(const Diagnostic& diagnostic);

/// The message line, without its line end: "FILE:LINE: errore: TEXT",
/// "FILE:LINE: avviso: TEXT [-WKIND]", or "basz80: errore: TEXT" when no line is
/// involved; control bytes escaped.
std::string format_diagnostic(const Diagnostic& diagnostic);

}  // namespace basz80
