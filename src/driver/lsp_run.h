// basz80 --lsp: the language server on standard input and output, checking each
// document with the compiler and, when it is opened or saved, its memory layout.
#pragma once

#include "driver/command_line.h"

namespace basz80 {

/// Serves until the editor ends the session; returns the exit status.
int run_language_server(const CommandLine& command_line);

}  // namespace basz80
