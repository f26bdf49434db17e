// declare NAME and static NAME=VALUE: an allocation comment and an equate line.
#include <string>

#include "core/compilation.h"
#include "core/emit.h"
#include "core/line_model.h"
#include "statements/checks.h"
#include "statements/mistake_checks.h"
#include "statements/statements.h"
#include "text/text.h"

namespace basz80 {

namespace {

void declare(Compilation& c, std::string_view name, bool by_declare) {
  if (c.variables.contains(name)) {
    std::string message = "variabile \"";
    message.append(name);
    message.append("\" già dichiarata: riceve un secondo indirizzo mai usato");
    warn(c, WarningKind::variable, message);
  }
  note_declaration(c, name, by_declare);
  const int slot = c.variables.add(name);
  if (c.facts.enabled) c.facts.variable_lines.push_back(c.line_number);
  emit_label_items(c, "; variabile > ", name, " < allocata in ", NumberItem(variable_address(c, slot)));
}

}  // namespace

void declare_variable(Compilation& c, std::string_view name) { declare(c, name, true); }

void declare_on_the_spot(Compilation& c, std::string_view name) { declare(c, name, false); }

void compile_static(Compilation& c, const LineModel& line) {
  if (c.state.start_seen) {
    warn_dropped(c, WarningKind::structure,
                 "static dopo start viene ignorato: le costanti vanno prima di start");
    return;
  }
  if (line.operand_count < 2) fail(c, "manca \"=\" nell'istruzione static");
  const std::string_view name = line.operands[0].text;
  const std::string_view value = line.operands[1].text;
  note_constant(c, name, value);
  check_constant_name(c, name);
  emit_equate(c, name, value);
  c.constant_values.insert_or_assign(std::string(trim(name)), std::string(value));
}

}  // namespace basz80
