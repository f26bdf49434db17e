// The BASIC source as the debugger shows it: its name and its lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace basz80::debugger {

struct SourceText {
  std::string name;                ///< the file as the messages name it
  std::vector<std::string> lines;  ///< lines[0] is line 1, without its line end
  /// The text of `line`, blanks trimmed at both ends; empty past the end.
  std::string_view text(std::int64_t line) const;
};

/// Splits `bytes` into lines as the compiler reads them (CR LF, CR or LF; a byte-order
/// mark at the start skipped).
SourceText source_of(std::string name, std::string_view bytes);

/// "0.008429 s": a time in seconds to the microsecond, rounded down.
std::string seconds_text(std::uint64_t tstates, std::uint64_t clock_hz);

}  // namespace basz80::debugger
