// Text for the console: on Windows a console takes UTF-16 (WriteConsoleW), whatever its
// code page; files and pipes take the bytes unchanged, as on POSIX.
#pragma once

#include <cstdio>
#include <string_view>

namespace basz80 {

/// Writes UTF-8 `text` to `stream`. When `stream` is a Windows console, what the stream
/// holds is flushed first and `text` goes out as UTF-16, each "\n" as CR LF; otherwise
/// the bytes go through the stream. False when the write failed.
bool write_text(std::FILE* stream, std::string_view text);

}  // namespace basz80
