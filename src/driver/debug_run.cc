#include "driver/debug_run.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>

#include "assembler/layout.h"
#include "board/board.h"
#include "board/inputs.h"
#include "board/report.h"
#include "debugger/dap.h"
#include "debugger/engine.h"
#include "debugger/sld.h"
#include "debugger/source.h"
#include "debugger/terminal.h"
#include "debugger/trace.h"
#include "driver/board_run.h"
#include "driver/compile.h"
#include "driver/file_names.h"
#include "driver/outputs.h"
#include "driver/platform.h"
#include "profiles/profiles.h"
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

// " (scheda rc2014-scm a 7.3728 MHz)" after the summary line when --board named one, as
// --run writes it.
std::string board_note(const ToolchainOptions& options, std::uint64_t clock_hz) {
  if (options.board == nullptr) return "";
  return " (scheda " + std::string(options.board->name) + " a " + profiles::clock_text(clock_hz) + ")";
}

void check_written(board::CheckedStream& stream, const char* name) {
  stream.flush();
  if (stream.error() != 0)
    throw CompileError(std::string("errore di scrittura su ") + name + ": " + describe_errno(stream.error()),
                       kNoLine);
}

}  // namespace

int run_debugger(const ToolchainOptions& options, const AssembledProgram& program, MessagePrinter& printer) {
  const board::BoardConfig config = board_config(options);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(program.image.data());
  board::Board board(program.map, std::span<const std::uint8_t>(bytes, program.image.size()), config);
  feed_inputs(board, options);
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
        debugger::run_trace(engine, source, out, options.trace_limit, board::led_style_from_environment(),
                            board_note(options, board.clock_hz()));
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

int run_dap(const CommandLine& command_line) {
  MessagePrinter printer(stderr, command_line.options);
  const Options& options = command_line.options;
  const debugger::Launcher launcher = [&](const debugger::LaunchRequest& launch) {
    const std::string name = launch.program.empty() ? command_line.name_text : launch.program;
    if (name.empty()) throw CompileError("launch vuole \"program\": il file .bas da eseguire", kNoLine);
    const FileNames files = resolve_file_names(name);
    printer.set_source(files.source);
    ToolchainOptions tools = command_line.tools;
    tools.clock_mhz = launch.clock_mhz;
    tools.time_seconds = launch.time_seconds;
    tools.scenario = launch.scenario;
    tools.port_values = launch.ports;
    bool reported = false;  // the failure's message is already on its way to the editor
    try {
      check_outputs(files, tools, output_base(files));
      const CompileResult result = compile_file(files.source, files.listing, options, &printer);
      reported = true;
      if (!result.ok) {
        printer.report(*result.failure);
        throw CompileError(result.message, kNoLine);
      }
      if (stop_for_warnings(printer, options))
        throw CompileError("il programma non va sulla scheda: ci sono avvisi trattati come errori", kNoLine);
      reported = false;
      auto launched = std::make_unique<debugger::Launched>();
      launched->program =
          assemble(result.program, result.facts, Addresses::per_line, AssemblerSettings::from_environment());
      for (const Diagnostic& warning : check_layout(launched->program.map, result.facts, tools.board))
        printer.report(warning);
      if (stop_for_warnings(printer, options))
        throw CompileError("il programma non va sulla scheda: ci sono avvisi trattati come errori", kNoLine);
      // Editors name sources by their absolute path.
      launched->source = read_source(files.source);
      launched->source.name = std::filesystem::absolute(files.source).lexically_normal().string();
      const std::string& image = launched->program.image;
      launched->board = std::make_unique<board::Board>(
          launched->program.map,
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()),
          board_config(tools));
      feed_inputs(*launched->board, tools);
      launched->listeners.push_back(std::make_unique<board::ReportFaults>(printer));
      launched->board->add_listener(*launched->listeners.back());
      launched->engine = std::make_unique<debugger::Engine>(*launched->board, launched->program.map);
      launched->summary_note = board_note(tools, launched->board->clock_hz());
      return launched;
    } catch (const CompileError& error) {
      // The editor's console shows the message as --run would print it.
      if (!reported) printer.report(diagnostic_of(error, files.source, kNoLine));
      throw;
    }
  };
  use_binary_streams();  // the protocol's frames count bytes
  debugger::DapServer dap(0, 1, launcher);
  printer.divert([&dap](const std::string& line) { dap.output(line, "stderr"); });
  const int status = dap.serve();
  printer.divert({});
  return status;
}

void write_sld(const ToolchainOptions& options, const AssembledProgram& program,
               const MessagePrinter& printer) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(program.image.data());
  write_whole_file(options.sld,
                   debugger::sld_text(program.map, std::span<const std::uint8_t>(bytes, program.image.size()),
                                      printer.source()));
}

}  // namespace basz80
