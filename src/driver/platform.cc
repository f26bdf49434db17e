#include "driver/platform.h"

#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace basz80 {

namespace {

// ANSI colour numbers for the palette entries; bright ones are 8 to 15.
int ansi_colour(int palette, bool background) {
  static constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // palette blue-green-red to ANSI
  const int base = kOrder[palette & 7];
  const bool bright = palette >= 8;
  return (background ? (bright ? 100 : 40) : (bright ? 90 : 30)) + base;
}

}  // namespace

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

bool console_effects_enabled(std::FILE* out) {
  if (std::getenv("NO_COLOR") != nullptr || !is_terminal(out)) return false;
#ifdef _WIN32
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return false;
  SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#endif
  return true;
}

void clear_screen(std::FILE* out) { std::fputs("\x1b[2J\x1b[H", out); }

void set_colours(std::FILE* out, int foreground, int background) {
  std::fprintf(out, "\x1b[%d;%dm", ansi_colour(foreground, false), ansi_colour(background, true));
}

void reset_colours(std::FILE* out) { std::fputs("\x1b[0m", out); }

}  // namespace basz80
