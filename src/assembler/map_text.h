// The address map as the plain-text file a user reads beside the program (NAME.map).
#pragma once

#include <string>

#include "assembler/address_map.h"

namespace basz80 {

/// The map as text, lines ending as the platform's text files do (LF, on Windows CR LF)
/// and never in blanks: the code of each BASIC line and routine, the variables,
/// constants, labels and subs, the stack.
std::string map_text(const AddressMap& map);

}  // namespace basz80
