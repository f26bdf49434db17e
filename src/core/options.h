// What the command line can change about a compilation.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace basz80 {

/// Assembler dialect of the listing.
enum class Syntax {
  classic,  ///< the listing as documented: bare generated labels, ".equ", ".end"
  pasmo,    ///< accepted by pasmo and z80asm: "__if1:", "K: EQU 5", "END"
};

struct Options {
  Syntax syntax = Syntax::classic;
  bool annotate = false;             ///< each source line as a comment before its code
  bool warnings = true;              ///< off with -w
  bool warnings_are_errors = false;  ///< -Werror
  std::uint32_t silenced = 0;        ///< bit k set: warnings of kind k are off (-Wno-NAME)
  std::uint32_t error_kinds = 0;     ///< bit k set: warnings of kind k are errors (-Werror=NAME)
  std::uint32_t board_warning_kinds =
      0;                                ///< bit k set: kind k stays a warning to the board (-Wno-error=NAME)
  bool to_board = false;                ///< the listing goes on to the assembler (--hex, --bin, --map, --run)
  std::optional<std::uint32_t> origin;  ///< --org: the first line of the listing sets it
  bool keep_program = false;            ///< keep each line's origin and the memory facts, for the assembler
  std::string_view end_instruction = "HALT";  ///< what `end` compiles to: the board's way back to its monitor
};

}  // namespace basz80
