// if / else / endif: a byte compare and jumps that enter the block or leave it for
// the block's label "__if" SUFFIX.
#include <array>
#include <cstdint>
#include <string>

#include "core/compilation.h"
#include "core/emit.h"
#include "core/line_model.h"
#include "core/operators.h"
#include "statements/checks.h"
#include "statements/habit_checks.h"
#include "statements/statements.h"
#include "symbols/variables.h"
#include "text/number.h"
#include "text/text.h"

namespace basz80 {

namespace {

OperandText if_operand(Compilation& c, std::string_view name) {
  const std::optional<int> slot = find_variable(c, name);
  check_operand(c, name, slot.has_value(), OperandUse::byte);
  return slot ? address_operand(c, *slot) : OperandText::as_written(name);
}

// The compare and the jumps of an if whose relations are the groups in `relations`
// (bit i for kTestGroups[i]); the if counter is already raised.
void emit_test(Compilation& c, std::string_view left_name, unsigned relations, std::string_view right_name) {
  const OperandText left = if_operand(c, left_name);
  const OperandText right = if_operand(c, right_name);
  const std::string suffix = number_text(c.state.if_counter);
  c.if_labels.entries.push_back({suffix, c.line_number});

  emit_instruction(c, "LD A,", right.view());
  emit_instruction(c, "LD B,A");
  emit_instruction(c, "LD A,", left.view());
  emit_instruction(c, "CP B");
  for (std::size_t i = 0; i < kTestGroups.size(); ++i) {
    if ((relations & (1U << i)) == 0) continue;
    emit_instruction(c, kTestGroups[i].enter_jump);
    emit_instruction(c, "JP __if", suffix);
    if (kTestGroups[i].leave_on_carry) emit_instruction(c, "JP C,__if", suffix);
  }
}

}  // namespace

void compile_if(Compilation& c, std::string_view argument) {
  compile_condition(c, argument, split_condition(argument));
}

void compile_condition(Compilation& c, std::string_view argument, const ConditionParts& parts) {
  if (!parts.habit_marks || !check_condition_habit(c, argument)) check_condition(c, argument, parts);
  bump(c.state.if_counter);
  if (parts.relations == 0) fail(c, "manca l'operatore di confronto (=, >, <, #) nell'istruzione if");
  emit_test(c, parts.left, parts.relations, parts.right);
}

void compile_not_equal_test(Compilation& c, std::string_view left, std::string_view right) {
  bump(c.state.if_counter);
  emit_test(c, left, 1U << kNotEqual, right);
}

void compile_else(Compilation& c, std::string_view) {
  if (c.if_depth() == 0) fail(c, "else senza un blocco if aperto");
  std::string& entry = c.if_labels.entries.back().label_suffix;
  std::string extended = join({entry, "e"});
  emit_instruction(c, "JP __if", extended);
  emit_generated_label(c, "__if", entry);
  entry = std::move(extended);
}

void compile_endif(Compilation& c, std::string_view) {
  if (c.if_depth() == 0) fail(c, "endif senza un blocco if aperto");
  emit_generated_label(c, "__if", c.if_labels.entries.back().label_suffix);
  c.if_labels.entries.pop_back();
}

}  // namespace basz80
