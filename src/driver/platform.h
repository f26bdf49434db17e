// The operating-system specifics of the console, kept here alone.
#pragma once

#include <cstdio>

namespace basz80 {

/// True when `stream` is an interactive terminal.
bool is_terminal(std::FILE* stream);
/// True when the console may be cleared and coloured: `out` is a terminal and the
/// NO_COLOR environment variable is not set.
bool console_effects_enabled(std::FILE* out);
/// Clears the screen and homes the cursor.
void clear_screen(std::FILE* out);
/// Sets the colours of the 16-colour text palette (0 black, 10 bright green, 15 bright white).
void set_colours(std::FILE* out, int foreground, int background);
/// Gives the console back its own colours.
void reset_colours(std::FILE* out);

}  // namespace basz80
