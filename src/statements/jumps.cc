// goto, gosub, end, and sub ... endsub, whose lines collect in the subroutine
// section appended after the main program.
#include <string>

#include "core/compilation.h"
#include "core/emit.h"
#include "statements/checks.h"
#include "statements/habit_checks.h"
#include "statements/mistake_checks.h"
#include "statements/statements.h"

namespace basz80 {

void compile_goto(Compilation& c, std::string_view argument) {
  if (!check_statement_colon(c, "goto", argument)) {
    check_jump_target(c, "goto", argument);
    check_jump_name(c, "goto", argument);
  }
  note_label_use(c, argument);
  emit_instruction(c, "JP ", argument);
}

void compile_gosub(Compilation& c, std::string_view argument) {
  if (!check_statement_colon(c, "gosub", argument)) {
    check_jump_target(c, "gosub", argument);
    check_jump_name(c, "gosub", argument);
  }
  note_call(c);
  note_label_use(c, argument);
  emit_instruction(c, "CALL ", argument);
}

void compile_sub(Compilation& c, std::string_view argument) {
  if (c.state.output_channel == Channel::subroutines)
    warn(c, WarningKind::structure,
         "sub \"" + std::string(argument) + "\" mentre la sub \"" + c.open_sub_name + "\" (riga " +
             std::to_string(c.open_sub_line) + ") è ancora aperta: manca endsub prima di questa riga");
  if (argument.empty())
    warn(c, WarningKind::structure,
         "sub senza nome: l'assemblatore rifiuterà la riga; scrivere \"sub nome\"");
  check_sub_name(c, argument);
  check_sub_definition(c, argument);
  c.state.output_channel = Channel::subroutines;
  c.open_sub_name = std::string(argument);
  c.open_sub_line = c.line_number;
  note_label_definition(c, argument);
  if (c.facts.enabled) c.facts.labels.emplace_back(argument, c.line_number);
  emit_label(c, argument, ":");
}

void compile_endsub(Compilation& c, std::string_view) {
  if (c.state.output_channel != Channel::subroutines)
    warn(
        c, WarningKind::structure,
        "endsub senza una sub aperta: scrive un RET in mezzo al programma principale, che lì termina in modo "
        "imprevisto");
  emit_instruction(c, "RET");
  c.state.output_channel = Channel::listing;
}

void compile_end(Compilation& c, std::string_view argument) {
  if (!argument.empty() && argument.front() != ';' && argument.front() != '\'' &&
      argument.rfind("rem", 0) != 0 && !check_end_habit(c, argument))
    warn_dropped(
        c, WarningKind::structure,
        "il testo dopo end viene ignorato: end ferma il programma (per chiudere un if si usa endif)");
  emit_instruction(c, c.options.end_instruction);
}

}  // namespace basz80
