#include "debugger/describe.h"

#include <algorithm>
#include <cstdio>

#include "text/diagnostic.h"

namespace basz80::debugger {

namespace {

std::string byte_text(std::uint8_t value, board::LedStyle style) {
  char text[32];
  std::snprintf(text, sizeof text, "%u  %02Xh  ", static_cast<unsigned>(value), static_cast<unsigned>(value));
  std::string out = text + board::format_leds(value, board::LedStyle::digits);
  if (style == board::LedStyle::lights) out += "  " + board::format_leds(value, style);
  return out;
}

std::string where(const SourceText& source, std::int64_t line, std::uint16_t pc) {
  if (line <= 0) {
    char text[64];
    std::snprintf(text, sizeof text, ": fuori dalle righe del programma, all'indirizzo %04Xh",
                  static_cast<unsigned>(pc));
    return source.name + text;
  }
  return source.name + ":" + std::to_string(line) + "  " + escape_control_bytes(source.text(line));
}

std::string port_bit_text(const Breakpoint& b) {
  if (b.bit < 0) return "la porta " + std::to_string(b.port);
  return "il bit " + std::to_string(b.bit) + " della porta " + std::to_string(b.port);
}

// " alla riga 50": where the output or the write was, when the stop is at another line.
std::string at_line(const Stop& stop) {
  if (stop.cause_line <= 0 || stop.cause_line == stop.line) return "";
  return " alla riga " + std::to_string(stop.cause_line);
}

std::string reason_text(const Stop& stop, const Engine& engine) {
  const Breakpoint* b = nullptr;
  for (const Breakpoint& candidate : engine.breakpoints())
    if (candidate.id == stop.breakpoint) b = &candidate;
  const std::string id = "punto di arresto " + std::to_string(stop.breakpoint);
  switch (stop.reason) {
    case Reason::entry: return "inizio del programma";
    case Reason::step: return "";
    case Reason::breakpoint: return id;
    case Reason::port:
      if (b == nullptr) return id;
      return id + ": " + port_bit_text(*b) + (b->bit < 0 ? " è cambiata" : " è cambiato") + at_line(stop);
    case Reason::watch:
      return b == nullptr ? id : id + ": la variabile " + b->name + " è cambiata" + at_line(stop);
    case Reason::fault:
      return "fermato per un errore: " + (stop.fault ? escape_control_bytes(stop.fault->text) : "");
    case Reason::halted: return "programma terminato (HALT)";
    case Reason::monitor: return "programma tornato al monitor";
    case Reason::time_limit: return "tempo limite raggiunto (--time)";
    case Reason::pause: return "fermato a richiesta";
  }
  return "";
}

}  // namespace

std::string time_text(std::uint64_t tstates, std::uint64_t clock_hz) {
  return seconds_text(tstates, clock_hz) + ", " + std::to_string(tstates) + " cicli";
}

std::string change_text(const VariableChange& change) {
  return change.name + " " + std::to_string(change.after) + " (era " + std::to_string(change.before) + ")";
}

std::string port_change_text(const PortChange& change, board::LedStyle style) {
  std::string text = "porta " + std::to_string(change.port) + ": " + byte_text(change.after, style);
  if (change.before >= 0) text += "  (era " + std::to_string(change.before) + ")";
  return text;
}

std::string summary_text(const Stop& stop, std::uint64_t clock_hz) {
  board::RunResult summary;
  summary.tstates = stop.tstates;
  summary.clock_hz = clock_hz;
  switch (stop.reason) {
    case Reason::halted: summary.reason = board::StopReason::halted; break;
    case Reason::monitor: summary.reason = board::StopReason::monitor; break;
    case Reason::time_limit: summary.reason = board::StopReason::time_limit; break;
    default: summary.reason = board::StopReason::fault; break;
  }
  return board::format_summary(summary);
}

std::string describe_stop(const Stop& stop, const Engine& engine, const SourceText& source,
                          board::LedStyle style) {
  std::string out = where(source, stop.line, engine.board().pc()) + "\n";
  if (const std::string reason = reason_text(stop, engine); !reason.empty()) out += "  " + reason + "\n";
  out += "  tempo " + time_text(stop.tstates, engine.clock_hz()) + "\n";
  if (!stop.variables.empty()) {
    out += "  cambiate:";
    for (std::size_t i = 0; i < stop.variables.size(); ++i)
      out += (i == 0 ? " " : ", ") + change_text(stop.variables[i]);
    out += "\n";
  }
  for (const PortChange& change : stop.ports) out += "  " + port_change_text(change, style) + "\n";
  return out;
}

std::string describe_variables(const Engine& engine) {
  if (engine.map().variables.empty()) return "il programma non ha variabili\n";
  std::size_t width = 0;
  for (const NamedAddress& v : engine.map().variables) width = std::max(width, v.name.size());
  std::string out;
  for (const NamedAddress& v : engine.map().variables) {
    std::string name = v.name;
    name.resize(width, ' ');
    out += "  " + name + " = " + byte_text(engine.value_of(v), board::LedStyle::digits) + "\n";
  }
  return out;
}

std::string describe_ports(Engine& engine, board::LedStyle style) {
  std::string out;
  for (int port = 0; port < 256; ++port)
    if (engine.port_value(static_cast<std::uint8_t>(port)) >= 0)
      out += "  porta " + std::to_string(port) + ": " +
             byte_text(static_cast<std::uint8_t>(engine.port_value(static_cast<std::uint8_t>(port))), style) +
             "\n";
  const board::InputPorts& inputs = engine.board().inputs();
  for (int p = 0; p < 256; ++p) {
    const auto port = static_cast<std::uint8_t>(p);
    if (!inputs.is_set(port)) continue;
    std::uint8_t value = inputs.initial(port);
    for (const board::InputPorts::Step& step : inputs.steps(port))
      if (step.tstate <= engine.tstates()) value = step.value;
    out +=
        "  porta " + std::to_string(p) + " (ingresso): " + byte_text(value, board::LedStyle::digits) + "\n";
  }
  if (out.empty()) return "nessuna porta scritta finora, nessuna porta d'ingresso impostata\n";
  return out;
}

std::string describe_frames(const Engine& engine, const SourceText& source) {
  std::string out;
  const std::vector<Frame> frames = engine.frames();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    out += "  #" + std::to_string(i) + "  riga " + std::to_string(frames[i].line) +
           (frames[i].sub.empty() ? " nel programma principale" : " nella sub " + frames[i].sub) + ": " +
           escape_control_bytes(source.text(frames[i].line)) + "\n";
  }
  return out;
}

std::string describe_registers(const board::Board::Registers& r) {
  char text[256];
  std::snprintf(text, sizeof text,
                "  AF %04X  BC %04X  DE %04X  HL %04X  IX %04X  IY %04X  SP %04X  PC %04X\n"
                "  AF' %04X  BC' %04X  DE' %04X  HL' %04X\n",
                r.af, r.bc, r.de, r.hl, r.ix, r.iy, r.sp, r.pc, r.af2, r.bc2, r.de2, r.hl2);
  return text;
}

std::string describe_breakpoint(const Breakpoint& b) {
  const std::string id = "punto di arresto " + std::to_string(b.id);
  switch (b.kind) {
    case Breakpoint::Kind::line:
      if (b.asked_line != b.line)
        return id + " alla riga " + std::to_string(b.line) + " (la riga " + std::to_string(b.asked_line) +
               " non ha codice)";
      return id + " alla riga " + std::to_string(b.line);
    case Breakpoint::Kind::sub: return id + " su " + b.name + ", riga " + std::to_string(b.line);
    case Breakpoint::Kind::port:
      if (b.bit < 0) return id + " sulla porta " + std::to_string(b.port);
      return id + " sul bit " + std::to_string(b.bit) + " della porta " + std::to_string(b.port);
    case Breakpoint::Kind::variable: return id + " sulla variabile " + b.name;
  }
  return id;
}

std::string describe_breakpoints(const Engine& engine) {
  if (engine.breakpoints().empty()) return "nessun punto di arresto\n";
  std::string out;
  for (const Breakpoint& b : engine.breakpoints()) out += "  " + describe_breakpoint(b) + "\n";
  return out;
}

std::string describe_listing(const SourceText& source, std::int64_t around, std::int64_t current) {
  const std::int64_t last = static_cast<std::int64_t>(source.lines.size());
  if (around < 1 || around > last) return "la riga " + std::to_string(around) + " non è nel sorgente\n";
  std::string out;
  for (std::int64_t line = std::max<std::int64_t>(1, around - 4); line <= std::min(last, around + 4);
       ++line) {
    char number[32];
    std::snprintf(number, sizeof number, "%s%4lld  ", line == current ? "=>" : "  ",
                  static_cast<long long>(line));
    out += number + escape_control_bytes(source.text(line)) + "\n";
  }
  return out;
}

}  // namespace basz80::debugger
