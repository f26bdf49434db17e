// Assignments: DEST = OPERAND, or DEST = LEFT OP RIGHT with one of seven operators.
// The value is computed in A and stored into the destination byte.
#include <array>
#include <bit>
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

struct Operand {
  OperandText text;
  bool is_variable = false;
};

Operand resolve(Compilation& c, std::string_view name, OperandUse use, bool check = true) {
  const std::optional<int> slot = find_variable(c, name);
  if (check) check_operand(c, name, slot.has_value(), use);
  if (slot) return {address_operand(c, *slot), true};
  return {OperandText::as_written(name), false};
}

// The slot of the destination, declared now if it is new.
int destination_slot(Compilation& c, std::string_view name) {
  if (const std::optional<int> slot = find_variable(c, name)) return *slot;
  if (is_constant(c, name))
    warn(c, WarningKind::variable,
         "\"" + std::string(name) +
             "\" è una costante: l'assegnazione crea invece una variabile con lo stesso "
             "nome, e da qui in poi \"" +
             std::string(name) + "\" indica la variabile");
  declare_on_the_spot(c, name);
  return c.variables.variable_count() - 1;
}

// The value of LEFT OP RIGHT into A, for every operator in `operators` (bit i for
// kOperators[i]) with the same two operands; `check_left` false when the left operand
// was warned about already.
void emit_computation(Compilation& c, unsigned operators, std::string_view left_name,
                      std::string_view right_name, bool check_left = true) {
  const bool group = (operators & ((1U << kGroupEnd) - 1)) != 0;
  const bool divide = (operators & (1U << kDivide)) != 0;
  const Operand right = resolve(c, right_name, group || divide ? OperandUse::byte : OperandUse::word);
  const Operand left = resolve(c, left_name, group ? OperandUse::byte : OperandUse::word, check_left);
  if ((operators & ((1U << kGroupEnd) - 1)) != 0) {
    if (right.is_variable) {
      emit_instruction(c, "LD A,", right.text.view());
      emit_instruction(c, "LD B,A");
    } else {
      emit_instruction(c, "LD B,", right.text.view());
    }
    emit_instruction(c, "LD A,", left.text.view());
    for (std::size_t i = 0; i < kGroupEnd; ++i)
      if ((operators & (1U << i)) != 0) emit_instruction(c, kOperators[i].instruction);
  }
  if ((operators & (1U << kMultiply)) != 0) {
    emit_instruction(c, "LD DE,", left.text.view());
    emit_instruction(c, "LD BC,", right.text.view());
    emit_instruction(c, kOperators[kMultiply].instruction);
    c.state.multiply_used = true;
    note_call(c);
  }
  if ((operators & (1U << kDivide)) != 0) {
    emit_instruction(c, "LD HL,", left.text.view());
    if (left.is_variable) emit_instruction(c, "LD H,0");
    if (right.is_variable) {
      emit_instruction(c, "LD A,", right.text.view());
      emit_instruction(c, "LD D,A");
    } else {
      emit_instruction(c, "LD D,", right.text.view());
    }
    emit_instruction(c, kOperators[kDivide].instruction);
    c.state.divide_used = true;
    note_call(c);
  }
}

}  // namespace

void compile_assignment(Compilation& c, std::string_view statement) {
  if (!compile_assignment_if_any(c, statement)) fail(c, "manca \"=\" nell'assegnazione");
}

bool compile_assignment_if_any(Compilation& c, std::string_view statement) {
  const AssignmentParts parts = split_assignment(statement);
  if (!parts.has_equals) return false;
  compile_assignment_parts(c, statement, parts);
  return true;
}

void compile_assignment_parts(Compilation& c, std::string_view statement, const AssignmentParts& parts) {
  const std::size_t e = parts.equals + 1;
  const std::string_view destination_name = parts.destination;
  const std::string_view right_side = parts.right_side;
  const unsigned cut = parts.cut;
  // "conta += 1": a sign right before the "=".
  if (e >= 2 && kCompoundSigns[static_cast<unsigned char>(statement[e - 2])])
    check_compound_assignment(c, destination_name, right_side);
  const OperandText destination = address_operand(c, destination_slot(c, destination_name));
  check_assignment_sign(c, destination_name, right_side);
  if (!parts.any_operator) {
    emit_instruction(c, "LD A,", resolve(c, right_side, OperandUse::byte).text.view());
  } else if (cut == 0) {
    // Every operator found stands left of the "=" (negative offsets): no load at all.
    if (c.names.explained_line != c.line_number)
      warn(c, WarningKind::operators,
           "un operatore sta prima di \"=\" nel nome \"" + std::string(destination_name) +
               "\": non viene calcolato nulla e si memorizza quello che c'è in A; nei nomi solo "
               "lettere, cifre e _");
  } else {
    // A second operator: two kinds cut, or one kind found again after its first place.
    bool several = std::popcount(cut) > 1;
    if (!several && c.options.warnings) {
      const auto op = static_cast<std::size_t>(std::countr_zero(cut));
      const std::string_view searched = kOperators[op].searched;
      several = right_side.find(searched, static_cast<std::size_t>(parts.offset[op]) - 1 + searched.size()) !=
                std::string_view::npos;
    }
    if (several) check_expression(c, destination_name, right_side);
    if (parts.missing_operand_after < kOperators.size())
      fail(c, "manca l'operando dopo \"" +
                  std::string(trim(kOperators[parts.missing_operand_after].searched)) + "\"");
    const std::string_view left_text_cut = parts.left;
    const std::string_view right_text_cut = parts.right;
    // "x = -5": a subtraction with nothing on its left.
    const bool negative = left_text_cut.empty() && right_side.front() == '-' &&
                          assembler_number(right_side.substr(1)).has_value() &&
                          warns(c, WarningKind::variable) &&
                          c.variables.variable_count() < VariableTable::table_capacity;
    if (negative)
      warn(c, WarningKind::variable,
           "\"" + std::string(right_side) +
               "\" non è un numero negativo ma una sottrazione senza il primo "
               "operando: al suo posto il programma legge il byte all'indirizzo " +
               number_text(c.state.ram_bottom + static_cast<float>(c.variables.variable_count())) +
               ", un valore qualsiasi; un numero negativo si scrive 0 - " +
               std::string(trim(right_side.substr(1))));
    emit_computation(c, cut, left_text_cut, right_text_cut, !negative);
  }
  emit_instruction(c, "LD ", destination.view(), ",A");
}

void compile_increment(Compilation& c, std::string_view name) {
  const OperandText destination = address_operand(c, destination_slot(c, name));
  emit_computation(c, 1U << kAdd, name, "1");
  emit_instruction(c, "LD ", destination.view(), ",A");
}

}  // namespace basz80
