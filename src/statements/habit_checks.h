// Habits of other languages: what a programmer used to another BASIC, to C or to
// Python writes here, told on its line with what this dialect writes instead. Each
// check is called where the compiler already knows the line is unusual (an operand that
// is neither a variable nor a number, a line about to be ignored, text after end, a
// byte the if's own scan marks), or after one look for a ":" in a short text, so that
// ordinary lines cost next to nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/compilation.h"
#include "statements/checks.h"
#include "text/text.h"

namespace basz80 {

/// The signs that end the destination of "conta += 1", "conta -= 1" and the others.
constexpr std::array<bool, 256> make_compound_signs() {
  std::array<bool, 256> marks{};
  for (unsigned char ch : std::string_view("+-*/&|^")) marks[ch] = true;
  return marks;
}
inline constexpr std::array<bool, 256> kCompoundSigns = make_compound_signs();

/// Tells the habit in an operand of the line being compiled that is neither a variable,
/// nor a number, nor a constant: a string, "0b1010", "0.5", a remainder, a shift, "not",
/// "input #0", a ":" before another statement, a calculation where one value goes. True
/// when it told one: the operand's own warnings would follow from it. For
/// check_operand_text, once the operand is known to be none of those.
bool check_operand_habit(Compilation& c, std::string_view operand, OperandUse use);
/// Tells "conta += 1" (and -=, *=, /=, &=, |=, ^=), for a destination that ends with
/// one of kCompoundSigns.
bool check_compound_assignment(Compilation& c, std::string_view destination, std::string_view right_side);
/// Tells "&&", "||" and ":" in an if, before the condition's own checks; for an argument
/// that holds "&", "|" or ":". True when told.
bool check_condition_habit(Compilation& c, std::string_view argument);
/// check_statement_colon for an argument that holds a ":".
bool tell_statement_colon(Compilation& c, std::string_view keyword, std::string_view argument);
/// Tells a ":" that stands between two statements, when `part` (the argument, or the
/// part of it where the ":" can stand) holds one. True when told.
inline bool check_statement_colon(Compilation& c, std::string_view keyword, std::string_view argument,
                                  std::string_view part) {
  return c.options.warnings && find_byte(part, ':') != std::string_view::npos &&
         tell_statement_colon(c, keyword, argument);
}
inline bool check_statement_colon(Compilation& c, std::string_view keyword, std::string_view argument) {
  return check_statement_colon(c, keyword, argument, argument);
}
/// Tells "conta++" and "conta--" on a line about to be ignored. True when told.
bool check_ignored_habit(Compilation& c, std::string_view line);
/// Tells "A" in double quotes where a value goes: the letter folds to lower case. `line`
/// is folded, `original` as read. True when told.
bool check_double_quoted_letter(Compilation& c, std::string_view line, std::string_view original);
/// Tells "end if", "end for" and "end sub", naming the block open at the line. True
/// when told.
bool check_end_habit(Compilation& c, std::string_view argument);
/// True when a warning told already why the if or for of `line` is never closed.
bool block_close_told(const Compilation& c, std::int64_t line);

}  // namespace basz80
