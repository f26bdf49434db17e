#include "driver/board_run.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <span>

#include "board/board.h"
#include "board/inputs.h"
#include "board/panel.h"
#include "board/report.h"
#include "board/waves.h"
#include "driver/platform.h"
#include "text/failure.h"
#include "text/output_file.h"

namespace basz80 {

namespace {

// Set by SIGINT while the board runs; the run stops at the next slice.
volatile std::sig_atomic_t stop_requested = 0;
extern "C" void request_stop(int) { stop_requested = 1; }

// Hands what `stream` holds to the system; a write that failed, then or before, ends the
// run with the message naming `name`.
void check_written(board::CheckedStream& stream, const char* name) {
  stream.flush();
  if (stream.error() != 0)
    throw CompileError(std::string("errore di scrittura su ") + name + ": " + describe_errno(stream.error()),
                       kNoLine);
}

}  // namespace

int run_board(const ToolchainOptions& options, const AssembledProgram& program,
              const std::string& source_name) {
  if (options.realtime && !is_terminal(stdout))
    throw CompileError(
        "--realtime ridisegna i LED sul terminale: l'uscita non è un terminale (usare --run senza "
        "--realtime, o --csv)");
  board::BoardConfig config;
  config.clock_mhz = options.clock_mhz;
  config.time_limit_seconds = options.time_seconds;
  config.keep_going = options.keep_going;
  config.realtime = options.realtime;
  config.stop = &stop_requested;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(program.image.data());
  board::Board board(program.map, std::span<const std::uint8_t>(bytes, program.image.size()), config);
  for (const std::string& setting : options.port_values) {
    const auto [port, value] = board::parse_port_setting(setting);
    board.inputs().set_constant(port, value);
  }
  if (!options.scenario.empty()) board.inputs().add(board::read_scenario(options.scenario));

  const board::LedStyle style = board::led_style_from_environment();
  board::CheckedStream out(stdout);
  board::PrintOutputs lines(out, board.clock_hz(), style);
  std::optional<board::PrintCsv> csv;
  std::optional<board::LedPanel> panel;
  board::BoardListener* shown = &lines;
  if (options.csv) {
    csv.emplace(out, board.clock_hz());
    shown = &*csv;
  } else if (options.realtime) {
    panel.emplace(out, style, board.clock_hz(), source_name);
    shown = &*panel;
  }
  board::ChangesOnly changes(*shown);
  board.add_listener(options.changes ? static_cast<board::BoardListener&>(changes) : *shown);
  board::PrintFaults faults(stderr, source_name);
  if (!options.realtime) board.add_listener(faults);
  board::WaveRecorder waves({!options.vcd.empty(), !options.svg.empty()});
  if (!options.vcd.empty() || !options.svg.empty()) board.add_listener(waves);

  stop_requested = 0;
  void (*previous)(int) = std::signal(SIGINT, request_stop);
  const board::RunResult result = board.run();
  std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
  if (panel) panel->finish();
  // A run whose lines were lost leaves the waveforms of an older run as they were.
  check_written(out, "standard output");
  if (waves.write_failed()) throw CompileError(waves.failure(), kNoLine);

  const board::WaveSource source{waves, board.inputs(), result.clock_hz, result.tstates};
  if (!options.vcd.empty()) board::write_vcd(options.vcd, source);
  if (!options.svg.empty()) board::write_svg(options.svg, source);
  board::CheckedStream errors(stderr);
  board::CheckedStream& summary = options.csv ? errors : out;
  summary.line(board::format_summary(result));
  check_written(summary, options.csv ? "standard error" : "standard output");
  return result.has_errors() ? 1 : 0;
}

}  // namespace basz80
