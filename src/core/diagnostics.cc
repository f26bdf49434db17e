#include "core/diagnostics.h"

#include "core/compilation.h"

namespace basz80 {

void fail(const Compilation& c, const std::string& message) { throw CompileError(message, c.line_number); }

std::optional<WarningKind> warning_kind_named(std::string_view name) {
  for (const WarningKindInfo& info : kWarningKinds)
    if (info.name == name) return info.kind;
  return std::nullopt;
}

std::string_view warning_kind_name(WarningKind kind) {
  for (const WarningKindInfo& info : kWarningKinds)
    if (info.kind == kind) return info.name;
  return {};
}

bool warns(const Compilation& c, WarningKind kind) {
  return c.options.warnings && (c.options.silenced & (1U << static_cast<unsigned>(kind))) == 0;
}

void warn(Compilation& c, WarningKind kind, const std::string& message) {
  warn_at(c, c.line_number, kind, message);
}

void warn_at(Compilation& c, std::int64_t line, WarningKind kind, const std::string& message) {
  if (warns(c, kind)) report_warning(c, {line, kind, message});
}

void report_warning(Compilation& c, Warning warning) {
  ++c.warning_report.count;
  if (c.warning_report.hook)
    c.warning_report.hook(warning_message(c, warning));
  else
    c.warnings.push_back(std::move(warning));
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
  std::string text = c.source_name + ":" + std::to_string(warning.line) + ": avviso: " + warning.message;
  text += " [-W";
  text += warning_kind_name(warning.kind);
  text += ']';
  return escape_control_bytes(text);
}

}  // namespace basz80
