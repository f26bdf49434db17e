// basz80: compiles NAME.bas into the Z80 assembly listing NAME.msa.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "driver/command_line.h"
#include "driver/compile.h"
#include "driver/console.h"
#include "driver/debug_run.h"
#include "driver/file_names.h"
#include "driver/lsp_run.h"
#include "driver/messages.h"
#include "driver/outputs.h"
#include "driver/platform.h"
#include "driver/toolchain.h"
#include "text/console_write.h"
#include "text/interrupts.h"
#include "text/output_file.h"

namespace {

void print_error(const std::string& message) { basz80::write_text(stderr, message + "\n"); }

void print_failure(const std::string& text) {
  print_error(basz80::escape_control_bytes("basz80: errore: " + text));
}

// Standard output flushed; false, with the message printed, when it could not be written.
bool standard_output_written() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  print_failure("errore di scrittura su standard output: " + basz80::describe_errno(errno));
  return false;
}

// Gives the console its own colours back when the run leaves, by any path.
struct ColourReset {
  bool needed = false;
  ~ColourReset() {
    if (!needed) return;
    basz80::reset_colours(stdout);
    std::fflush(stdout);
  }
};

// The compile and the steps after it; returns the exit status, every message printed.
int compile_and_go(const basz80::CommandLine& command_line, const basz80::FileNames& files,
                   basz80::MessagePrinter& printer) {
  using namespace basz80;
  const std::string base = output_base(files);
  try {
    check_outputs(files, command_line.tools, base);
    const CompileResult result = [&] {
      const MessagePrinter::Gathering gathering(printer);
      return compile_file(files.source, files.listing, command_line.options, &printer);
    }();
    if (!result.ok) {
      remove_outputs(command_line.tools, base);
      printer.report(*result.failure);
      return 1;
    }
    if (stop_for_warnings(printer, command_line.options)) {
      remove_outputs(command_line.tools, base);
      return 1;
    }
    if (!command_line.tools.assembles()) return 0;
    return run_toolchain(command_line.tools, result.program, result.facts, base, command_line.options,
                         printer);
  } catch (const Interrupted&) {
    throw;  // the run ends by the signal, with no message
  } catch (const CompileError& error) {
    printer.report(diagnostic_of(error, files.source, kNoLine));
  } catch (const std::bad_alloc&) {
    printer.report(diagnostic_of(CompileError("memoria insufficiente", kNoLine), files.source, kNoLine));
  }
  return 1;
}

int run(const basz80::CommandLine& command_line) {
  using namespace basz80;
  if (command_line.help) {
    write_text(stdout, help_text());
    return standard_output_written() ? 0 : 1;
  }
  if (command_line.list_boards) {
    std::fputs(board_list_text().c_str(), stdout);
    return standard_output_written() ? 0 : 1;
  }
  if (command_line.version) {
    write_text(stdout, "basz80 " BASZ80_VERSION "\n");
    return standard_output_written() ? 0 : 1;
  }

  if (command_line.lsp) return run_language_server(command_line);
  // The editor names the program in its launch request.
  if (command_line.tools.dap) return run_dap(command_line);

  ColourReset colours;
  Console console{stdin, stdout};
  std::string name = command_line.name_text;
  if (name.empty()) {
    show_banner(console);
    std::optional<std::string> typed = prompt_for_name(console);
    if (!typed) {
      print_failure("input terminato prima del nome del programma");
      return 1;
    }
    name = *typed;
  }
  if (std::optional<std::string> problem = name_problem(name)) {
    print_failure("nome del programma non valido \"" + name + "\": " + *problem);
    return 1;
  }
  if (base_name(name).empty()) colours.needed = show_keyword_summary(console);
  if (!standard_output_written()) return 1;

  FileNames files = resolve_file_names(name);
  if (!command_line.listing_name.empty()) files.listing = command_line.listing_name;
  MessagePrinter printer(stderr, command_line.options);
  printer.set_source(files.source);
  if (const std::string origin = origin_warning(command_line.tools.origin_text); !origin.empty()) {
    Diagnostic warning;
    warning.severity = Severity::warning;
    warning.kind = WarningKind::memory;
    warning.text = origin;
    printer.report(warning);
  }
  const int status = compile_and_go(command_line, files, printer);
  printer.finish();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace basz80;
  prepare_console();
  const CommandLine command_line = parse_command_line(command_line_arguments(argc, argv));
  if (!command_line.error.empty()) {
    print_failure(command_line.error + " (" + kUsageLine + ")");
    return 1;
  }
  try {
    return run(command_line);
  } catch (const Interrupted& interrupted) {
    // Ctrl-C, SIGTERM or SIGHUP while pasmo ran: everything on the way here has been
    // cleaned up, and the run ends as the signal would have ended it.
    end_by_signal(interrupted.signal_number());
  }
}
