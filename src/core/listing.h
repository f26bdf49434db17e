// Assembling the listing from its parts once the pass is over.
#pragma once

namespace basz80 {

struct Compilation;

/// Copies the subroutine section under its heading, read back line by line as the
/// lines of a file would be; a sub still open at the end of the source ends the run.
void append_subroutine_section(Compilation& c);

}  // namespace basz80
