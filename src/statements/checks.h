// Opt-in diagnostics (-W): what compiles silently but is most likely not what the
// programmer meant. None of them changes the listing.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace basz80 {

struct Compilation;

/// True for a text the assembler reads as a number: 12, &h1f, 0ffh, $1f, %101, 'a'.
bool looks_numeric(std::string_view text);
/// Warns when a for limit is not a number the compiler reads (it then counts as 0).
void check_loop_limit(Compilation& c, std::string_view limit_text);

/// Warns of an empty operand, and of one that is neither a variable (`is_variable`),
/// nor a constant, nor a number.
void check_operand(Compilation& c, std::string_view name, bool is_variable);
/// True for a name that a static statement defined (known only under -W).
bool is_constant(const Compilation& c, std::string_view name);
/// Remembers a constant defined by static.
void note_constant(Compilation& c, std::string_view name);
/// Remembers a label defined by a label line or a sub.
void note_label_definition(Compilation& c, std::string_view label);
/// Remembers a goto or gosub target, to check once the pass is over.
void note_label_use(Compilation& c, std::string_view label);
/// Warnings that need the whole source: open blocks and undefined labels.
void finish_warnings(Compilation& c);

}  // namespace basz80
