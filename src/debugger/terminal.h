// basz80 --debug: the Italian prompt on the terminal, or commands read from a pipe.
#pragma once

#include <cstdio>
#include <string>

#include "board/report.h"
#include "debugger/engine.h"
#include "debugger/source.h"

namespace basz80::debugger {

struct TerminalSettings {
  /// Each command read is written after the prompt: the input is not a terminal, and
  /// the transcript reads as a session.
  bool echo = false;
  board::LedStyle style = board::LedStyle::digits;
};

/// The text of `aiuto`: every command with its short and long name, from their table.
std::string terminal_help();

/// Runs the dialogue on `engine` (not started) until `esci` or the end of `in`.
/// Writes to `out`; returns when the user leaves or `out` fails. Ctrl-C while the
/// program runs pauses it; at the prompt it does nothing (q or the end of `in` leaves).
void run_terminal(Engine& engine, const SourceText& source, std::FILE* in, board::CheckedStream& out,
                  const TerminalSettings& settings);

}  // namespace basz80::debugger
