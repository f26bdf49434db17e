// Text for and from the console: on Windows a console takes and gives UTF-16
// (WriteConsoleW, ReadConsoleW), whatever its code pages; files and pipes take and give
// the bytes unchanged, as on POSIX.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace basz80 {

/// Writes UTF-8 `text` to `stream`. When `stream` is a Windows console, what the stream
/// holds is flushed first and `text` goes out as UTF-16, each "\n" as CR LF; otherwise
/// the bytes go through the stream. False when the write failed.
bool write_text(std::FILE* stream, std::string_view text);

/// What reading a line from a console gave.
struct ConsoleLine {
  bool is_console = false;  ///< false: `stream` is no Windows console; read it as bytes
  std::optional<std::string>
      text;  ///< the typed line in UTF-8 with its line end; nullopt at the end (Ctrl-Z)
};

/// Reads one typed line when `stream` is a Windows console (ReadConsoleW); elsewhere
/// returns at once with is_console false.
ConsoleLine read_console_line(std::FILE* stream);

/// The Windows console handle behind `stream` (a HANDLE), or nullptr when the stream is a
/// file, a pipe or NUL, and always on POSIX.
void* console_of(std::FILE* stream);

}  // namespace basz80
