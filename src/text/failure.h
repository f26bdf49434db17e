// The one way a compilation ends early.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace basz80 {

/// Line value meaning "the source line being compiled when the failure happened".
inline constexpr std::int64_t kCurrentLine = -1;
/// Line value meaning "no source line": the message names the program instead.
inline constexpr std::int64_t kNoLine = 0;

/// Thrown where a fault is found; caught once by the driver, which ends the run.
class CompileError : public std::runtime_error {
 public:
  explicit CompileError(const std::string& message, std::int64_t line = kCurrentLine)
      : std::runtime_error(message), line_(line) {}
  std::int64_t line() const { return line_; }

 private:
  std::int64_t line_;
};

}  // namespace basz80
