// What the checks of statements/mistake_checks.cc keep between lines: little, and
// nothing at all for a program that gives them no reason to.
#pragma once

#include <cstdint>

#include "text/name_table.h"

namespace basz80 {

struct MistakeNotes {
  /// The open for loops from the kShallowLoops-th on, by the name of their variable:
  /// how many. The shallower ones are compared one by one.
  NameTable<std::uint32_t> deep_loops;
};

}  // namespace basz80
