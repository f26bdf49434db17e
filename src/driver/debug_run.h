// --debug, --trace and --dap: the program on the simulated board, line by line. Only in
// a build with the board.
#pragma once

#include "assembler/assembler.h"
#include "driver/command_line.h"
#include "driver/messages.h"
#include "driver/toolchain.h"

namespace basz80 {

/// Runs `program` under the debugger front end that `options` ask for; returns the exit
/// status. Faults and warnings of the board go to `printer`; throws CompileError (no
/// line) for a bad setting or an output that cannot be written.
int run_debugger(const ToolchainOptions& options, const AssembledProgram& program, MessagePrinter& printer);

/// basz80 --dap: serves the Debug Adapter Protocol on standard input and output; each
/// launch compiles and assembles its program as --run would. NAME, when given, is the
/// program of a launch that names none. Returns the exit status.
int run_dap(const CommandLine& command_line);

/// Writes the --sld file of `program`.
void write_sld(const ToolchainOptions& options, const AssembledProgram& program,
               const MessagePrinter& printer);

}  // namespace basz80
