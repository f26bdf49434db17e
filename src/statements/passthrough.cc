#include "core/compilation.h"
#include "core/emit.h"
#include "statements/checks.h"
#include "statements/mistake_checks.h"
#include "statements/statements.h"
#include "text/failure.h"
#include "text/number.h"
#include "text/text.h"

namespace basz80 {

void write_label(Compilation& c, std::string_view label) {
  check_label_name(c, label);
  note_label_definition(c, label);
  if (c.facts.enabled) c.facts.labels.emplace_back(label, c.line_number);
  emit_label(c, label, ":");
}

void compile_comment(Compilation& c, std::string_view argument) { emit_label(c, "; ", argument); }

void compile_asm_block(Compilation& c, std::string_view) {
  const std::int64_t asm_line = c.line_number;
  for (;;) {
    if (c.source.at_end()) throw CompileError("blocco asm non chiuso da endasm", asm_line);
    const LineBytes read = read_source_line(c);
    const std::string_view line = trim_indentation(read);
    if (read.needs_fold) fold_case_outside_quotes(read.data + (line.data() - read.data), line.size());
    if (!read.plain) check_asm_line(c, line);
    if (line.empty())
      emit_empty_line(c);
    else if (line == "endasm")
      return;
    else if (const int colon = find_text(1, line, ":"); colon != 0) {
      note_label_definition(c, trim(left_text(line, colon - 1)));
      emit_label(c, line);
    } else
      emit_instruction(c, line);
  }
}

void compile_ramtop(Compilation& c, std::string_view argument) {
  emit_label(c, "; ramtop = ", argument);
  c.state.ram_top = to_single(parse_number(argument));
  check_memory_directive(c, "ramtop", argument, c.state.ram_top);
  c.facts.ram_top_line = c.line_number;
}

void compile_rambottom(Compilation& c, std::string_view argument) {
  emit_label(c, "; rambottom = ", argument);
  c.state.ram_bottom = to_single(parse_number(argument));
  check_memory_directive(c, "rambottom", argument, c.state.ram_bottom);
  c.facts.ram_bottom_line = c.line_number;
}

void compile_start(Compilation& c, std::string_view) {
  emit_label(c, "_inizio:");
  emit_instruction(c, "LD SP,", number_text(c.state.ram_top));
  c.state.start_seen = true;
  if (c.facts.start_line == 0) c.facts.start_line = c.line_number;
}

}  // namespace basz80
