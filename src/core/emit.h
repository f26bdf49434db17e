// The narrow interface through which statement compilers write: instruction lines,
// label lines, items. Only the sink knows blanks, zones and line ends; only this file
// knows how the two assembler syntaxes differ.
#pragma once

#include <string>
#include <string_view>

#include "core/compilation.h"
#include "core/diagnostics.h"
#include "text/sink.h"
#include "text/text.h"

namespace basz80 {

/// Writes the annotation of the current source line if it is still owed.
void flush_annotation(Compilation& c);

/// Notes where the line about to be written comes from (kept only for the assembler).
void note_line_origin(Compilation& c);
/// The sink for a line built item by item (it writes a pending annotation first).
[[gnu::always_inline]] inline Sink& begin_line(Compilation& c) {
  if (c.annotation_pending) [[unlikely]]
    flush_annotation(c);
  if (c.facts.enabled) [[unlikely]]
    note_line_origin(c);
  return c.out();
}
/// An instruction line whose text is the pieces (string literals or texts) joined.
template <typename... Pieces>
void emit_instruction(Compilation& c, const Pieces&... pieces) {
  check_text_length(Sink::text_size(pieces...));
  begin_line(c).write_instruction_line(pieces...);
}
/// A label line (text from column 1) whose text is the pieces joined.
template <typename... Pieces>
void emit_label(Compilation& c, const Pieces&... pieces) {
  check_text_length(Sink::text_size(pieces...));
  begin_line(c).write_label_line(pieces...);
}
/// The same lines written item by item: no text is formed, so the length limit of a
/// text does not apply (an allocation comment, a rotate access).
template <typename... Pieces>
void emit_instruction_items(Compilation& c, const Pieces&... pieces) {
  begin_line(c).write_instruction_line(pieces...);
}
template <typename... Pieces>
void emit_label_items(Compilation& c, const Pieces&... pieces) {
  begin_line(c).write_label_line(pieces...);
}
/// A label the compiler makes up ("__if3", "__for1"): bare in the classic syntax.
void emit_generated_label(Compilation& c, std::string_view prefix, std::string_view suffix);
/// A line end alone.
void emit_empty_line(Compilation& c);
/// A constant: "NAME", zone, ".equ  VALUE" in the classic syntax.
void emit_equate(Compilation& c, std::string_view name, std::string_view value);
/// The closing directive: empty line, ".end", empty line.
void emit_end_directive(Compilation& c);
/// The program's first address: ".org N" in the classic syntax, "ORG N" in pasmo's.
void emit_origin(Compilation& c, std::uint32_t address);

}  // namespace basz80
