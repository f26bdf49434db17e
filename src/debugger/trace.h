// basz80 --trace: each BASIC line as it runs, with its time and what it changed.
#pragma once

#include <cstdint>
#include <string>

#include "board/report.h"
#include "debugger/engine.h"
#include "debugger/source.h"

namespace basz80::debugger {

/// How a trace ended.
struct TraceResult {
  Stop last;                   ///< the stop that ended it
  bool limit_reached = false;  ///< the trace stopped at its limit of lines
};

/// Runs the program on `engine` (not started) to its end, writing one line to `out` for
/// each BASIC line run, at most `limit` lines; the run stops at the limit with a note.
/// Ends with the summary line. Stops early once `out` fails.
/// `summary_note` follows the summary line (the board's name and clock, or nothing).
TraceResult run_trace(Engine& engine, const SourceText& source, board::CheckedStream& out, std::int64_t limit,
                      board::LedStyle style, const std::string& summary_note = "");

/// "    0.008436 s       33744  riga   8  gosub accendi": the line's start, no line end.
std::string trace_head(std::uint64_t tstates, std::uint64_t clock_hz, std::int64_t line,
                       const SourceText& source);

}  // namespace basz80::debugger
