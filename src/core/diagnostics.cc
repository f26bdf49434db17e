#include "core/diagnostics.h"

#include "core/compilation.h"

namespace basz80 {

void fail(const Compilation& c, const std::string& message) { throw CompileError(message, c.line_number); }

bool warns(const Compilation& c, WarningKind kind) {
  return c.options.warnings && (c.options.silenced & kind_bit(kind)) == 0;
}

void warn(Compilation& c, WarningKind kind, const std::string& message, Fix fix) {
  if (warns(c, kind))
    report_warning(c, {c.line_number, kind, message, kind_code_differs(kind), std::move(fix)});
}

void warn_at(Compilation& c, std::int64_t line, WarningKind kind, const std::string& message) {
  if (warns(c, kind)) report_warning(c, {line, kind, message, kind_code_differs(kind)});
}

void warn_dropped(Compilation& c, WarningKind kind, const std::string& message, Fix fix) {
  if (warns(c, kind)) report_warning(c, {c.line_number, kind, message, true, std::move(fix)});
}

void report_warning(Compilation& c, Warning warning) {
  ++c.warning_report.count;
  if (c.warning_report.sink != nullptr)
    c.warning_report.sink->report(warning_diagnostic(c, warning));
  else
    c.warnings.push_back(std::move(warning));
}

Diagnostic error_diagnostic(const Compilation& c, const CompileError& error) {
  return diagnostic_of(error, c.source_name, c.line_number);
}

Diagnostic warning_diagnostic(const Compilation& c, const Warning& warning) {
  Diagnostic d;
  d.severity = Severity::warning;
  d.file = c.source_name;
  d.line = warning.line;
  d.kind = warning.kind;
  d.text = warning.message;
  d.code_differs = warning.code_differs;
  d.fix = warning.fix;
  return d;
}

}  // namespace basz80
