// The fixed Z80 routines that wait, multiplication and division call.
#pragma once

#include <cstdint>
#include <string_view>

namespace basz80 {

struct Compilation;

/// Appends the delay, multiplication and division routines the program used, in that
/// order, each once and after an empty line.
void write_support_routines(Compilation& c);
/// The label of the support routine that a listing line's origin names ("_wait"), or
/// empty when the origin is not a routine's.
std::string_view routine_name(std::int64_t origin);

}  // namespace basz80
