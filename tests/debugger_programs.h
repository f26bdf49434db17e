// Small programs that the debugger's tests run: each shows one thing a session stops on.
#pragma once

#include "executable_run.h"

namespace basz80::test {

// A wait of 3 units (2 after the decrement), a gosub and an input.
inline const char* const kWaitAndSub =
    "rambottom 32768\nramtop 65535\ndeclare x\ndeclare k\nstart\nx = 1\nwait 3\ngosub accendi\n"
    "x = x + 1\ninput #2, k\nend\nsub accendi\noutput #1, x\nendsub\n";
// Three outputs to port 1: 1, 3, 2; bit 1 changes at the second only.
inline const char* const kThreeOutputs =
    "rambottom 32768\ndeclare x\nstart\nx = 1\noutput #1, x\nx = 3\noutput #1, x\nx = 2\noutput #1, x\nend\n";
// A sub that calls itself until the stack reaches the variable x.
inline const char* const kDeepStack =
    "rambottom 32768\nramtop 32800\ndeclare x\nstart\ngosub giu\nend\nsub giu\nx = x + 1\ngosub "
    "giu\nendsub\n";
// Reads port 2 before and after a wait; the scenario sets it to 5 at 1 ms.
inline const char* const kButton =
    "rambottom 32768\ndeclare k\nstart\ninput #2, k\nwait 2\ninput #2, k\nend\n";

// An asm line that writes into the code, and one that jumps out of it.
inline const char* const kWriteIntoCode =
    "rambottom 32768\ndeclare x\nstart\nx = 1\nasm\nld (0),a\nendasm\nend\n";
inline const char* const kLeaveCode =
    "rambottom 32768\ndeclare x\nstart\nx = 1\nasm\njp 4000h\nendasm\nend\n";

/// Writes the programs into `dir` as w.bas, porta.bas, giu.bas, tasto.bas, scrive.bas and
/// esce.bas, and the scenario tasto.txt.
inline void write_debugger_programs(const fs::path& dir) {
  write_file(dir / "w.bas", kWaitAndSub);
  write_file(dir / "porta.bas", kThreeOutputs);
  write_file(dir / "giu.bas", kDeepStack);
  write_file(dir / "tasto.bas", kButton);
  write_file(dir / "tasto.txt", "1ms 2 5\n");
  write_file(dir / "scrive.bas", kWriteIntoCode);
  write_file(dir / "esce.bas", kLeaveCode);
}

}  // namespace basz80::test
