#include "debugger/trace.h"

#include <cstdio>

#include "debugger/describe.h"
#include "text/diagnostic.h"

namespace basz80::debugger {

std::string trace_head(std::uint64_t tstates, std::uint64_t clock_hz, std::int64_t line,
                       const SourceText& source) {
  char head[96];
  std::snprintf(head, sizeof head, "%14s  %12llu  riga %4lld  ", seconds_text(tstates, clock_hz).c_str(),
                static_cast<unsigned long long>(tstates), static_cast<long long>(line));
  return head + escape_control_bytes(source.text(line));
}

namespace {

// What the line changed, after its text: "  -> x 2 (era 1), porta 1: 2 ...".
std::string changes_text(const Stop& stop, board::LedStyle style) {
  std::string text;
  for (const VariableChange& change : stop.variables) text.append(", ").append(change_text(change));
  for (const PortChange& change : stop.ports) text.append(", ").append(port_change_text(change, style));
  if (text.empty()) return text;
  return text.replace(0, 2, "  -> ");
}

}  // namespace

TraceResult run_trace(Engine& engine, const SourceText& source, board::CheckedStream& out, std::int64_t limit,
                      board::LedStyle style, const std::string& summary_note) {
  TraceResult result;
  Stop stop = engine.start();
  std::int64_t lines = 0;
  for (;;) {
    if (stop.ended()) break;
    if (lines == limit) {
      result.limit_reached = true;
      break;
    }
    // The line is written once it has run: then its changes are known.
    const std::string head = trace_head(stop.tstates, engine.clock_hz(), stop.line, source);
    engine.go(Goal::into);
    stop = *engine.run();
    out.line(head + changes_text(stop, style));
    ++lines;
    if (out.error() != 0) break;
  }
  result.last = stop;
  if (result.limit_reached) {
    out.line("traccia fermata al limite di " + std::to_string(limit) + " righe (--trace-limit) dopo " +
             time_text(stop.tstates, engine.clock_hz()));
  } else {
    out.line(summary_text(stop, engine.clock_hz()) + summary_note);
  }
  return result;
}

}  // namespace basz80::debugger
