#include "driver/messages.h"

#include "text/failure.h"

namespace basz80 {

void MessagePrinter::report(const Diagnostic& diagnostic) {
  if (diagnostic.severity == Severity::warning && diagnostic.kind &&
      (!options_.warnings || (options_.silenced & kind_bit(*diagnostic.kind)) != 0))
    return;
  if (diagnostic.severity == Severity::warning) ++warnings_;
  std::string line;
  if (diagnostic.file.empty() && diagnostic.line > 0) {
    Diagnostic in_source = diagnostic;
    in_source.file = source_;
    line = format_diagnostic(in_source);
  } else {
    line = format_diagnostic(diagnostic);
  }
  if (divert_) {
    divert_(line);
    return;
  }
  line += '\n';
  // What the run printed before stays before the message, in one file too (> log 2>&1).
  std::fflush(stdout);
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

void stop_if_warnings_are_errors(const MessagePrinter& printer, const Options& options) {
  if (options.warnings_are_errors && printer.warnings() > 0)
    throw CompileError("avvisi trattati come errori (-Werror)", kNoLine);
}

}  // namespace basz80
