// A --run on the simulated board: the listeners the command line asks for, Ctrl-C, the
// waveforms and the summary line. Only in a build with the board.
#pragma once

#include <string>

#include "assembler/assembler.h"
#include "board/board.h"
#include "driver/messages.h"
#include "driver/toolchain.h"

namespace basz80 {

/// Runs `program` (assembled as a binary) on the board as `options` say, printing its
/// outputs, faults and summary as they come, and writes the waveforms asked for.
/// Returns the exit status; throws CompileError (no line) for a bad setting, or for
/// standard output or a file that cannot be written: a run whose lines are lost stops at
/// the end of the slice and writes no waveforms. Faults go to `printer` as they happen.
/// A run stopped by Ctrl-C, SIGTERM or SIGHUP prints its summary and returns 128 + the
/// signal's number (130 for Ctrl-C).
int run_board(const ToolchainOptions& options, const AssembledProgram& program, MessagePrinter& printer);

/// The board's settings from the command line: clock, time limit, the monitor's entry.
board::BoardConfig board_config(const ToolchainOptions& options);
/// Sets the constant input ports (--in) and adds the scenario (--input) to `board`.
void feed_inputs(board::Board& board, const ToolchainOptions& options);

}  // namespace basz80
