// goto, gosub, end, and sub ... endsub, whose lines collect in the subroutine
// section appended after the main program.
#include <string>

#include "core/compilation.h"
#include "core/emit.h"
#include "statements/checks.h"
#include "statements/statements.h"

namespace basz80 {

void compile_goto(Compilation& c, std::string_view argument) {
  note_label_use(c, argument);
  emit_instruction(c, "JP ", argument);
}

void compile_gosub(Compilation& c, std::string_view argument) {
  note_label_use(c, argument);
  emit_instruction(c, "CALL ", argument);
}

void compile_sub(Compilation& c, std::string_view argument) {
  c.state.output_channel = 3;
  c.open_sub_name = std::string(argument);
  c.open_sub_line = c.line_number;
  note_label_definition(c, argument);
  emit_label(c, argument, ":");
}

void compile_endsub(Compilation& c, std::string_view) {
  emit_instruction(c, "RET");
  c.state.output_channel = 2;
}

void compile_end(Compilation& c, std::string_view argument) {
  if (!argument.empty())
    warn(c, "testo dopo end ignorato: end compila HALT (per chiudere un if si usa endif)");
  emit_instruction(c, "HALT");
}

}  // namespace basz80
