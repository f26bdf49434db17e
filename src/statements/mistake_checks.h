// Warnings about lines that compile without a murmur and do something else than their
// writer meant. The calls are inline where a statement that is fine must cost nothing.
#pragma once

#include <string_view>

#include "core/compilation.h"
#include "statements/checks.h"

namespace basz80 {

/// Open loops compared one by one with a new for; the deeper ones are counted by name.
inline constexpr std::size_t kShallowLoops = 8;

/// Warns about a for whose start lies above its limit, and about a for on the variable
/// of a loop still open: `entry` is the loop about to open, `start` and `limit` the
/// texts after "=" and after "to" as written, blanks included, `limit_value` the limit
/// as basz80 reads it.
void check_for_text(Compilation& c, const LoopEntry& entry, std::string_view start, std::string_view limit,
                    float limit_value);
inline void check_for(Compilation& c, const LoopEntry& entry, std::string_view start, std::string_view limit,
                      float limit_value) {
  if (c.options.warnings) check_for_text(c, entry, start, limit, limit_value);
}
/// Forgets the innermost loop, which next closes.
void note_deep_loop_closed(Compilation& c, const LoopEntry& entry);
inline void note_loop_closed(Compilation& c, const LoopEntry& entry) {
  if (c.options.warnings && c.loops.entries.size() > kShallowLoops) note_deep_loop_closed(c, entry);
}

/// Warns about a count that is 0 and so waits longest; `count` is not a variable.
void check_wait_count_text(Compilation& c, std::string_view count);
inline void check_wait_count(Compilation& c, std::string_view count) {
  // A count that starts with 1 to 9 is not 0.
  if (c.options.warnings && !(count.size() > 0 && count.front() >= '1' && count.front() <= '9'))
    check_wait_count_text(c, count);
}

/// Warns about an operand that names a label or a sub defined before this line.
void check_label_as_variable(Compilation& c, std::string_view name, OperandUse use);
/// Remembers an operand that names nothing defined so far, for a label or sub that
/// takes the name later.
void note_undeclared_operand(Compilation& c, std::string_view name, OperandUse use);
/// Warns at a label's or a sub's definition when an earlier line used its name as a
/// variable.
void check_label_after_use_text(Compilation& c, std::string_view label);
inline void check_label_after_use(Compilation& c, std::string_view label) {
  if (c.names.mistakes.undeclared_operands.size() != 0) check_label_after_use_text(c, label);
}
/// Remembers a sub by its line, and warns about its name as check_label_name does.
void check_sub_definition_text(Compilation& c, std::string_view name);
inline void check_sub_definition(Compilation& c, std::string_view name) {
  if (c.options.warnings) check_sub_definition_text(c, name);
}

/// True for a name that the assembler cannot take as it is written: it begins with a
/// digit or ends with a parenthesis, as "lampo()" and "lampo(x)" do.
inline bool odd_name(std::string_view name) {
  return !name.empty() && ((name.front() >= '0' && name.front() <= '9') || name.back() == ')');
}
/// Warns about the name of a label line ("NAME:") that the assembler does not take.
void check_label_name_text(Compilation& c, std::string_view label);
inline void check_label_name(Compilation& c, std::string_view label) {
  if (c.options.warnings && odd_name(label)) check_label_name_text(c, label);
}
/// The same for the target of a goto or gosub.
void check_jump_name_text(Compilation& c, std::string_view keyword, std::string_view target);
inline void check_jump_name(Compilation& c, std::string_view keyword, std::string_view target) {
  if (c.options.warnings && odd_name(target)) check_jump_name_text(c, keyword, target);
}
/// The same for the name of a constant.
void check_constant_name_text(Compilation& c, std::string_view name);
inline void check_constant_name(Compilation& c, std::string_view name) {
  if (c.options.warnings && odd_name(name)) check_constant_name_text(c, name);
}

}  // namespace basz80
