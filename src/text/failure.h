// The one way a run ends early: an error thrown where the fault is found and caught
// once, by the step that turns it into the run's message.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace basz80 {

struct Diagnostic;

/// Line value meaning "the source line being compiled when the failure happened".
inline constexpr std::int64_t kCurrentLine = -1;
/// Line value meaning "no source line": the message names the program instead.
inline constexpr std::int64_t kNoLine = 0;

/// Thrown where a fault is found; caught once by the driver, which ends the run.
class CompileError : public std::runtime_error {
 public:
  explicit CompileError(const std::string& message, std::int64_t line = kCurrentLine)
      : std::runtime_error(message), line_(line) {}
  /// A fault at `line` of another file than the source (a scenario).
  CompileError(std::string file, std::int64_t line, const std::string& message)
      : std::runtime_error(message), line_(line), file_(std::move(file)) {}

  std::int64_t line() const { return line_; }
  /// The file the line belongs to; empty for the source.
  const std::string& file() const { return file_; }
  /// Another program's own words about the fault, shown after the message.
  const std::string& tool_text() const { return tool_text_; }
  const std::string& routine() const { return routine_; }

  CompileError& with_tool_text(std::string text) {
    tool_text_ = std::move(text);
    return *this;
  }
  CompileError& in_routine(std::string name) {
    routine_ = std::move(name);
    return *this;
  }

 private:
  std::int64_t line_;
  std::string file_;
  std::string tool_text_;
  std::string routine_;
};

/// The record of `error`: at `current_line` of `source_name` unless it names another
/// line or file.
Diagnostic diagnostic_of(const CompileError& error, std::string_view source_name, std::int64_t current_line);

}  // namespace basz80
