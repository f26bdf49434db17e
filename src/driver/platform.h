// The operating-system specifics of the console, kept here alone.
//
// Line ends: the program writes "\n". On Windows the standard streams stay in the C
// runtime's text mode, which writes each "\n" as CR LF, on the console and when
// redirected alike; the listing is opened in binary mode and is the same on every
// system.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace basz80 {

/// The program's arguments (argv[1..]) as UTF-8: on Windows read as UTF-16 from the
/// system and split by the C runtime's own rules, so that a name in any language
/// arrives whole; elsewhere `argv` as it is.
std::vector<std::string> command_line_arguments(int argc, char** argv);

/// Readies the console for the run. On Windows, where standard output or standard error
/// is a console, its output code page is UTF-8 (the messages' encoding) until the
/// program ends; elsewhere nothing is needed.
void prepare_console();
/// Standard input and output carry bytes as they are, for a protocol that counts them
/// (on Windows they leave text mode); elsewhere nothing is needed.
void use_binary_streams();
/// True when `stream` is an interactive terminal (on Windows a console, not NUL).
bool is_terminal(std::FILE* stream);
/// True when the console may be cleared and coloured: `out` is a terminal, the
/// NO_COLOR environment variable is not set and, on Windows, the console accepts ANSI
/// sequences (virtual terminal processing, Windows 10 and later).
bool console_effects_enabled(std::FILE* out);
/// Clears the screen and homes the cursor.
void clear_screen(std::FILE* out);
/// Sets the colours of the 16-colour text palette (0 black, 10 bright green, 15 bright white).
void set_colours(std::FILE* out, int foreground, int background);
/// Gives the console back its own colours.
void reset_colours(std::FILE* out);

/// The keyboard read key by key without waiting, while one lives: no echo, no line
/// editing, Enter as CR (as a terminal sends it down a serial line); Ctrl-C still stops the
/// run. Reads nothing when standard input is not a terminal.
class KeyboardKeys {
 public:
  KeyboardKeys();
  ~KeyboardKeys();
  KeyboardKeys(const KeyboardKeys&) = delete;
  KeyboardKeys& operator=(const KeyboardKeys&) = delete;
  /// The keys typed since the last call; empty when none.
  std::string typed();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace basz80
