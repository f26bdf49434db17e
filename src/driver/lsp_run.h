// basz80 --lsp: the language server on standard input and output, checking each
// document with the compiler and, when it is opened or saved, its memory layout.
#pragma once

#include "driver/command_line.h"
#include "lsp/server.h"

namespace basz80 {

/// The compiler as the language server checks a document with `options`, and the memory
/// layout of the way to `board` (null: the default one). The page's quick fixes use it too.
lsp::Checker language_checker(const Options& options, const profiles::BoardProfile* board);

/// Serves until the editor ends the session; returns the exit status.
int run_language_server(const CommandLine& command_line);

}  // namespace basz80
