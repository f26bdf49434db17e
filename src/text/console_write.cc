#include "text/console_write.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <string>

#include "text/native_file.h"
#endif

namespace basz80 {

#ifdef _WIN32

void* console_of(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

bool write_text(std::FILE* stream, std::string_view text) {
  const HANDLE console = console_of(stream);
  if (console == nullptr) return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  if (std::fflush(stream) != 0) return false;
  std::wstring wide;
  for (wchar_t ch : widen(text)) {
    if (ch == L'\n') wide += L'\r';
    wide += ch;
  }
  const wchar_t* next = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    const DWORD piece = left < 8192 ? static_cast<DWORD>(left) : 8192;
    DWORD written = 0;
    if (!WriteConsoleW(console, next, piece, &written, nullptr) || written == 0) return false;
    next += written;
    left -= written;
  }
  return true;
}

ConsoleLine read_console_line(std::FILE* stream) {
  ConsoleLine line;
  const HANDLE console = console_of(stream);
  if (console == nullptr) return line;
  line.is_console = true;
  std::wstring typed;
  wchar_t buffer[512];
  while (typed.empty() || typed.back() != L'\n') {
    DWORD read = 0;
    if (!ReadConsoleW(console, buffer, 512, &read, nullptr) || read == 0) break;
    typed.append(buffer, read);
  }
  // Ctrl-Z at the start of a line ends the input, as the C runtime reads it.
  if (typed.empty() || typed.front() == L'\x1a') return line;
  line.text = narrow(typed);
  return line;
}

#else

bool write_text(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

ConsoleLine read_console_line(std::FILE*) { return {}; }

void* console_of(std::FILE*) { return nullptr; }

#endif

}  // namespace basz80
