// What the checks of statements/mistake_checks.cc keep between lines: little, and
// nothing at all for a program that gives them no reason to.
#pragma once

#include <cstdint>
#include <vector>

#include "text/name_table.h"

namespace basz80 {

struct MistakeNotes {
  /// A name used as a variable before anything declared or defined it: the first line
  /// that does so, and how that line uses it.
  struct Operand {
    std::uint32_t line = 0;
    bool written = false;        ///< the line writes to it (input, rotate)
    bool whole_address = false;  ///< the line loads it into a register pair (*, /)
  };
  NameTable<Operand> undeclared_operands;
  /// The open for loops from the kShallowLoops-th on, by the name of their variable:
  /// how many. The shallower ones are compared one by one.
  NameTable<std::uint32_t> deep_loops;
  std::vector<std::uint32_t> sub_lines;  ///< the line of each sub, in line order
};

}  // namespace basz80
