// Texts from files or the command line as messages quote them.
#pragma once

#include <string>
#include <string_view>

namespace basz80::board {

/// `text` in double quotes; the one formatter of messages shows its control bytes escaped.
inline std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace basz80::board
