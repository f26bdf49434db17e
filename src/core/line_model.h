// The line model: a source line read once into one small record, which the statement
// compilers, the checks and the editor server all read. Plain data: every text is a
// view into the line handed to read_line_model, so a column is a pointer difference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/operators.h"

namespace basz80 {

/// The statement a line holds, found from its keyword.
enum class StatementKind : std::uint8_t {
  rotate,
  if_block,
  for_loop,
  next,
  endif,
  else_branch,
  asm_block,
  rem,
  quote_comment,
  sub,
  endsub,
  ramtop,
  rambottom,
  constant,  ///< static NAME=VALUE
  declare,
  let,
  start,
  input,
  output,
  goto_jump,
  gosub,
  wait,
  end,
  label,       ///< NAME: alone on the line
  assignment,  ///< DEST = ... without let
  unknown,     ///< a line that is none of these
};

/// The keywords in the order a line's first word is compared with them, each with its
/// statement.
struct KeywordRow {
  std::string_view keyword;
  StatementKind kind;
};
extern const std::array<KeywordRow, 23> kKeywordRows;

/// The statement of a keyword, in lower case as the scanner hands it; unknown for none.
StatementKind statement_of_keyword(std::string_view keyword);

/// One operand: its text, trimmed as the statement compiler uses it, and the number the
/// assembler reads in it when the whole text is one (12, &h1f, 0x1f, 'a'), read the
/// first time it is asked for and kept.
struct Operand {
  std::string_view text;
  const std::optional<std::int64_t>& number() const;
  /// Makes this the operand `operand_text`, its number not read yet.
  void reset(std::string_view operand_text) {
    text = operand_text;
    number_read_ = false;
  }

 private:
  // Most operands are names and most runs never ask: reading every operand eagerly
  // cost 290 instructions a statement on the benchmark mix (callgrind).
  mutable bool number_read_ = false;
  mutable std::optional<std::int64_t> number_;
};

/// DEST = OPERAND, or DEST = LEFT OP RIGHT: the cut the compiler makes.
struct AssignmentParts {
  bool has_equals = false;
  std::size_t equals = 0;  ///< the offset of the first "=" in the statement
  std::string_view destination;
  std::string_view right_side;  ///< after the "=", trimmed
  /// The offset of each operator's first place within right_side, plus one; 0 when
  /// absent, negative when it stands left of the "=".
  std::array<int, kOperators.size()> offset;  // set in full once has_equals
  bool any_operator = false;                  ///< some operator stands somewhere in the statement
  unsigned cut = 0;                           ///< bit i: kOperators[i] stands right of the "="
  /// With several operators the last one cut, in table order, decides the operands.
  std::string_view left;
  std::string_view right;
  /// The operator with nothing after it, kOperators.size() when none.
  std::size_t missing_operand_after = kOperators.size();

  bool operator==(const AssignmentParts&) const = default;
};

/// LEFT REL RIGHT of an if: the relations found and the operands of the last one cut.
struct ConditionParts {
  unsigned relations = 0;    ///< bit i: kTestGroups[i] stands in the condition
  bool habit_marks = false;  ///< "&", "|" or ":" stand in it
  std::string_view left;     ///< empty when no relation stands
  std::string_view right;
  /// What the checks of a condition look for, found in the same pass (a byte's
  /// neighbour is the byte after it; the last byte has none):
  std::size_t first_relation = std::string_view::npos;  ///< the first "=", "<", ">" or "#" with a neighbour
  bool paired = false;       ///< "=", "<", ">" or "!" before "=", "<" or ">": ">=", "==", "<>", "!="
  bool word_after = false;   ///< a blank before "a" or "o", as " and ", " or "
  bool blank_after = false;  ///< a blank before a non-blank, past the byte after first_relation

  bool operator==(const ConditionParts&) const = default;
};

/// The record of one line.
struct LineModel {
  std::string_view text;  ///< the statement, indentation removed
  StatementKind kind = StatementKind::unknown;
  std::string_view keyword;   ///< as the line starts; empty for a label
  std::string_view argument;  ///< after the keyword, trimmed
  /// The statement's operands as its compiler cuts them:
  ///   label: the name; let, assignment: destination, then left and right (or the one
  ///   operand); if: left, right; for: variable, start, limit; input, output: port,
  ///   operand; rotate: variable, direction; static: name, value; the others with an
  ///   argument: the argument.
  std::array<Operand, 3> operands{};
  std::uint8_t operand_count = 0;
  std::string_view after_label;  ///< a label line: what follows its colon
  AssignmentParts assignment;    ///< let and assignment
  ConditionParts condition;      ///< if

  const Operand* operand(std::size_t i) const { return i < operand_count ? &operands[i] : nullptr; }
};

/// Reads `statement` (a line with its indentation removed and folded to lower case).
LineModel read_line_model(std::string_view statement);
/// The same into a record used before: only the fields the statement's kind uses are
/// written again.
void read_line_model_into(std::string_view statement, LineModel& model);

/// The cut of an assignment statement, as "let" or alone on its line; the _into form
/// fills a record in place, fresh or used before.
AssignmentParts split_assignment(std::string_view statement);
void split_assignment_into(std::string_view statement, AssignmentParts& parts);
/// The cut of an if's condition.
ConditionParts split_condition(std::string_view condition);
void split_condition_into(std::string_view condition, ConditionParts& parts);

}  // namespace basz80
