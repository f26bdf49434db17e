#include "core/emit.h"

#include "core/compilation.h"
#include "text/failure.h"
#include "text/text.h"

namespace basz80 {

namespace {

bool pasmo(const Compilation& c) { return c.options.syntax == Syntax::pasmo; }

}  // namespace

void note_line_origin(Compilation& c) {
  auto& origins =
      c.state.output_channel == Channel::subroutines ? c.facts.spool_origins : c.facts.listing_origins;
  origins.push_back(c.facts.routine != 0 ? c.facts.routine : c.line_number);
}

void flush_annotation(Compilation& c) {
  if (!c.annotation_pending) return;
  c.annotation_pending = false;
  if (c.facts.enabled) note_line_origin(c);
  Sink& sink = c.out();
  sink.write("; ");
  // The line stays one comment line even when it holds line feeds.
  for (char ch : c.raw_line) {
    char shown = (ch == '\r' || ch == '\n') ? ' ' : ch;
    sink.write(std::string_view(&shown, 1));
  }
  sink.end_line();
}

void emit_generated_label(Compilation& c, std::string_view prefix, std::string_view suffix) {
  if (pasmo(c))
    emit_label(c, prefix, suffix, ":");
  else
    emit_label(c, prefix, suffix);
}

void emit_empty_line(Compilation& c) { begin_line(c).end_line(); }

void emit_equate(Compilation& c, std::string_view name, std::string_view value) {
  Sink& sink = begin_line(c);
  if (pasmo(c)) {
    // z80asm needs the colon; pasmo accepts it. Blanks around the parts would
    // split the label from its colon.
    sink.write(trim(name));
    sink.write(": EQU ");
    sink.write(trim(value));
  } else {
    sink.write(name);
    sink.write_zone();
    sink.write(".equ  ");
    sink.write(value);
  }
  sink.end_line();
}

void emit_origin(Compilation& c, std::uint32_t address) {
  emit_instruction(c, pasmo(c) ? "ORG " : ".org ", std::to_string(address));
}

void emit_end_directive(Compilation& c) {
  emit_empty_line(c);
  emit_instruction(c, pasmo(c) ? "END" : ".end");
  emit_empty_line(c);
}

}  // namespace basz80
