// The fixed Z80 routines that wait, multiplication and division call.
#pragma once

namespace basz80 {

struct Compilation;

/// Appends the delay, multiplication and division routines the program used, in that
/// order, each once and after an empty line.
void write_support_routines(Compilation& c);

}  // namespace basz80
