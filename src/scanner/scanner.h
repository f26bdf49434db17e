// The single pass: read each source line, fold it, split it into keyword and
// argument, and hand it to its statement compiler.
#pragma once

#include <string_view>

namespace basz80 {

struct Compilation;

/// Compiles every line of the source to its end.
void scan_source(Compilation& c);
/// Compiles one folded line whose leading blanks are gone.
void compile_line(Compilation& c, std::string_view line);

}  // namespace basz80
