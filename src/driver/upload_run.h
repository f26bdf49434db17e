// --upload PORT: the HEX to the board's monitor over the serial line, then the serial console.
#pragma once

#include <cstdint>
#include <string>

#include "driver/toolchain.h"

namespace basz80 {

/// Sends `hex` to the monitor of the board `options` names on options.upload_port, starts
/// the program at `start`, then stays as a serial console until Ctrl-], --time or a signal.
/// Throws CompileError (no line) when the port cannot be opened or the monitor does not
/// take the program; returns the exit status (128 + N after signal N).
int run_upload(const ToolchainOptions& options, const std::string& hex, std::uint32_t start);

}  // namespace basz80
