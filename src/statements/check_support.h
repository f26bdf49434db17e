// What the warnings' checks share: the texts of their messages, how the assembler reads a
// name, comments glued to a statement, characters it does not take. For the check files
// alone; statements/checks.h is what the statement compilers call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/compilation.h"
#include "core/diagnostics.h"

namespace basz80::checks {

using Kind = WarningKind;

// How harmless a ";" comment is where it stands.
enum class Semicolon {
  harmless,          ///< the assembler reads it as its own comment (after a jump target)
  unless_variable,   ///< the same, unless a variable or an operator stands before it
  changes_the_name,  ///< it becomes part of a name (declare, sub)
};

// A code point of `text` from `at`, with its size; a lone byte when the text is not
// UTF-8 there.
struct CodePoint {
  std::uint32_t value;
  std::size_t size;
  bool utf8;
};

struct SpecialCharacter {
  std::uint32_t code;
  std::string_view name;
  bool invisible;
  std::string_view instead;  ///< what to type instead, for the visible ones
};

// Characters that editors and word processors put in by themselves.
inline constexpr SpecialCharacter kSpecialCharacters[] = {
    {0x00A0, "spazio unificatore", true, ""},
    {0x00AD, "trattino morbido", true, ""},
    {0x2007, "spazio per cifre", true, ""},
    {0x200B, "spazio di larghezza zero", true, ""},
    {0x200C, "separatore invisibile", true, ""},
    {0x200D, "unione invisibile", true, ""},
    {0x202F, "spazio unificatore stretto", true, ""},
    {0x2060, "unione di parole invisibile", true, ""},
    {0xFEFF, "segno di ordine dei byte", true, ""},
    {0x2018, "apice tipografico aperto", false, "'"},
    {0x2019, "apostrofo tipografico", false, "'"},
    {0x201C, "virgolette tipografiche aperte", false, "\""},
    {0x201D, "virgolette tipografiche chiuse", false, "\""},
    {0x2013, "trattino medio", false, "-"},
    {0x2014, "trattino lungo", false, "-"},
};

inline constexpr std::string_view kKeywords[] = {"rotate", "if",      "for",  "next",   "endif",  "else",
                                                 "asm",    "rem",     "sub",  "endsub", "ramtop", "rambottom",
                                                 "static", "declare", "let",  "start",  "input",  "output",
                                                 "goto",   "gosub",   "wait", "end",    "endasm"};

// Records a warning that explains the line's mistake: the operand warnings that would
// follow from it are left out.
void explain(Compilation& c, Kind kind, const std::string& message, Fix fix = {});

bool is_digit(char ch);

bool is_letter(char ch);

std::string quoted(std::string_view text);

bool is_register(std::string_view name);

bool is_mnemonic(std::string_view name);

std::string upper(std::string_view text);

// What the assembler makes of a name that is not a variable, when it is a register or
// an instruction; empty otherwise.
std::string assembler_reading(std::string_view name);

// The same after "il nome": "del registro R", "dell'istruzione Z80 OUT".
std::string named_like(std::string_view name);

// The byte a value becomes when the assembler keeps its low eight bits.
int low_byte(std::int64_t value);

// The value of a number or of a constant defined by a number, if `text` is one.
std::optional<std::int64_t> value_of(const Compilation& c, std::string_view text, bool& is_constant_name);

// True when `text` holds a byte below 0x20 (a tab, a control byte) or from 0x80 (a
// character that is not ASCII); most lines hold none. Eight bytes at a time.
bool has_control_or_high_byte(std::string_view text);

// The start of a comment written at the end of a statement: ";", or "'" or "rem"
// after a blank ("'a'" is a character, not a comment). npos when there is none.
std::size_t trailing_comment(std::string_view text);

CodePoint code_point_at(std::string_view text, std::size_t at);

std::string code_point_name(std::uint32_t code);

// Warns once per character of `text` the assembler does not take: non-ASCII letters,
// invisible and typographic characters, control bytes other than the tab.
void check_characters(Compilation& c, std::string_view text);

// Warns when a comment is glued to `text`, an operand or a name: true when there is
// one, so that the other checks of `text` leave it alone.
bool check_glued_comment(Compilation& c, std::string_view text, Semicolon semicolon);

bool is_keyword(std::string_view word);

// The integer a single-precision value holds, when it holds one within reach.
std::optional<std::int64_t> whole_number(float value);

// The digits of a hexadecimal number without its prefix or suffix: "0x10", "$10" and
// "10h" give "10".
std::string hex_digits(std::string_view text);

}  // namespace basz80::checks
