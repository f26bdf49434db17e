// The board on the page: a run paced to the clock (or faster), with the LEDs drawn and
// the buttons read by JavaScript between slices of the run. The run yields to the
// browser through Asyncify (basz80_pause), so the page stays live while it goes.
#include <emscripten.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/layout.h"
#include "board/board.h"
#include "board/inputs.h"
#include "board/report.h"
#include "board/waves.h"
#include "core/diagnostics.h"
#include "driver/command_line.h"
#include "driver/compile.h"
#include "driver/file_names.h"
#include "driver/messages.h"
#include "text/failure.h"
#include "web/arguments.h"

// The page's side of the run, in JavaScript (Module is the module's object).
// clang-format off
// Sleeps `milliseconds` in the browser's event loop; 0 only lets it run, through a message
// (a timeout of 0 waits at least 4 ms once nested).
EM_ASYNC_JS(void, basz80_pause, (double milliseconds), {
  await new Promise(function(resolve) {
    if (milliseconds > 0) {
      setTimeout(resolve, milliseconds);
      return;
    }
    const channel = new MessageChannel();
    channel.port1.onmessage = function() { resolve(); };
    channel.port2.postMessage(0);
  });
});
EM_JS(double, basz80_now, (), { return performance.now(); });
EM_JS(void, basz80_live_output, (double tstate, int port, int value), {
  if (Module.onLiveOutput) Module.onLiveOutput(tstate, port, value);
});
EM_JS(void, basz80_live_input, (int port), { if (Module.onLiveInput) Module.onLiveInput(port); });
EM_JS(void, basz80_live_progress, (double tstate), { if (Module.onLiveTick) Module.onLiveTick(tstate); });
// The next button change the page holds, as port * 256 + value, or -1 for none.
EM_JS(int, basz80_live_next_change, (), {
  const queue = Module.liveChanges || [];
  return queue.length ? queue.shift() : -1;
});
EM_JS(void, basz80_live_applied, (double tstate, int port, int value), {
  if (Module.onLiveApplied) Module.onLiveApplied(tstate, port, value);
});
EM_JS(int, basz80_live_stop_asked, (), { return Module.liveStop ? 1 : 0; });
// clang-format on

namespace basz80 {

namespace {

// How long the run goes at most without letting the browser draw and take clicks.
constexpr double kYieldMilliseconds = 16;

class LiveListener : public board::BoardListener {
 public:
  LiveListener(board::Board& board, double speed, volatile std::sig_atomic_t& stop)
      : board_(board),
        clock_hz_(board.clock_hz()),
        speed_(speed),
        stop_(stop),
        wall_start_(basz80_now()),
        last_yield_(wall_start_) {}

  void output(const board::PortEvent& event) override {
    basz80_live_output(static_cast<double>(event.tstate), event.port, event.value);
  }
  void input(const board::PortEvent& event) override {
    if (read_[event.port]) return;
    read_[event.port] = true;
    basz80_live_input(event.port);
  }
  void tick(std::uint64_t tstate) override {
    for (int change = basz80_live_next_change(); change >= 0; change = basz80_live_next_change()) {
      const auto port = static_cast<std::uint8_t>(change >> 8);
      const auto value = static_cast<std::uint8_t>(change & 0xFF);
      board_.inputs().set_now(port, value);
      basz80_live_applied(static_cast<double>(tstate), port, value);
    }
    if (basz80_live_stop_asked()) stop_ = 1;
    const double now = basz80_now();
    // speed 0: as fast as it goes; else the simulated time divided by `speed` is the wall time.
    const double simulated_ms = static_cast<double>(tstate) * 1000.0 / static_cast<double>(clock_hz_);
    const double due = speed_ > 0 ? wall_start_ + simulated_ms / speed_ : now;
    if (due - now > 1 || now - last_yield_ > kYieldMilliseconds) {
      basz80_live_progress(static_cast<double>(tstate));
      basz80_pause(due > now ? due - now : 0);
      last_yield_ = basz80_now();
    }
  }

 private:
  board::Board& board_;
  std::uint64_t clock_hz_;
  double speed_;
  volatile std::sig_atomic_t& stop_;
  double wall_start_;
  double last_yield_;
  bool read_[256] = {};
};

int run_program(const AssembledProgram& program, const ToolchainOptions& tools, double speed,
                MessagePrinter& printer) {
  volatile std::sig_atomic_t stop = 0;
  board::BoardConfig config;
  config.clock_mhz = tools.clock_mhz;
  config.time_limit_seconds = tools.time_seconds;
  config.keep_going = tools.keep_going;
  config.stop = &stop;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(program.image.data());
  board::Board board(program.map, std::span<const std::uint8_t>(bytes, program.image.size()), config);
  for (const std::string& setting : tools.port_values) {
    const auto [port, value] = board::parse_port_setting(setting);
    board.inputs().set_constant(port, value);
  }
  if (!tools.scenario.empty()) board.inputs().add(board::read_scenario(tools.scenario));
  LiveListener live(board, speed, stop);
  board.add_listener(live);
  board::ReportFaults faults(printer);
  board.add_listener(faults);
  board::WaveRecorder waves({false, !tools.svg.empty()});
  if (!tools.svg.empty()) board.add_listener(waves);
  const board::RunResult result = board.run();
  if (!tools.svg.empty())
    board::write_svg(tools.svg, {waves, board.inputs(), result.clock_hz, result.tstates});
  std::fprintf(stderr, "%s\n", board::format_summary(result).c_str());
  return result.has_errors() && !tools.keep_going ? 1 : 0;
}

// A live run as `basz80 --run ARGUMENTS` would make it (--clock, --time, --in, --input,
// --svg, --keep-going and the compiler's options), with the outputs told to the page
// instead of printed. Messages go to standard error as the command line prints them.
int run_live(const std::vector<std::string>& arguments, double speed) {
  const CommandLine command_line = parse_command_line(arguments);
  if (!command_line.error.empty() || !command_line.tools.run || command_line.tools.realtime ||
      command_line.tools.csv || command_line.tools.changes || !command_line.tools.vcd.empty()) {
    std::fprintf(stderr, "basz80: errore: %s\n",
                 command_line.error.empty() ? "opzioni non valide per la scheda della pagina"
                                            : command_line.error.c_str());
    return 1;
  }
  const FileNames files = resolve_file_names(command_line.name_text);
  const Options& options = command_line.options;
  MessagePrinter printer(stderr, options);
  printer.set_source(files.source);
  int status = 1;
  try {
    const CompileResult result = compile_file(files.source, files.listing, options, &printer);
    if (!result.ok) {
      printer.report(*result.failure);
    } else if (!stop_for_warnings(printer, options)) {
      const AssemblerSettings settings = AssemblerSettings::from_environment();
      const AssembledProgram program = assemble(result.program, result.facts, Addresses::per_line, settings);
      for (const Diagnostic& warning : check_layout(program.map, result.facts)) printer.report(warning);
      if (!stop_for_warnings(printer, options))
        status = run_program(program, command_line.tools, speed, printer);
    }
  } catch (const CompileError& error) {
    printer.report(diagnostic_of(error, files.source, kNoLine));
  } catch (const std::bad_alloc&) {
    printer.report(diagnostic_of(CompileError("memoria insufficiente", kNoLine), files.source, kNoLine));
  }
  printer.finish();
  std::fflush(stderr);
  return status;
}

}  // namespace

}  // namespace basz80

/// Runs the program on the board as `basz80 --run ARGUMENTS` would (the arguments one
/// per line), at the clock's speed times `speed` (0: as fast as it goes), until it halts,
/// faults, reaches its time or the page asks it to stop (Module.liveStop).
extern "C" EMSCRIPTEN_KEEPALIVE int basz80_live_run(const char* arguments, double speed) {
  const std::vector<std::string> words = basz80::argument_lines(arguments);
  return basz80::run_live(words, speed);
}
