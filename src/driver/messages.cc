#include "driver/messages.h"

#include <chrono>

#include "text/console_write.h"
#include "text/failure.h"

namespace basz80 {

namespace {

constexpr std::size_t kGatherSize = 1 << 16;
// Past this wait the next line writes out all those waiting, so that a long compile with
// many messages shows them as it goes.
constexpr auto kGatherTime = std::chrono::milliseconds(100);

}  // namespace

void MessagePrinter::report(const Diagnostic& diagnostic) {
  const bool warning = diagnostic.severity == Severity::warning;
  if (warning && diagnostic.kind &&
      (!options_.warnings || (options_.silenced & kind_bit(*diagnostic.kind)) != 0))
    return;
  Diagnostic shown = diagnostic;
  if (shown.file.empty() && shown.line > 0) shown.file = source_;
  if (warning && shown.kind) {
    const std::uint32_t bit = kind_bit(*shown.kind);
    if ((options_.error_kinds & bit) != 0) {
      shown.severity = Severity::error;
      shown.error_by_option = true;
    } else if (shown.code_differs && options_.to_board && (options_.board_warning_kinds & bit) == 0) {
      shown.severity = Severity::error;
      shown.hint =
          "non va alla scheda: il codice non fa quello che dice la riga; per assemblare lo stesso, "
          "-Wno-error=" +
          std::string(warning_kind_name(*shown.kind));
    }
  }
  if (warning)
    ++(shown.severity == Severity::error ? raised_ : warnings_);
  else
    failed_ = true;
  print(format_diagnostic(shown));
}

void MessagePrinter::print(std::string line) {
  if (divert_) {
    divert_(line);
    return;
  }
  line += '\n';
  if (gathering_) {
    const auto now = std::chrono::steady_clock::now();
    if (gathered_.empty()) gathered_since_ = now;
    gathered_ += line;
    if (gathered_.size() >= kGatherSize || now - gathered_since_ >= kGatherTime) write_gathered();
    return;
  }
  // What the run printed before stays before the message, in one file too (> log 2>&1).
  std::fflush(stdout);
  write_text(out_, line);
  std::fflush(out_);
}

void MessagePrinter::write_gathered() {
  if (gathered_.empty()) return;
  std::fflush(stdout);
  write_text(out_, gathered_);
  std::fflush(out_);
  gathered_.clear();
}

void MessagePrinter::finish() {
  if ((warnings_ == 0 && raised_ == 0) || failed_) return;
  const auto count = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text = source_ + ": ";
  if (raised_ > 0) text += count(raised_, "errore", "errori");
  if (raised_ > 0 && warnings_ > 0) text += " e ";
  if (warnings_ > 0) text += count(warnings_, "avviso", "avvisi");
  print(escape_control_bytes(text));
}

bool stop_for_warnings(MessagePrinter& printer, const Options& options) {
  if (options.warnings_are_errors && printer.warnings() > 0) {
    Diagnostic stop;
    stop.text = "avvisi trattati come errori (-Werror)";
    printer.report(stop);
    return true;
  }
  return printer.raised() > 0;
}

}  // namespace basz80
