// input #PORT, VAR and output #PORT, VALUE: one byte through A and an immediate port.
#include <string>

#include "core/compilation.h"
#include "core/emit.h"
#include "core/line_model.h"
#include "statements/checks.h"
#include "statements/statements.h"
#include "symbols/variables.h"
#include "text/number.h"
#include "text/text.h"

namespace basz80 {

namespace {

struct PortArgument {
  std::string_view port;
  std::string_view operand;
};

PortArgument port_argument(Compilation& c, const LineModel& line, const char* statement) {
  if (line.operand_count < 2) fail(c, std::string("manca \",\" nell'istruzione ") + statement);
  return {line.operands[0].text, line.operands[1].text};
}

std::string_view trim_parentheses(std::string_view operand) { return operand.substr(1, operand.size() - 2); }

}  // namespace

void compile_input(Compilation& c, const LineModel& line) {
  const PortArgument a = port_argument(c, line, "input");
  const std::optional<int> slot = find_variable(c, a.operand);
  check_port(c, a.port);
  check_operand(c, a.operand, slot.has_value(), OperandUse::memory_write);
  // The memory operand without its parentheses.
  const OperandText operand = slot ? address_operand(c, *slot) : OperandText::as_written(a.operand);
  const std::string_view address = slot ? trim_parentheses(operand.view()) : operand.view();
  emit_instruction(c, "IN A,(", a.port, ")");
  emit_instruction(c, "LD (", address, "),A");
}

void compile_output(Compilation& c, const LineModel& line) {
  const PortArgument a = port_argument(c, line, "output");
  const std::optional<int> slot = find_variable(c, a.operand);
  check_port(c, a.port);
  check_operand(c, a.operand, slot.has_value(), OperandUse::byte);
  const OperandText operand = slot ? address_operand(c, *slot) : OperandText::as_written(a.operand);
  emit_instruction(c, "LD A,", operand.view());
  emit_instruction(c, "OUT (", a.port, "),A");
}

}  // namespace basz80
