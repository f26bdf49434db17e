// The one place that prints the run's messages: every step hands its records here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/options.h"
#include "text/diagnostic.h"

namespace basz80 {

/// Prints each record as one line on standard error, as it arrives, and counts the
/// warnings. Warnings of a kind the options turn off are dropped.
class MessagePrinter : public DiagnosticSink {
 public:
  MessagePrinter(std::FILE* out, const Options& options) : out_(out), options_(options) {}

  /// The file that messages at a line of the source name.
  void set_source(std::string name) { source_ = std::move(name); }
  const std::string& source() const { return source_; }
  /// Lines go to `write` instead (the LED panel keeps its rows below them); empty for
  /// the stream again.
  void divert(std::function<void(const std::string& line)> write) { divert_ = std::move(write); }

  void report(const Diagnostic& diagnostic) override;
  std::int64_t warnings() const { return warnings_; }

 private:
  std::FILE* out_;
  Options options_;
  std::string source_;
  std::function<void(const std::string&)> divert_;
  std::int64_t warnings_ = 0;
};

/// With -Werror, ends the run once there has been a warning: the one place that does.
void stop_if_warnings_are_errors(const MessagePrinter& printer, const Options& options);

}  // namespace basz80
