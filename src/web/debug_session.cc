// The line debugger on the page: the engine of --debug and --dap, held for JavaScript
// between calls. A run towards a stop goes one slice a call: the call returns while the
// program runs, with how long to wait to keep to the clock, and the page calls again (or
// pauses it), so the browser draws and takes clicks in between without Asyncify.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/layout.h"
#include "board/board.h"
#include "board/inputs.h"
#include "board/report.h"
#include "core/diagnostics.h"
#include "debugger/describe.h"
#include "debugger/engine.h"
#include "debugger/source.h"
#include "driver/command_line.h"
#include "driver/compile.h"
#include "driver/file_names.h"
#include "driver/messages.h"
#include "text/failure.h"
#include "web/arguments.h"

// clang-format off
EM_JS(double, basz80_debug_now, (), { return performance.now(); });
// clang-format on

namespace basz80 {

namespace {

using nlohmann::json;

// How long one call runs the program at most before it lets the browser draw.
constexpr double kSliceMilliseconds = 12;

// The input ports the program has read, for the page's rows of buttons.
class InputsRead : public board::BoardListener {
 public:
  void output(const board::PortEvent&) override {}
  void input(const board::PortEvent& event) override { read[event.port] = true; }
  bool read[256] = {};
};

const char* reason_name(debugger::Reason reason) {
  switch (reason) {
    case debugger::Reason::entry: return "entry";
    case debugger::Reason::step: return "step";
    case debugger::Reason::breakpoint: return "breakpoint";
    case debugger::Reason::port: return "port";
    case debugger::Reason::watch: return "watch";
    case debugger::Reason::fault: return "fault";
    case debugger::Reason::halted: return "halted";
    case debugger::Reason::monitor: return "monitor";
    case debugger::Reason::time_limit: return "time_limit";
    case debugger::Reason::pause: return "pause";
  }
  return "";
}

struct Session {
  explicit Session(const Options& options) : printer(stderr, options) {}

  MessagePrinter printer;
  AssembledProgram program;
  debugger::SourceText source;
  std::unique_ptr<board::Board> board;
  std::unique_ptr<board::ReportFaults> faults;
  InputsRead inputs_read;
  std::unique_ptr<debugger::Engine> engine;
  json last_stop;
  bool running = false;  // a goal is set and not reached yet
  double speed = 1;      // the clock's speed times this; 0: as fast as it goes
  double wall_start = 0;
  std::uint64_t tstates_start = 0;
};

json stop_json(const debugger::Stop& stop, const Session& session) {
  json changed = json::array();
  for (const debugger::VariableChange& c : stop.variables)
    changed.push_back({{"name", c.name}, {"before", c.before}, {"after", c.after}});
  json item = {
      {"reason", reason_name(stop.reason)},
      {"line", stop.line},
      {"tstates", stop.tstates},
      {"ended", stop.ended()},
      {"changed", changed},
      {"text", debugger::describe_stop(stop, *session.engine, session.source, board::LedStyle::digits)}};
  if (stop.ended()) item["summary"] = debugger::summary_text(stop, session.engine->clock_hz());
  return item;
}

json state_json(const Session& session, double wait) {
  const debugger::Engine& engine = *session.engine;
  json variables = json::array();
  for (const NamedAddress& v : engine.map().variables)
    variables.push_back({{"name", v.name}, {"value", engine.value_of(v)}});
  json ports = json::array();
  json read = json::array();
  for (int p = 0; p < 256; ++p) {
    const auto port = static_cast<std::uint8_t>(p);
    if (engine.port_value(port) >= 0) ports.push_back({{"port", p}, {"value", engine.port_value(port)}});
    if (session.inputs_read.read[p]) read.push_back(p);
  }
  json frames = json::array();
  for (const debugger::Frame& f : engine.frames()) frames.push_back({{"line", f.line}, {"sub", f.sub}});
  json breakpoints = json::array();
  for (const debugger::Breakpoint& b : engine.breakpoints())
    if (b.kind == debugger::Breakpoint::Kind::line)
      breakpoints.push_back({{"asked", b.asked_line}, {"line", b.line}});
  return {{"running", session.running},
          {"wait", wait},
          {"line", engine.line()},
          {"tstates", engine.tstates()},
          {"clock", engine.clock_hz()},
          {"seconds", debugger::seconds_text(engine.tstates(), engine.clock_hz())},
          {"time", debugger::time_text(engine.tstates(), engine.clock_hz())},
          {"ended", engine.ended()},
          {"stop", session.running ? json(nullptr) : session.last_stop},
          {"variables", variables},
          {"ports", ports},
          {"read", read},
          {"frames", frames},
          {"breakpoints", breakpoints},
          {"codeLines", engine.code_lines()}};
}

void set_breakpoints(Session& session, const json& lines) {
  debugger::Engine& engine = *session.engine;
  engine.remove_all({debugger::Breakpoint::Kind::line});
  for (const json& line : lines) engine.break_at_line(line.get<std::int64_t>());
}

// Runs towards the goal for one slice; the milliseconds to wait before the next one.
double run_slice(Session& session) {
  debugger::Engine& engine = *session.engine;
  const double call_start = basz80_debug_now();
  double wait = 0;
  const auto poll = [&] {
    const double now = basz80_debug_now();
    if (session.speed > 0) {
      const double simulated_ms = static_cast<double>(engine.tstates() - session.tstates_start) * 1000.0 /
                                  static_cast<double>(engine.clock_hz());
      const double due = session.wall_start + simulated_ms / session.speed;
      if (due - now > 1) {
        wait = due - now;
        return true;
      }
    }
    return now - call_start > kSliceMilliseconds;
  };
  if (const std::optional<debugger::Stop> stop = engine.run(poll)) {
    session.running = false;
    session.last_stop = stop_json(*stop, session);
  }
  return wait;
}

// One request of the page: {"press": [[port, value]...], "breakpoints": [lines...], and
// "go": "over" | "into" | "out" | "proceed" with "speed", or "resume": true, or "pause": true}.
json handle(Session& session, const json& request) {
  debugger::Engine& engine = *session.engine;
  if (request.contains("press"))
    for (const json& press : request["press"])
      engine.board().inputs().set_now(press.at(0).get<std::uint8_t>(), press.at(1).get<std::uint8_t>());
  if (request.contains("breakpoints")) set_breakpoints(session, request["breakpoints"]);
  double wait = 0;
  if (request.contains("go")) {
    const std::string goal = request["go"].get<std::string>();
    engine.go(goal == "over"   ? debugger::Goal::over
              : goal == "into" ? debugger::Goal::into
              : goal == "out"  ? debugger::Goal::out
                               : debugger::Goal::proceed);
    session.speed = request.value("speed", 1.0);
    session.wall_start = basz80_debug_now();
    session.tstates_start = engine.tstates();
    session.running = true;
    wait = run_slice(session);
  } else if (request.value("resume", false) && session.running) {
    wait = run_slice(session);
  } else if (request.value("pause", false) && session.running) {
    session.running = false;
    session.last_stop = stop_json(engine.pause(), session);
  }
  std::fflush(stderr);
  return state_json(session, wait);
}

// A session as `basz80 --debug ARGUMENTS` would start it (--clock, --time, --in,
// --input and the compiler's options); null, with the messages printed, when the program
// does not get to the board.
Session* open_session(const std::vector<std::string>& arguments) {
  const CommandLine command_line = parse_command_line(arguments);
  const ToolchainOptions& tools = command_line.tools;
  if (!command_line.error.empty() || !tools.run || tools.realtime || tools.csv || tools.changes ||
      !tools.vcd.empty() || !tools.svg.empty()) {
    std::fprintf(stderr, "basz80: errore: %s\n",
                 command_line.error.empty() ? "opzioni non valide per il debug della pagina"
                                            : command_line.error.c_str());
    return nullptr;
  }
  const FileNames files = resolve_file_names(command_line.name_text);
  const Options& options = command_line.options;
  auto session = std::make_unique<Session>(options);
  MessagePrinter& printer = session->printer;
  printer.set_source(files.source);
  bool ready = false;
  try {
    const CompileResult result = compile_file(files.source, files.listing, options, &printer);
    if (!result.ok) {
      printer.report(*result.failure);
    } else if (!stop_for_warnings(printer, options)) {
      session->program =
          assemble(result.program, result.facts, Addresses::per_line, AssemblerSettings::from_environment());
      for (const Diagnostic& warning : check_layout(session->program.map, result.facts))
        printer.report(warning);
      ready = !stop_for_warnings(printer, options);
    }
    if (ready) {
      std::FILE* in = std::fopen(files.source.c_str(), "rb");
      std::string bytes;
      for (int ch = 0; in != nullptr && (ch = std::fgetc(in)) != EOF;) bytes += static_cast<char>(ch);
      if (in != nullptr) std::fclose(in);
      session->source = debugger::source_of(files.source, bytes);
      board::BoardConfig config;
      config.clock_mhz = tools.clock_mhz;
      config.time_limit_seconds = tools.time_seconds;
      if (const auto entry = tools.profile().monitor_entry)
        config.monitor_entry = static_cast<std::uint16_t>(*entry);
      const std::string& image = session->program.image;
      session->board = std::make_unique<board::Board>(
          session->program.map,
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()),
          config);
      for (const std::string& setting : tools.port_values) {
        const auto [port, value] = board::parse_port_setting(setting);
        session->board->inputs().set_constant(port, value);
      }
      if (!tools.scenario.empty()) session->board->inputs().add(board::read_scenario(tools.scenario));
      session->faults = std::make_unique<board::ReportFaults>(printer);
      session->board->add_listener(*session->faults);
      session->board->add_listener(session->inputs_read);
      session->engine = std::make_unique<debugger::Engine>(*session->board, session->program.map);
      session->last_stop = stop_json(session->engine->start(), *session);
    }
  } catch (const CompileError& error) {
    printer.report(diagnostic_of(error, files.source, kNoLine));
    ready = false;
  } catch (const std::bad_alloc&) {
    printer.report(diagnostic_of(CompileError("memoria insufficiente", kNoLine), files.source, kNoLine));
    ready = false;
  }
  if (!ready) printer.finish();
  std::fflush(stderr);
  return ready ? session.release() : nullptr;
}

char* handed_over(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

}  // namespace basz80

/// Opens a debugging session as `basz80 --debug ARGUMENTS` (the arguments one per line,
/// with --run among them), stopped before the first instruction; null when the program
/// does not get to the board (its messages on standard error). Close it with
/// basz80_debug_close.
extern "C" EMSCRIPTEN_KEEPALIVE void* basz80_debug_open(const char* arguments) {
  const std::vector<std::string> words = basz80::argument_lines(arguments);
  return basz80::open_session(words);
}

/// One request to the session (JSON, see handle above); the answer is the session's state:
/// the stop, the line, the time, the variables, the ports, the breakpoints. JavaScript
/// frees the text it gets (Module._free).
extern "C" EMSCRIPTEN_KEEPALIVE char* basz80_debug(void* session, const char* request) {
  using nlohmann::json;
  json answer;
  try {
    answer = basz80::handle(*static_cast<basz80::Session*>(session), json::parse(request));
  } catch (const std::exception& error) {
    answer = {{"error", error.what()}};
  }
  return basz80::handed_over(answer.dump(-1, ' ', false, json::error_handler_t::replace));
}

extern "C" EMSCRIPTEN_KEEPALIVE void basz80_debug_close(void* session) {
  delete static_cast<basz80::Session*>(session);
}
