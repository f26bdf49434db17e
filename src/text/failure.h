// The one way a compilation ends early.
#pragma once

#include <stdexcept>
#include <string>

namespace basz80 {

/// Line value meaning "the source line being compiled when the failure happened".
inline constexpr int kCurrentLine = -1;
/// Line value meaning "no source line": the message names the program instead.
inline constexpr int kNoLine = 0;

/// Thrown where a fault is found; caught once by the driver, which ends the run.
class CompileError : public std::runtime_error {
 public:
  explicit CompileError(const std::string& message, int line = kCurrentLine)
      : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

}  // namespace basz80
