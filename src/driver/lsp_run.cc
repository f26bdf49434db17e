#include "driver/lsp_run.h"

#include <cstdio>

#include "assembler/layout.h"
#include "driver/compile.h"
#include "driver/platform.h"
#include "lsp/server.h"
#include "text/failure.h"
#include "text/interrupts.h"

namespace basz80 {

namespace {

// Keeps every record it is handed.
class Collector : public DiagnosticSink {
 public:
  void report(const Diagnostic& diagnostic) override { records.push_back(diagnostic); }
  std::vector<Diagnostic> records;
};

// A warning of a kind -Werror=KIND names is an error, as on the command line.
void apply_error_kinds(std::vector<Diagnostic>& records, const Options& options) {
  for (Diagnostic& d : records)
    if (d.severity == Severity::warning && d.kind && (options.error_kinds & kind_bit(*d.kind)) != 0) {
      d.severity = Severity::error;
      d.error_by_option = true;
    }
}

// The compiler's options for the listing that goes on to the assembler.
Options board_options(Options options) {
  options.syntax = Syntax::pasmo;
  options.keep_program = true;
  options.to_board = true;
  options.origin = options.origin.value_or(0);
  return options;
}

lsp::DocumentCheck compile(std::string_view text, const std::string& name, const Options& options) {
  Collector collector;
  Options kept = options;
  kept.keep_program = true;
  const CompileResult result = compile_text(text, kept, name, &collector);
  lsp::DocumentCheck check;
  check.diagnostics = std::move(collector.records);
  if (result.failure) check.diagnostics.push_back(*result.failure);
  apply_error_kinds(check.diagnostics, options);
  for (const NamedAddress& v : result.facts.variables) check.variables.push_back({v.name, v.address, v.line});
  return check;
}

// The layout check of the way to the board; nothing when no assembler is installed or
// the program does not compile (its error is told already).
std::vector<Diagnostic> layout(std::string_view text, const std::string& name, const Options& options,
                               const profiles::BoardProfile* board) {
  const CompileResult result = compile_text(text, board_options(options), name);
  if (!result.ok) return {};
  const AssemblerSettings settings = AssemblerSettings::from_environment();
  try {
    find_assembler(settings);
  } catch (const CompileError&) {
    return {};
  }
  try {
    AssembledProgram program = assemble(result.program, result.facts, Addresses::extent, settings);
    try {
      return check_layout(program.map, result.facts, board);
    } catch (const CompileError&) {
      // The line of a fault needs the address of every line.
      program = assemble(result.program, result.facts, Addresses::per_line, settings);
      return check_layout(program.map, result.facts, board);
    }
  } catch (const CompileError& error) {
    return {diagnostic_of(error, name, kNoLine)};
  }
}

}  // namespace

lsp::Checker language_checker(const Options& options, const profiles::BoardProfile* board) {
  lsp::Checker checker;
  checker.compile = [options](std::string_view text, const std::string& name) {
    return compile(text, name, options);
  };
  checker.layout = [options, board](std::string_view text, const std::string& name) {
    return layout(text, name, options, board);
  };
  return checker;
}

int run_language_server(const CommandLine& command_line) {
  use_binary_streams();
  lsp::Server server(language_checker(command_line.options, command_line.tools.board), BASZ80_VERSION);
  return lsp::serve(stdin, stdout, server);
}

}  // namespace basz80
