#include "scanner/scanner.h"

#include <array>
#include <cstdint>
#include <string>

#include "core/compilation.h"
#include "core/diagnostics.h"
#include "core/emit.h"
#include "core/line_model.h"
#include "statements/checks.h"
#include "statements/habit_checks.h"
#include "statements/statements.h"
#include "symbols/variables.h"
#include "text/text.h"

namespace basz80 {

namespace {

// True when `line`, folded, starts with "rem" or "'".
bool starts_a_comment(std::string_view line) {
  if (line.front() == '\'') return true;
  auto is = [&](std::size_t at, char lower) { return (line[at] | 0x20) == lower; };
  return line.size() >= 3 && is(0, 'r') && is(1, 'e') && is(2, 'm');
}

using StatementCompiler = void (*)(Compilation&, const LineModel&);

// What a statement does to the flow of the main program, for the warning about a
// program that runs on into its subroutines.
enum class Flow {
  none,     ///< produces no code, or runs elsewhere (comments, declarations, sub, endsub)
  goes_on,  ///< execution goes on to the next line
  stops,    ///< execution does not reach the next line (end, goto; an asm block is trusted)
};

struct Statement {
  StatementCompiler compile;
  Flow flow;
};

// A compiler that takes the statement's argument alone.
template <void (*Compile)(Compilation&, std::string_view)>
void with_argument(Compilation& c, const LineModel& line) {
  Compile(c, line.argument);
}

void compile_let(Compilation& c, const LineModel& line) {
  if (!line.assignment.has_equals) fail(c, "manca \"=\" nell'assegnazione");
  compile_assignment_parts(c, line.argument, line.assignment);
}

void compile_if_line(Compilation& c, const LineModel& line) {
  compile_condition(c, line.argument, line.condition);
}

// By StatementKind, up to the keywords' last.
constexpr std::array<Statement, static_cast<std::size_t>(StatementKind::label)> kStatements = {{
    {compile_rotate, Flow::goes_on},
    {compile_if_line, Flow::goes_on},
    {with_argument<compile_for>, Flow::goes_on},
    {with_argument<compile_next>, Flow::goes_on},
    {with_argument<compile_endif>, Flow::goes_on},
    {with_argument<compile_else>, Flow::goes_on},
    {with_argument<compile_asm_block>, Flow::stops},
    {with_argument<compile_comment>, Flow::none},
    {with_argument<compile_comment>, Flow::none},
    {with_argument<compile_sub>, Flow::none},
    {with_argument<compile_endsub>, Flow::none},
    {with_argument<compile_ramtop>, Flow::none},
    {with_argument<compile_rambottom>, Flow::none},
    {compile_static, Flow::none},
    {with_argument<declare_variable>, Flow::none},
    {compile_let, Flow::goes_on},
    {with_argument<compile_start>, Flow::goes_on},
    {compile_input, Flow::goes_on},
    {compile_output, Flow::goes_on},
    {with_argument<compile_goto>, Flow::stops},
    {with_argument<compile_gosub>, Flow::goes_on},
    {with_argument<compile_wait>, Flow::goes_on},
    {with_argument<compile_end>, Flow::stops},
}};
static_assert(kKeywordRows.size() == kStatements.size(), "one compiler for each keyword");

}  // namespace

void compile_line(Compilation& c, std::string_view line) {
  c.names.statement = line;
  read_line_model_into(line, c.line_model);
  const LineModel& model = c.line_model;
  if (model.kind == StatementKind::label) {
    const std::string_view label = model.operands[0].text;
    if (!model.after_label.empty())
      warn_dropped(
          c, WarningKind::structure,
          "il testo dopo \"" + std::string(label) + ":\" viene ignorato: un'etichetta va da sola sulla riga");
    check_statement_line(c, label, {});
    write_label(c, label);
    note_main_statement(c, false);
    return;
  }
  if (model.kind < StatementKind::label) {
    const Statement& statement = kStatements[static_cast<std::size_t>(model.kind)];
    if (c.options.warnings) check_statement_line(c, line, model.keyword);
    if (statement.flow != Flow::none) note_main_statement(c, statement.flow == Flow::stops);
    statement.compile(c, model);
    return;
  }
  if (model.kind == StatementKind::assignment) {
    if (c.options.warnings) {
      check_numbered_line(c, model.keyword);
      check_statement_line(c, line, model.keyword);
    }
    compile_assignment_parts(c, trim(line), model.assignment);
    note_main_statement(c, false);
    return;
  }
  if (!check_ignored_habit(c, line)) warn_ignored_line(c, line, model.keyword);
  check_statement_line(c, line, model.keyword);
}

void scan_source(Compilation& c) {
  while (!c.source.at_end()) {
    ++c.line_number;
    const LineBytes read = c.source.next_line();
    if (c.options.annotate) c.raw_line.assign(read);
    // The indentation at both ends does not fold and does not decide how the rest folds.
    const std::string_view line = trim_indentation(read);
    if (line.empty()) continue;
    c.plain_line = read.plain;
    if (read.needs_fold) {
      // Letters in quotes are folded too: the warning needs them as they were. A comment
      // is not looked at, which its first bytes tell before folding (folding turns no
      // byte into an ASCII letter): a long comment is not copied for nothing.
      if (c.options.warnings && !starts_a_comment(line) &&
          (find_byte(line, '\'') != std::string_view::npos ||
           find_byte(line, '"') != std::string_view::npos)) {
        c.built_statement.assign(line);
        fold_case(read.data + (line.data() - read.data), line.size());
        if (!check_double_quoted_letter(c, line, c.built_statement))
          check_quoted_letters(c, c.built_statement);
      } else {
        fold_case(read.data + (line.data() - read.data), line.size());
      }
    }
    c.annotation_pending = c.options.annotate;
    compile_line(c, line);
    flush_annotation(c);
  }
}

}  // namespace basz80
