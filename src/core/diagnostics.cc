#include "core/diagnostics.h"

#include "core/compilation.h"

namespace basz80 {

void fail(const Compilation& c, const std::string& message) { throw CompileError(message, c.line_number); }

void warn(Compilation& c, const std::string& message) { warn_at(c, c.line_number, message); }

void warn_at(Compilation& c, std::int64_t line, const std::string& message) {
  if (!c.options.warnings) return;
  ++c.warning_report.count;
  if (c.warning_report.hook)
    c.warning_report.hook(warning_message(c, {line, message}));
  else
    c.warnings.push_back({line, message});
}

std::string escape_control_bytes(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte != 0x7F) {
      shown.push_back(ch);
      continue;
    }
    switch (byte) {
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      case '\t': shown += "\\t"; break;
      default: {
        static constexpr char kDigits[] = "0123456789abcdef";
        shown += "\\x";
        shown.push_back(kDigits[byte >> 4]);
        shown.push_back(kDigits[byte & 15]);
      }
    }
  }
  return shown;
}

std::string error_message(const Compilation& c, const CompileError& error) {
  const std::int64_t line = error.line() == kCurrentLine ? c.line_number : error.line();
  if (line > 0)
    return escape_control_bytes(c.source_name + ":" + std::to_string(line) + ": errore: " + error.what());
  return escape_control_bytes(std::string("basz80: errore: ") + error.what());
}

std::string warning_message(const Compilation& c, const Warning& warning) {
  return escape_control_bytes(c.source_name + ":" + std::to_string(warning.line) +
                              ": avviso: " + warning.message);
}

}  // namespace basz80
