#include "driver/debug_run.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>

#include "board/board.h"
#include "board/inputs.h"
#include "board/report.h"
#include "debugger/engine.h"
#include "debugger/source.h"
#include "debugger/terminal.h"
#include "debugger/trace.h"
#include "driver/platform.h"
#include "text/failure.h"
#include "text/output_file.h"

namespace basz80 {

namespace {

debugger::SourceText read_source(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return debugger::source_of(path, bytes.str());
}

void check_written(board::CheckedStream& stream, const char* name) {
  stream.flush();
  if (stream.error() != 0)
    throw CompileError(std::string("errore di scrittura su ") + name + ": " + describe_errno(stream.error()),
                       kNoLine);
}

}  // namespace

int run_debugger(const ToolchainOptions& options, const AssembledProgram& program, MessagePrinter& printer) {
  board::BoardConfig config;
  config.clock_mhz = options.clock_mhz;
  config.time_limit_seconds = options.time_seconds;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(program.image.data());
  board::Board board(program.map, std::span<const std::uint8_t>(bytes, program.image.size()), config);
  for (const std::string& setting : options.port_values) {
    const auto [port, value] = board::parse_port_setting(setting);
    board.inputs().set_constant(port, value);
  }
  if (!options.scenario.empty()) board.inputs().add(board::read_scenario(options.scenario));
  board::ReportFaults faults(printer);
  board.add_listener(faults);
  debugger::Engine engine(board, program.map);
  const debugger::SourceText source = read_source(printer.source());

  if (options.trace) {
    // A trace into a file replaces it whole, once the run is over.
    std::optional<OutputFile> file;
    if (!options.trace_file.empty()) file.emplace(options.trace_file);
    board::CheckedStream out(file ? file->file() : stdout);
    const debugger::TraceResult trace =
        debugger::run_trace(engine, source, out, options.trace_limit, board::led_style_from_environment());
    check_written(out, file ? options.trace_file.c_str() : "standard output");
    if (file) file->commit();
    return trace.last.reason == debugger::Reason::fault ? 1 : 0;
  }
  board::CheckedStream out(stdout);
  debugger::TerminalSettings settings;
  settings.echo = !is_terminal(stdin);
  settings.style = board::led_style_from_environment();
  run_terminal(engine, source, stdin, out, settings);
  check_written(out, "standard output");
  return 0;
}

void write_sld(const ToolchainOptions&, const AssembledProgram&, const MessagePrinter&) {}

}  // namespace basz80
