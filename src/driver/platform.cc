#include "driver/platform.h"

#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "text/console_write.h"
#include "text/native_file.h"

// The C runtime's own splitting of the UTF-16 command line (msvcrt.dll exports it).
extern "C" {
struct basz80_startup_info {
  int new_mode;
};
int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                   basz80_startup_info* startup);
}
// After windows.h.
#include <conio.h>
#else
#include <poll.h>
#include <termios.h>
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

#ifdef _WIN32

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

// The console behind a stream, or nullptr when the stream is a file, a pipe or NUL.
HANDLE console_handle(std::FILE* stream) { return static_cast<HANDLE>(console_of(stream)); }

// The console settings the run changed, put back when it ends: the console outlives
// the program and is shared with the shell that started it.
struct SavedConsole {
  UINT output_code_page = 0;
  HANDLE mode_handle = nullptr;
  DWORD mode = 0;
  bool restore_registered = false;
};

SavedConsole& saved_console() {
  static SavedConsole saved;
  return saved;
}

void restore_console() {
  std::fflush(nullptr);  // what is still buffered is shown with the run's settings
  const SavedConsole& saved = saved_console();
  if (saved.mode_handle != nullptr) SetConsoleMode(saved.mode_handle, saved.mode);
  if (saved.output_code_page != 0) SetConsoleOutputCP(saved.output_code_page);
}

void restore_at_exit() {
  SavedConsole& saved = saved_console();
  if (!saved.restore_registered) std::atexit(restore_console);
  saved.restore_registered = true;
}

#endif

}  // namespace

std::vector<std::string> command_line_arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  basz80_startup_info startup{0};
  if (__wgetmainargs(&count, &wide, &environment, 0, &startup) == 0 && wide != nullptr) {
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(narrow(wide[i]));
    return arguments;
  }
#endif
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void prepare_console() {
#ifdef _WIN32
  if (console_handle(stdout) != nullptr || console_handle(stderr) != nullptr) {
    const UINT code_page = GetConsoleOutputCP();
    if (code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      saved_console().output_code_page = code_page;
      restore_at_exit();
    }
  }
#endif
}

void use_binary_streams() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
  return console_handle(stream) != nullptr;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

bool console_effects_enabled(std::FILE* out) {
  if (std::getenv("NO_COLOR") != nullptr || !is_terminal(out)) return false;
#ifdef _WIN32
  // Older consoles show ANSI sequences as text: no effects where the mode is refused.
  const HANDLE handle = console_handle(out);
  DWORD mode = 0;
  if (handle == nullptr || !GetConsoleMode(handle, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  if (!SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  SavedConsole& saved = saved_console();
  if (saved.mode_handle == nullptr) {
    saved.mode_handle = handle;
    saved.mode = mode;
    restore_at_exit();
  }
#endif
  return true;
}

void clear_screen(std::FILE* out) { std::fputs("\x1b[2J\x1b[H", out); }

void set_colours(std::FILE* out, int foreground, int background) {
  std::fprintf(out, "\x1b[%d;%dm", ansi_colour(foreground, false), ansi_colour(background, true));
}

void reset_colours(std::FILE* out) { std::fputs("\x1b[0m", out); }

#ifdef _WIN32

struct KeyboardKeys::Saved {};

KeyboardKeys::KeyboardKeys() = default;
KeyboardKeys::~KeyboardKeys() = default;

std::string KeyboardKeys::typed() {
  std::string keys;
  if (!is_terminal(stdin)) return keys;
  while (_kbhit() != 0) keys.push_back(static_cast<char>(_getch()));
  return keys;
}

#else

struct KeyboardKeys::Saved {
  termios settings{};
};

KeyboardKeys::KeyboardKeys() {
  termios settings{};
  if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &settings) != 0) return;
  saved_ = std::make_unique<Saved>(Saved{settings});
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0) saved_.reset();
}

KeyboardKeys::~KeyboardKeys() {
  if (saved_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
}

std::string KeyboardKeys::typed() {
  std::string keys;
  if (!saved_) return keys;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0) {
    char buffer[64];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) break;
    keys.append(buffer, static_cast<std::size_t>(got));
  }
  return keys;
}

#endif

}  // namespace basz80
