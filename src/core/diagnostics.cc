#include "core/diagnostics.h"

#include "core/compilation.h"

namespace basz80 {

void fail(const Compilation& c, const std::string& message) { throw CompileError(message, c.line_number); }

void warn(Compilation& c, const std::string& message) { warn_at(c, c.line_number, message); }

void warn_at(Compilation& c, std::int64_t line, const std::string& message) {
  if (c.options.warnings) c.warnings.push_back({line, message});
}

std::string error_message(const Compilation& c, const CompileError& error) {
  const std::int64_t line = error.line() == kCurrentLine ? c.line_number : error.line();
  if (line > 0) return c.source_name + ":" + std::to_string(line) + ": errore: " + error.what();
  return std::string("basz80: errore: ") + error.what();
}

std::string warning_message(const Compilation& c, const Warning& warning) {
  return c.source_name + ":" + std::to_string(warning.line) + ": avviso: " + warning.message;
}

}  // namespace basz80
