// The one place that prints the run's messages: every step hands its records here.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/options.h"
#include "text/diagnostic.h"

namespace basz80 {

/// Prints each record as one line on standard error, as it arrives (or gathered, see
/// Gathering), and counts the warnings. Warnings of a kind the options turn off are
/// dropped.
class MessagePrinter : public DiagnosticSink {
 public:
  MessagePrinter(std::FILE* out, const Options& options) : out_(out), options_(options) {}

  /// The file that messages at a line of the source name.
  void set_source(std::string name) { source_ = std::move(name); }
  const std::string& source() const { return source_; }
  /// Lines go to `write` instead (the LED panel keeps its rows below them); empty for
  /// the stream again.
  void divert(std::function<void(const std::string& line)> write) { divert_ = std::move(write); }

  /// Prints a record; a warning becomes an error when -Werror=KIND names its kind, or on
  /// the way to the board when it says the code differs from the line (unless
  /// -Wno-error=KIND keeps its kind a warning).
  void report(const Diagnostic& diagnostic) override;
  /// Warnings printed as warnings.
  std::int64_t warnings() const { return warnings_; }
  /// Warnings printed as errors: the run must not go on to the assembler.
  std::int64_t raised() const { return raised_; }
  /// The closing count, "prog.bas: 3 avvisi" (or "2 errori e 1 avviso" for warnings
  /// printed as errors), when there was a warning; call once, last.
  void finish();

  /// While one lives, lines are gathered and written some 64 KiB at a time, or with the
  /// first line that comes 0.1 s after the oldest one waiting, and the rest when it ends:
  /// for the compile, during which nothing else is printed. The nest source of the benchmark at 10^6
  /// statements (145,671 warnings) took 0.85 s with a write for each line into a file and 0.56 s into
  /// /dev/null, 0.45 s and 0.47 s gathered.
  class Gathering {
   public:
    explicit Gathering(MessagePrinter& printer) : printer_(printer) { printer_.gathering_ = true; }
    ~Gathering() {
      printer_.gathering_ = false;
      printer_.write_gathered();
    }
    Gathering(const Gathering&) = delete;
    Gathering& operator=(const Gathering&) = delete;

   private:
    MessagePrinter& printer_;
  };

 private:
  std::FILE* out_;
  Options options_;
  std::string source_;
  std::function<void(const std::string&)> divert_;
  std::int64_t warnings_ = 0;
  std::int64_t raised_ = 0;
  bool failed_ = false;  // an error of its own was printed: that stays the last line
  bool gathering_ = false;
  std::string gathered_;                                  // lines not written yet while gathering
  std::chrono::steady_clock::time_point gathered_since_;  // when the first of them came

  void print(std::string line);
  void write_gathered();
};

/// True when the run stops for its warnings, the one place that decides it: a warning
/// printed as an error (-Werror=KIND, or the way to the board), or with -Werror any
/// warning, which prints "avvisi trattati come errori (-Werror)".
bool stop_for_warnings(MessagePrinter& printer, const Options& options);

}  // namespace basz80
