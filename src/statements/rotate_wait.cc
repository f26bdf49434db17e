// rotate VAR,l|r and wait COUNT, each a fixed three-line sequence with its own form
// of the variable's address.
#include <string>

#include "core/compilation.h"
#include "core/emit.h"
#include "core/line_model.h"
#include "statements/checks.h"
#include "statements/habit_checks.h"
#include "statements/mistake_checks.h"
#include "statements/statements.h"
#include "symbols/variables.h"
#include "text/number.h"
#include "text/text.h"

namespace basz80 {

namespace {

// "LD A,(" OPERAND ")" or "LD (" OPERAND "),A" where a variable's address is a number
// item: a blank on each side.
template <std::size_t Before, std::size_t After>
void emit_rotate_access(Compilation& c, const char (&before)[Before], std::optional<int> slot,
                        std::string_view name, const char (&after)[After]) {
  if (slot)
    emit_instruction_items(c, before, NumberItem(variable_address(c, *slot)), after);
  else
    emit_instruction_items(c, before, name, after);
}

}  // namespace

void compile_rotate(Compilation& c, const LineModel& line) {
  if (line.operand_count < 2) fail(c, "manca \",\" nell'istruzione rotate");
  const std::string_view argument = line.argument;
  const std::string_view name = line.operands[0].text;
  const std::string_view direction = line.operands[1].text;
  const std::optional<int> slot = find_variable(c, name);
  check_operand(c, name, slot.has_value(), OperandUse::memory_write);
  if (direction != "l" && direction != "r" && direction.find_first_of(";'") == std::string_view::npos &&
      !check_statement_colon(c, "rotate", argument))
    warn(c, WarningKind::structure,
         "rotate vuole l (a sinistra) o r (a destra) dopo la virgola: con \"" + std::string(direction) +
             "\" ruota a destra");
  emit_rotate_access(c, "LD A,(", slot, name, ")");
  emit_instruction(c, direction == "l" ? "RLCA" : "RRCA");
  emit_rotate_access(c, "LD (", slot, name, "),A");
}

void compile_wait(Compilation& c, std::string_view argument) {
  c.state.wait_used = true;
  note_call(c);
  const std::optional<int> slot = find_variable(c, argument);
  check_operand(c, argument, slot.has_value(), OperandUse::wait_count);
  if (!slot) check_wait_count(c, argument);
  if (slot)
    emit_instruction(c, "LD A,(", format_number(variable_address(c, *slot)), ")");
  else
    emit_instruction(c, "LD A,", argument);
  emit_instruction(c, "DEC A");
  emit_instruction(c, "CALL _wait");
}

}  // namespace basz80
