// A serial scenario (--serial FILE): what the board's serial line receives, and when.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace basz80::board {

/// Text that starts to arrive at `nanoseconds`.
struct SerialText {
  std::uint64_t nanoseconds = 0;
  std::vector<std::uint8_t> bytes;
};

/// One "TIME TEXT" per line: the time as a port scenario writes it (0, 250ms, 1.5s), then
/// after blanks either the rest of the line as it stands (trailing blanks dropped, no line
/// end sent) or a text in double quotes with \r, \n, \t, \\, \" and \xHH. Blank lines and
/// lines starting with '#' are skipped; a byte-order mark at the start is skipped. Times
/// must not decrease. Throws FileError naming `file_name` and the line.
std::vector<SerialText> parse_serial_scenario(std::string_view text, const std::string& file_name);
/// Reads and parses a serial scenario file (at most 16 MiB).
std::vector<SerialText> read_serial_scenario(const std::string& path);

}  // namespace basz80::board
