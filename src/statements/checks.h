// Warnings: what compiles but is most likely not what the programmer meant. None of
// them changes the listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/compilation.h"

namespace basz80 {

/// Where the value of an operand goes, which decides the numbers that fit.
enum class OperandUse {
  byte,          ///< loaded into an 8-bit register: -128 to 255
  word,          ///< loaded into a register pair (the operands of * and the dividend)
  wait_count,    ///< the count of wait
  memory_write,  ///< written to (input, rotate): the name must be a variable
};

/// The number the assembler reads in `text`, if the whole text is one: 12, -3, &h1f,
/// $1f, 0x1f, 1fh, %101, 101b, &o17, 'a'. read_integer with kAssemblerSpellings.
std::optional<std::int64_t> assembler_number(std::string_view text);
/// True for a text the assembler reads as a number: 12, &h1f, 0ffh, $1f, %101, 'a'.
bool looks_numeric(std::string_view text);
/// True for a name that a static statement defined.
bool is_constant(const Compilation& c, std::string_view name);
/// True when a label statement or a sub has defined `name` so far.
inline bool is_defined_label(const Compilation& c, std::string_view name) {
  const WarningNames::Label* label = c.names.labels.find(name);
  return label != nullptr && label->defined_line != 0;
}

/// Warns about an operand that is not what it looks like: empty, out of range, a name
/// the assembler reads as a register, a comment glued to it, an undeclared name.
void check_operand_text(Compilation& c, std::string_view name, bool is_variable, OperandUse use);
/// check_operand_text when warnings are on; inline, since every operand passes here.
inline void check_operand(Compilation& c, std::string_view name, bool is_variable, OperandUse use) {
  // A variable's name is right as it is, unless it is the empty one.
  if (c.options.warnings && (!is_variable || name.empty())) check_operand_text(c, name, is_variable, use);
}
/// Warns about a port number that does not fit, or a variable used as a port.
void check_port(Compilation& c, std::string_view port);
/// Warns about the parts of an assignment's right side: more than one operator.
void check_expression(Compilation& c, std::string_view destination, std::string_view right_side);
/// Warns about relations and words an if does not have; `parts` is the cut of `argument`.
void check_condition(Compilation& c, std::string_view argument, const ConditionParts& parts);
/// Warns about step, and about a limit that is not a number or does not fit.
void check_loop(Compilation& c, std::string_view argument, std::string_view start_text,
                std::string_view limit_text, float limit);
/// Warns when next names another variable than the innermost loop's.
void check_next(Compilation& c, std::string_view argument, std::string_view variable, std::int64_t loop_line);
/// Warns about a rambottom or ramtop text that reads as another number than it looks.
void check_memory_directive(Compilation& c, std::string_view keyword, std::string_view argument, float value);
/// Warns about a goto or gosub target: missing, or an old line number.
void check_jump_target(Compilation& c, std::string_view keyword, std::string_view target);

/// Looks at a whole statement line before it is compiled: letters and invisible
/// characters the assembler rejects, tabs inside it. `keyword` is the statement's
/// keyword, or empty when the line has none.
void check_statement_line(Compilation& c, std::string_view line, std::string_view keyword);
/// Warns about a comment glued to the name of a sub.
void check_sub_name(Compilation& c, std::string_view name);
/// The same for a line of an asm block: only the characters, outside comments and quotes.
void check_asm_line(Compilation& c, std::string_view line);
/// Warns about letters in quotes that the folding to lower case changes; `original`
/// is the line as read.
void check_quoted_letters(Compilation& c, std::string_view original);
/// Warns about a line that produces nothing, saying why.
void warn_ignored_line(Compilation& c, std::string_view line, std::string_view keyword);

/// Warns about "==" where an assignment has "=".
void check_assignment_sign(Compilation& c, std::string_view destination, std::string_view right_side);
/// Remembers a statement that calls, and so needs the stack that start sets.
void note_call(Compilation& c);
/// Remembers a declared variable (and warns when no rambottom came before it);
/// `by_declare` false for the destination of an assignment, declared on the spot.
void note_declaration(Compilation& c, std::string_view name, bool by_declare);
/// Warns about an old line number in front of an assignment.
void check_numbered_line(Compilation& c, std::string_view keyword);
/// Remembers a constant defined by static.
void note_constant(Compilation& c, std::string_view name, std::string_view value);
/// Remembers a label defined by a label line or a sub.
void note_label_definition(Compilation& c, std::string_view label);
/// Remembers a goto or gosub target, to check once the pass is over.
void note_label_use(Compilation& c, std::string_view label);
/// Remembers the latest statement of the main program that produces code, and whether
/// it ends the flow there (end, goto, an asm block).
void note_main_statement(Compilation& c, bool ends_flow);
/// Warnings that need the whole source: open blocks, undefined labels, the end of the
/// main program, names shared by a variable and a label; in line order.
void finish_warnings(Compilation& c);

}  // namespace basz80
