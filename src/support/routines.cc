#include "support/routines.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/compilation.h"
#include "core/emit.h"

namespace basz80 {

namespace {

struct RoutineLine {
  bool is_label;  // label lines start in column 1; the others are instruction lines
  std::string_view text;
};

constexpr RoutineLine L(std::string_view text) { return {true, text}; }
constexpr RoutineLine I(std::string_view text) { return {false, text}; }

// clang-format off
// _wait: max(1, A) delays of 96 x 11 inner loop passes.
constexpr RoutineLine kDelay[] = {
    L("_wait:"),
    I("LD B,96"),
    L("_wait1:"),
    I("LD C,11"),
    L("_wait2:"),
    I("DEC C"),
    I("JP NZ,_wait2"),
    I("DEC B"),
    I("JP NZ,_wait1"),
    I("CP 0"),
    I("JP Z,_wait3"),
    I("DEC A"),
    I("JP NZ,_wait"),
    L("_wait3:"),
    I("RET"),
};

// _mtp88: A = low byte of E times C (shift and add over the 8 bits of C).
constexpr RoutineLine kMultiply[] = {
    L("_mtp88:"),
    I("LD B,8"),
    I("LD HL,0"),
    L("_molt88:"),
    I("SRL C"),
    I("JP NC,_no88"),
    I("ADD HL,DE"),
    L("_no88:"),
    I("SLA E"),
    I("RL D"),
    I("DEC B"),
    I("JP NZ,_molt88"),
    I("LD A,L"),
    I("RET"),
};

// _div88: A = HL divided by D (restoring division, 8 quotient bits).
constexpr RoutineLine kDivide[] = {
    L("_div88:"),
    I("LD B,8"),
    I("LD E,0"),
    L("_nbdiv88:"),
    I("ADD HL,HL"),
    I("XOR A"),
    I("SBC HL,DE"),
    I("INC HL"),
    I("JP NC,_ndiv88"),
    I("ADD HL,DE"),
    I("DEC HL"),
    L("_ndiv88:"),
    I("DEC B"),
    I("JP NZ,_nbdiv88"),
    I("LD A,L"),
    I("RET"),
};
// clang-format on

static_assert(std::size(kDelay) == 15 && std::size(kMultiply) == 14 && std::size(kDivide) == 16);

struct Routine {
  bool CompilerState::*used;
  std::span<const RoutineLine> lines;
  std::string_view name;
};

// Written in this order.
const Routine kRoutines[] = {
    {&CompilerState::wait_used, kDelay, "_wait"},
    {&CompilerState::multiply_used, kMultiply, "_mtp88"},
    {&CompilerState::divide_used, kDivide, "_div88"},
};

}  // namespace

std::string_view routine_name(std::int64_t origin) {
  const std::int64_t index = -1 - origin;
  if (index < 0 || index >= static_cast<std::int64_t>(std::size(kRoutines))) return {};
  return kRoutines[index].name;
}

void write_support_routines(Compilation& c) {
  for (const Routine& routine : kRoutines) {
    if (!(c.state.*routine.used)) continue;
    emit_empty_line(c);
    c.facts.routine = -1 - (&routine - kRoutines);
    for (const RoutineLine& line : routine.lines) {
      if (line.is_label)
        emit_label(c, line.text);
      else
        emit_instruction(c, line.text);
    }
    c.facts.routine = 0;
  }
}

}  // namespace basz80
