#include "text/diagnostic.h"

#include "text/failure.h"
#include "text/swar.h"

namespace basz80 {

namespace {

constexpr std::size_t kToolLines = 3;
constexpr std::size_t kToolLineBytes = 200;

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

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

bool kind_code_differs(WarningKind kind) {
  for (const WarningKindInfo& info : kWarningKinds)
    if (info.kind == kind) return info.code_differs;
  return false;
}

std::string escape_control_bytes(std::string_view text) {
  // The usual message has nothing to escape: copied whole up to the first byte that needs
  // it, found eight bytes at a time. Pushed back a byte at a time, a message cost about
  // 6,200 instructions here, 18 % of all on the nest source of the benchmark at 10^5
  // statements with its 14,521 warnings; about 670 now.
  std::size_t plain = 0;
  for (; text.size() - plain >= 8; plain += 8) {
    const std::uint64_t word = swar::load8(text.data() + plain);
    if (swar::bytes_below(word, 0x20) != 0 || swar::bytes_equal(word, 0x7F) != 0) break;
  }
  while (plain < text.size()) {
    const auto byte = static_cast<unsigned char>(text[plain]);
    if (byte < 0x20 || byte == 0x7F) break;
    ++plain;
  }
  if (plain == text.size()) return std::string(text);
  std::string shown(text.substr(0, plain));
  shown.reserve(text.size() + 8);
  text.remove_prefix(plain);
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

std::string first_lines(std::string_view tool_text) {
  std::string kept;
  std::size_t lines = 0;
  bool cut = false;
  while (!tool_text.empty()) {
    const std::size_t end = tool_text.find('\n');
    const std::string_view line = trimmed(tool_text.substr(0, end));
    tool_text.remove_prefix(end == std::string_view::npos ? tool_text.size() : end + 1);
    if (line.empty()) continue;
    if (lines == kToolLines) {
      cut = true;
      break;
    }
    if (lines++ > 0) kept += " / ";
    kept.append(line.substr(0, kToolLineBytes));
    if (line.size() > kToolLineBytes) cut = true;
  }
  if (cut) kept += " [...]";
  return kept;
}

std::string message_text(const Diagnostic& diagnostic) {
  std::string text = diagnostic.text;
  const std::string tool = first_lines(diagnostic.tool_text);
  if (!tool.empty()) {
    text += ": ";
    text += tool;
  }
  return text;
}

std::string format_diagnostic(const Diagnostic& diagnostic) {
  std::string text;
  if (diagnostic.line > 0 && !diagnostic.file.empty()) {
    text = diagnostic.file;
    text += ':';
    text += std::to_string(diagnostic.line);
  } else {
    text = "basz80";
  }
  text += diagnostic.severity == Severity::error ? ": errore: " : ": avviso: ";
  text += message_text(diagnostic);
  if (diagnostic.kind) {
    text += diagnostic.error_by_option ? " [-Werror=" : " [-W";
    text += warning_kind_name(*diagnostic.kind);
    text += ']';
  }
  if (!diagnostic.hint.empty()) {
    text += " (";
    text += diagnostic.hint;
    text += ')';
  }
  return escape_control_bytes(text);
}

Diagnostic diagnostic_of(const CompileError& error, std::string_view source_name, std::int64_t current_line) {
  Diagnostic d;
  d.file = error.file().empty() ? std::string(source_name) : error.file();
  d.line = error.line() == kCurrentLine ? current_line : error.line();
  d.routine = error.routine();
  d.text = error.what();
  d.tool_text = error.tool_text();
  return d;
}

}  // namespace basz80
