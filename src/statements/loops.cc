// for / next: the initial assignment, the loop label, and after the body the
// increment and the exit test, built as statements of the dialect itself.
#include <string>

#include "core/compilation.h"
#include "core/emit.h"
#include "core/operators.h"
#include "statements/checks.h"
#include "statements/habit_checks.h"
#include "statements/mistake_checks.h"
#include "statements/statements.h"
#include "text/number.h"
#include "text/text.h"

namespace basz80 {

namespace {

// The value text of the constant that `limit` names, if it names one.
const std::string* constant_limit(const Compilation& c, std::string_view limit) {
  limit = trim(limit);
  if (limit.empty() || limit.front() < 'a' || limit.front() > 'z') return nullptr;
  const auto found = c.constant_values.find(limit);
  return found == c.constant_values.end() ? nullptr : &found->second;
}

}  // namespace

void compile_for(Compilation& c, std::string_view argument) {
  const std::string_view written = argument;  // before a constant limit is replaced by its value
  const int p = find_text(1, argument, " to ");
  // A constant as the limit compiles as if its value had been written after "to".
  std::string with_value;
  if (p != 0) {
    if (const std::string* value = constant_limit(c, argument.substr(static_cast<std::size_t>(p) + 3))) {
      with_value = join({argument.substr(0, static_cast<std::size_t>(p) + 3), *value});
      argument = with_value;
    }
  }
  const int n = static_cast<int>(argument.size());
  if (n - p - 2 < 0) fail(c, "manca la parola \"to\" nell'istruzione for");
  const std::string_view limit_text = right_text(argument, n - p - 2);
  const float limit = to_single(parse_number(limit_text));
  if (p != 0 && c.options.warnings) {
    const int eq = find_text(1, argument, "=");
    // A ":" after the limit starts another statement.
    if (eq != 0 && eq < p && !check_statement_colon(c, "for", argument, limit_text))
      check_loop(c, argument, argument.substr(eq, p - eq - 1), limit_text, limit);
  }
  const float exit_value = limit == 255.0f ? 0.0f : limit + 1.0f;
  const std::string_view initial = left_text(argument, p);
  const int equals = find_text(1, argument, "=");
  if (equals == 0) fail(c, "manca \"=\" nell'istruzione for");
  const std::string_view variable_name = left_text(argument, equals - 1);
  if (p == 0) fail(c, "manca la parola \"to\" nell'istruzione for");
  if (find_text(1, initial, "=") == 0) fail(c, "manca \"=\" prima di \"to\" nell'istruzione for");

  bump(c.state.for_counter);
  LoopEntry entry;
  entry.exit_text = number_text(exit_value);
  entry.variable_name = std::string(variable_name);
  entry.label_suffix = number_text(c.state.for_counter);
  entry.line = c.line_number;
  check_for(c, entry, initial.substr(static_cast<std::size_t>(equals)),
            written.substr(static_cast<std::size_t>(p) + 2), limit);
  c.loops.entries.push_back(std::move(entry));

  compile_assignment(c, initial);
  emit_generated_label(c, "__for", c.loops.entries.back().label_suffix);
}

void compile_next(Compilation& c, std::string_view argument) {
  if (c.loop_depth() == 0) fail(c, "next senza un ciclo for aperto");
  const LoopEntry& entry = c.loops.entries.back();
  check_next(c, argument, entry.variable_name, entry.line);
  const std::string_view v = trim_right(entry.variable_name);
  // The increment and the exit test as the statements "V=V+1" and "if V#EXIT". A name
  // without blanks, operators or relations parses the obvious way, so those are
  // compiled from their parts.
  // The for statement was checked; the statements built from it are not.
  c.names.generated = true;
  if (is_plain_name(v)) {
    compile_increment(c, v);
    compile_not_equal_test(c, v, entry.exit_text);
  } else {
    std::string& statement = c.built_statement;
    compile_assignment(c, join_into(statement, {v, "=", v, "+", "1"}));
    compile_if(c, join_into(statement, {v, "#", entry.exit_text}));
  }
  // Lower case as the classic compiler wrote it; assemblers take mnemonics in any case.
  c.names.generated = false;
  emit_instruction(c, "jp __for", entry.label_suffix);
  compile_endif(c, {});
  note_loop_closed(c, entry);
  c.loops.entries.pop_back();
}

}  // namespace basz80
