#include "statements/checks.h"

#include "core/compilation.h"
#include "core/emit.h"
#include "text/text.h"

namespace basz80 {

namespace {
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
}  // namespace

bool looks_numeric(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  const char first = text.front();
  return is_digit(first) || first == '&' || first == '$' || first == '%' || first == '\'' || first == '.';
}

bool is_constant(const Compilation& c, std::string_view name) { return c.names.constants.count(name) != 0; }

void check_loop_limit(Compilation& c, std::string_view limit_text) {
  if (!c.options.warnings) return;
  std::string_view text = trim(limit_text);
  while (!text.empty() && (text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  const bool number = !text.empty() && (is_digit(text.front()) || text.front() == '&' ||
                                        (text.front() == '.' && text.size() > 1 && is_digit(text[1])));
  if (!number) warn(c, "il limite del for non è un numero: vale 0");
}

void check_operand(Compilation& c, std::string_view name, bool is_variable) {
  if (!c.options.warnings) return;
  if (name.empty()) {
    warn(c, is_variable ? "operando mancante: al suo posto c'è il primo byte libero" : "operando mancante");
    return;
  }
  if (is_variable || looks_numeric(name)) return;
  if (is_constant(c, name)) return;
  std::string message = "\"";
  message.append(name);
  message.append("\" non è una variabile dichiarata né una costante: arriva all'assemblatore come simbolo");
  warn(c, message);
}

void note_constant(Compilation& c, std::string_view name) {
  if (c.options.warnings) c.names.constants.emplace(trim(name));
}

void note_label_definition(Compilation& c, std::string_view label) {
  if (c.options.warnings) c.names.labels.emplace(label);
}

void note_label_use(Compilation& c, std::string_view label) {
  if (c.options.warnings) c.names.label_uses.emplace_back(c.line_number, std::string(label));
}

void finish_warnings(Compilation& c) {
  if (!c.options.warnings) return;
  for (const IfEntry& block : c.if_labels.entries)
    warn_at(c, block.line, "blocco if non chiuso da endif alla fine del sorgente");
  for (const LoopEntry& loop : c.loops.entries)
    warn_at(c, loop.line, "ciclo for non chiuso da next alla fine del sorgente");
  for (const auto& [line, label] : c.names.label_uses)
    if (c.names.labels.count(label) == 0)
      warn_at(c, line, "etichetta \"" + label + "\" mai definita nel sorgente");
}

}  // namespace basz80
