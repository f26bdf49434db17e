#include "debugger/dap.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "board/inputs.h"
#include "debugger/describe.h"
#include "text/failure.h"
#include "text/file_identity.h"

namespace basz80::debugger {

using nlohmann::json;

namespace {

// The descriptor calls of the two systems; the editor's pipes are binary on both.
long read_bytes(int in, char* into, std::size_t size) {
#ifdef _WIN32
  return _read(in, into, static_cast<unsigned>(size));
#else
  return static_cast<long>(::read(in, into, size));
#endif
}

long write_bytes(int out, const char* from, std::size_t size) {
#ifdef _WIN32
  return _write(out, from, static_cast<unsigned>(size));
#else
  return static_cast<long>(::write(out, from, size));
#endif
}

// True when bytes wait on the input, without reading them.
bool bytes_waiting(int in) {
#ifdef _WIN32
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(in));
  DWORD available = 0;
  if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return available > 0;
  return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;  // a console or a file
#else
  pollfd fd{in, POLLIN, 0};
  return ::poll(&fd, 1, 0) > 0;
#endif
}

// The one filter of setExceptionBreakpoints: the board's faults.
constexpr const char* kFaultFilter = "errori";
constexpr int kThread = 1;
// The scopes' variablesReference.
constexpr int kVariables = 1;
constexpr int kPorts = 2;
constexpr int kRegisters = 3;

// "5 (05h)": a byte as the editor shows a value.
std::string value_text(unsigned value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%u (%0*Xh)", value, digits, value);
  return text;
}

const char* reason_name(Reason reason) {
  switch (reason) {
    case Reason::entry: return "entry";
    case Reason::step: return "step";
    case Reason::breakpoint: return "breakpoint";
    case Reason::port: return "data breakpoint";
    case Reason::watch: return "data breakpoint";
    case Reason::fault: return "exception";
    case Reason::pause: return "pause";
    default: return "step";
  }
}

// A request whose arguments are not what the protocol says.
struct BadRequest {
  std::string message;
};

}  // namespace

struct DapServer::State {
  int in;
  int out;
  Launcher launcher;
  std::string buffer;  // bytes read and not yet taken
  bool input_ended = false;
  std::int64_t seq = 1;
  std::unique_ptr<Launched> launched;
  bool configured = false;
  bool started = false;
  bool running = false;
  bool stop_on_faults = true;
  bool stop_on_entry = false;
  bool done = false;
  // 1 when the editor counts lines from 0 (initialize's linesStartAt1 false).
  std::int64_t line_shift = 0;
  // The source's path as the editor last wrote it; empty for the absolute path.
  std::string client_path;

  State(int i, int o, Launcher l) : in(i), out(o), launcher(std::move(l)) {}

  void send(json message) {
    message["seq"] = seq++;
    const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::size_t written = 0;
    while (written < frame.size()) {
      const long n = write_bytes(out, frame.data() + written, frame.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        done = true;  // the editor is gone
        return;
      }
      written += static_cast<std::size_t>(n);
    }
  }

  void event(const char* name, json body = json::object()) {
    send({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
  }

  static std::int64_t seq_of(const json& request) {
    if (request.is_object() && request.contains("seq") && request["seq"].is_number_integer())
      return request["seq"];
    return 0;
  }

  void respond(const json& request, json body = json::object()) {
    send({{"type", "response"},
          {"request_seq", seq_of(request)},
          {"success", true},
          {"command", request.value("command", "")},
          {"body", std::move(body)}});
  }

  void refuse(const json& request, const std::string& message) {
    std::string command;
    if (request.is_object() && request.contains("command") && request["command"].is_string())
      command = request["command"];
    send({{"type", "response"},
          {"request_seq", seq_of(request)},
          {"success", false},
          {"command", command},
          {"message", message},
          {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}}}});
  }

  void output(const std::string& text, const char* category) {
    event("output", {{"category", category}, {"output", text + "\n"}});
  }

  // True when a whole message is buffered or bytes wait on the input.
  bool input_waiting() {
    if (buffer.find("\r\n\r\n") != std::string::npos) return true;
    return bytes_waiting(in);
  }

  bool fill() {
    char chunk[65536];
    for (;;) {
      const long n = read_bytes(in, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        input_ended = true;
        return false;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
  }

  // The next message's body; nullopt at the end of the input. A header without a length
  // gives an empty body, which does not parse.
  std::optional<std::string> next_body() {
    std::size_t end = 0;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return std::nullopt;
    const std::string header = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    std::size_t length = 0;
    const std::size_t at = header.find("Content-Length:");
    if (at != std::string::npos) length = std::strtoul(header.c_str() + at + 15, nullptr, 10);
    while (buffer.size() < length)
      if (!fill()) return std::nullopt;
    std::string body = buffer.substr(0, length);
    buffer.erase(0, length);
    return body;
  }

  Engine& engine() { return *launched->engine; }

  std::string source_path() const { return launched->source.name; }

  json source_json() const {
    const std::string& path = client_path.empty() ? launched->source.name : client_path;
    const std::size_t slash = path.find_last_of('/');
    return {{"name", slash == std::string::npos ? path : path.substr(slash + 1)}, {"path", path}};
  }

  // Tells the editor where the program stopped, or that it ended.
  void stopped(const Stop& stop) {
    running = false;
    const std::string text = describe_stop(stop, engine(), launched->source, board::LedStyle::digits);
    output(text.substr(0, text.size() - 1), "console");
    if (stop.reason == Reason::fault && !stop_on_faults) {
      finish(stop);
      return;
    }
    if (stop.ended() && stop.reason != Reason::fault) {
      finish(stop);
      return;
    }
    json body = {{"reason", reason_name(stop.reason)}, {"threadId", kThread}, {"allThreadsStopped", true}};
    if (stop.reason == Reason::breakpoint || stop.reason == Reason::port || stop.reason == Reason::watch)
      body["hitBreakpointIds"] = json::array({stop.breakpoint});
    if (stop.fault) {
      body["description"] = "errore alla riga " + std::to_string(stop.line);
      body["text"] = stop.fault->text;
    }
    event("stopped", body);
  }

  void finish(const Stop& stop) {
    output(summary_text(stop, engine().clock_hz()) + launched->summary_note, "console");
    event("exited", {{"exitCode", stop.reason == Reason::fault ? 1 : 0}});
    event("terminated");
  }

  void go(Goal goal) {
    engine().go(goal);
    running = true;
  }

  // Runs until a stop or a message waits; then the message is served, and a pause ends
  // the run.
  void run_on() {
    std::optional<Stop> stop = engine().run([this] { return input_waiting(); });
    if (stop) stopped(*stop);
  }

  void start() {
    started = true;
    const Stop entry = engine().start();
    if (stop_on_entry) {
      stopped(entry);
    } else {
      go(Goal::proceed);
    }
  }

  static const json& arguments(const json& request) {
    static const json empty = json::object();
    const auto it = request.find("arguments");
    return it != request.end() && it->is_object() ? *it : empty;
  }

  void need_program() {
    if (!launched) throw BadRequest{"nessun programma: prima serve la richiesta launch"};
  }

  void launch(const json& request) {
    const json& args = arguments(request);
    LaunchRequest launch;
    if (args.contains("program")) {
      if (!args["program"].is_string()) throw BadRequest{"\"program\" è il file .bas da eseguire"};
      launch.program = args["program"];
    }
    if (args.contains("clock")) {
      if (!args["clock"].is_number()) throw BadRequest{"\"clock\" è la frequenza in MHz, un numero"};
      launch.clock_mhz = args["clock"];
    }
    if (args.contains("time")) {
      if (!args["time"].is_number())
        throw BadRequest{"\"time\" è il tempo simulato massimo in secondi, un numero"};
      launch.time_seconds = args["time"];
    }
    // The scenario is "scenario", as the VS Code extension names it, or "input", as the option.
    for (const char* field : {"scenario", "input"}) {
      if (!args.contains(field)) continue;
      if (!args[field].is_string())
        throw BadRequest{"\"" + std::string(field) + "\" è il file dello scenario"};
      launch.scenario = args[field];
    }
    if (args.contains("in")) {
      if (!args["in"].is_array()) throw BadRequest{"\"in\" è un elenco di \"PORTA=VALORE\""};
      for (const json& port : args["in"]) {
        if (!port.is_string()) throw BadRequest{"\"in\" è un elenco di \"PORTA=VALORE\""};
        launch.ports.push_back(port);
      }
    }
    launch.stop_on_entry = args.value("stopOnEntry", false);
    stop_on_entry = launch.stop_on_entry;
    try {
      launched = launcher(launch);
    } catch (const CompileError& error) {
      throw BadRequest{error.what()};
    }
    respond(request);
    event("initialized");
  }

  json breakpoint_json(const std::optional<Breakpoint>& b, std::int64_t asked, const std::string& missing) {
    if (!b) return {{"verified", false}, {"line", asked - line_shift}, {"message", missing}};
    json out = {{"id", b->id}, {"verified", true}, {"line", b->line - line_shift}, {"source", source_json()}};
    if (b->kind == Breakpoint::Kind::line && b->asked_line != b->line)
      out["message"] = "la riga " + std::to_string(b->asked_line) + " non ha codice: si ferma alla riga " +
                       std::to_string(b->line);
    return out;
  }

  void set_breakpoints(const json& request) {
    need_program();
    const json& args = arguments(request);
    std::vector<std::int64_t> lines;
    if (args.contains("breakpoints")) {
      if (!args["breakpoints"].is_array()) throw BadRequest{"\"breakpoints\" è un elenco"};
      for (const json& b : args["breakpoints"]) {
        if (!b.is_object() || !b.contains("line") || !b["line"].is_number_integer())
          throw BadRequest{"ogni punto di arresto vuole \"line\", un numero"};
        lines.push_back(b["line"].get<std::int64_t>() + line_shift);
      }
    } else if (args.contains("lines") && args["lines"].is_array()) {
      for (const json& line : args["lines"])
        if (line.is_number_integer()) lines.push_back(line.get<std::int64_t>() + line_shift);
    }
    std::string path;
    if (args.contains("source") && args["source"].is_object()) path = args["source"].value("path", "");
    engine().remove_all({Breakpoint::Kind::line});
    json out = json::array();
    const bool ours = path.empty() || same_file(path, source_path());
    if (ours && !path.empty()) client_path = path;
    for (const std::int64_t line : lines) {
      if (!ours) {
        out.push_back({{"verified", false},
                       {"line", line - line_shift},
                       {"message", path + " non è il sorgente del programma"}});
        continue;
      }
      out.push_back(
          breakpoint_json(engine().break_at_line(line), line,
                          "nessuna riga con codice dalla riga " + std::to_string(line) + " in poi"));
    }
    respond(request, {{"breakpoints", out}});
  }

  static bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::optional<FileIdentity> first = identity_of(a);
    return first && first == identity_of(b);
  }

  void set_function_breakpoints(const json& request) {
    need_program();
    const json& args = arguments(request);
    engine().remove_all({Breakpoint::Kind::sub});
    json out = json::array();
    if (args.contains("breakpoints") && args["breakpoints"].is_array()) {
      for (const json& b : args["breakpoints"]) {
        const std::string name = b.is_object() ? b.value("name", "") : "";
        out.push_back(breakpoint_json(engine().break_at_sub(name), 0,
                                      "\"" + name + "\" non è una sub o un'etichetta del programma"));
      }
    }
    respond(request, {{"breakpoints", out}});
  }

  // A variable, or "porta N", as a data breakpoint names it; empty when it is neither.
  std::string data_id(const std::string& name) {
    for (const NamedAddress& v : engine().map().variables)
      if (v.name == name) return name;
    std::uint8_t port = 0;
    if (name.starts_with("porta ") && board::parse_byte(name.substr(6), port))
      return "porta " + std::to_string(port);
    return "";
  }

  void data_breakpoint_info(const json& request) {
    need_program();
    const json& args = arguments(request);
    const std::string name =
        args.contains("name") && args["name"].is_string() ? args["name"].get<std::string>() : "";
    const std::string id = data_id(name);
    if (id.empty()) {
      respond(request,
              {{"dataId", nullptr}, {"description", "\"" + name + "\" non è una variabile o una porta"}});
      return;
    }
    respond(request,
            {{"dataId", id},
             {"description", id.starts_with("porta ") ? "quando cambia la " + id : "quando cambia " + id},
             {"accessTypes", json::array({"write"})}});
  }

  void set_data_breakpoints(const json& request) {
    need_program();
    const json& args = arguments(request);
    engine().remove_all({Breakpoint::Kind::variable, Breakpoint::Kind::port});
    json out = json::array();
    if (args.contains("breakpoints") && args["breakpoints"].is_array()) {
      for (const json& b : args["breakpoints"]) {
        const std::string id = b.is_object() ? b.value("dataId", "") : "";
        std::optional<Breakpoint> set;
        std::uint8_t port = 0;
        if (id.starts_with("porta ") && board::parse_byte(id.substr(6), port)) {
          set = engine().break_on_port(port, -1);
        } else {
          set = engine().watch(id);
        }
        if (set) {
          out.push_back({{"id", set->id}, {"verified", true}});
        } else {
          out.push_back({{"verified", false}, {"message", "\"" + id + "\" non è una variabile o una porta"}});
        }
      }
    }
    respond(request, {{"breakpoints", out}});
  }

  void set_exception_breakpoints(const json& request) {
    const json& args = arguments(request);
    stop_on_faults = false;
    if (args.contains("filters") && args["filters"].is_array())
      for (const json& f : args["filters"])
        if (f == kFaultFilter) stop_on_faults = true;
    respond(request);
  }

  void stack_trace(const json& request) {
    need_program();
    json frames = json::array();
    const std::vector<Frame> chain = engine().frames();
    for (std::size_t i = 0; i < chain.size(); ++i)
      frames.push_back({{"id", i + 1},
                        {"name", chain[i].sub.empty() ? "programma principale" : chain[i].sub},
                        {"source", source_json()},
                        {"line", chain[i].line - line_shift},
                        {"column", 1}});
    respond(request, {{"stackFrames", frames}, {"totalFrames", chain.size()}});
  }

  json variables_of(int reference) {
    json out = json::array();
    Engine& e = engine();
    if (reference == kVariables) {
      for (const NamedAddress& v : e.map().variables)
        out.push_back({{"name", v.name}, {"value", value_text(e.value_of(v), 2)}, {"variablesReference", 0}});
    } else if (reference == kPorts) {
      for (int p = 0; p < 256; ++p)
        if (e.port_value(static_cast<std::uint8_t>(p)) >= 0)
          out.push_back(
              {{"name", "porta " + std::to_string(p)},
               {"value",
                value_text(static_cast<unsigned>(e.port_value(static_cast<std::uint8_t>(p))), 2) + "  " +
                    board::format_leds(static_cast<std::uint8_t>(e.port_value(static_cast<std::uint8_t>(p))),
                                       board::LedStyle::lights)},
               {"variablesReference", 0}});
    } else if (reference == kRegisters) {
      const board::Board::Registers r = e.board().registers();
      const std::pair<const char*, unsigned> rows[] = {{"AF", r.af}, {"BC", r.bc}, {"DE", r.de},
                                                       {"HL", r.hl}, {"IX", r.ix}, {"IY", r.iy},
                                                       {"SP", r.sp}, {"PC", r.pc}};
      for (const auto& [name, value] : rows)
        out.push_back({{"name", name}, {"value", value_text(value, 4)}, {"variablesReference", 0}});
    } else {
      throw BadRequest{"variablesReference " + std::to_string(reference) + " sconosciuto"};
    }
    return out;
  }

  void evaluate(const json& request) {
    need_program();
    const json& args = arguments(request);
    if (!args.contains("expression") || !args["expression"].is_string())
      throw BadRequest{"evaluate vuole \"expression\""};
    const std::string name = args["expression"];
    for (int reference : {kVariables, kPorts, kRegisters})
      for (const json& v : variables_of(reference))
        if (v["name"] == name) {
          respond(request, {{"result", v["value"]}, {"variablesReference", 0}});
          return;
        }
    throw BadRequest{"\"" + name + "\" non è una variabile, una porta (porta N) o un registro"};
  }

  void resume(const json& request, Goal goal) {
    need_program();
    if (!started) throw BadRequest{"il programma non è ancora partito: manca configurationDone"};
    if (engine().ended()) throw BadRequest{"il programma è finito"};
    respond(request, goal == Goal::proceed ? json{{"allThreadsContinued", true}} : json::object());
    go(goal);
  }

  void serve_one(const std::string& body) {
    json request;
    try {
      request = json::parse(body);
    } catch (const json::exception&) {
      refuse(json::object(), "richiesta non valida: il messaggio non è JSON");
      return;
    }
    if (!request.is_object() || request.value("type", "") != "request" || !request.contains("command") ||
        !request["command"].is_string()) {
      refuse(request, "richiesta non valida: manca \"command\" o \"type\" non è \"request\"");
      return;
    }
    const std::string command = request["command"];
    try {
      if (command == "initialize") {
        const json& args = arguments(request);
        if (args.contains("linesStartAt1") && args["linesStartAt1"] == false) line_shift = 1;
        respond(
            request,
            {{"supportsConfigurationDoneRequest", true},
             {"supportsFunctionBreakpoints", true},
             {"supportsEvaluateForHovers", true},
             {"supportsTerminateRequest", true},
             {"exceptionBreakpointFilters",
              json::array({{{"filter", kFaultFilter},
                            {"label", "Errori della scheda"},
                            {"description", "scrittura sul codice, stack sulle variabili, uscita dal codice"},
                            {"default", true}}})}});
      } else if (command == "launch") {
        launch(request);
      } else if (command == "setBreakpoints") {
        set_breakpoints(request);
      } else if (command == "setFunctionBreakpoints") {
        set_function_breakpoints(request);
      } else if (command == "dataBreakpointInfo") {
        data_breakpoint_info(request);
      } else if (command == "setDataBreakpoints") {
        set_data_breakpoints(request);
      } else if (command == "setExceptionBreakpoints") {
        set_exception_breakpoints(request);
      } else if (command == "configurationDone") {
        need_program();
        respond(request);
        if (!started) start();
      } else if (command == "threads") {
        respond(request, {{"threads", json::array({{{"id", kThread}, {"name", "Z80"}}})}});
      } else if (command == "stackTrace") {
        stack_trace(request);
      } else if (command == "scopes") {
        need_program();
        respond(request,
                {{"scopes",
                  json::array(
                      {{{"name", "Variabili"}, {"variablesReference", kVariables}, {"expensive", false}},
                       {{"name", "Porte"}, {"variablesReference", kPorts}, {"expensive", false}},
                       {{"name", "Registri"}, {"variablesReference", kRegisters}, {"expensive", false}}})}});
      } else if (command == "variables") {
        need_program();
        const json& args = arguments(request);
        if (!args.contains("variablesReference") || !args["variablesReference"].is_number_integer())
          throw BadRequest{"variables vuole \"variablesReference\""};
        respond(request, {{"variables", variables_of(args["variablesReference"])}});
      } else if (command == "evaluate") {
        evaluate(request);
      } else if (command == "next") {
        resume(request, Goal::over);
      } else if (command == "stepIn") {
        resume(request, Goal::into);
      } else if (command == "stepOut") {
        resume(request, engine_in_sub() ? Goal::out : Goal::over);
      } else if (command == "continue") {
        resume(request, Goal::proceed);
      } else if (command == "pause") {
        respond(request);
        if (running) stopped(engine().pause());
      } else if (command == "disconnect" || command == "terminate") {
        respond(request);
        if (command == "terminate") event("terminated");
        done = command == "disconnect";
      } else {
        refuse(request, "comando \"" + command + "\" sconosciuto");
      }
    } catch (const BadRequest& bad) {
      refuse(request, bad.message);
    } catch (const json::exception&) {
      refuse(request, "richiesta non valida: un campo non è del tipo che il protocollo vuole");
    }
  }

  bool engine_in_sub() {
    need_program();
    return engine().frames().size() > 1;
  }
};

DapServer::DapServer(int in, int out, Launcher launcher)
    : state_(std::make_unique<State>(in, out, std::move(launcher))) {}
DapServer::~DapServer() = default;

void DapServer::output(const std::string& text, const char* category) { state_->output(text, category); }

int DapServer::serve() {
  State& s = *state_;
  while (!s.done) {
    if (s.running && !s.input_waiting()) {
      s.run_on();
      continue;
    }
    const std::optional<std::string> body = s.next_body();
    if (!body) break;
    s.serve_one(*body);
  }
  return 0;
}

}  // namespace basz80::debugger
