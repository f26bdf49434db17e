// The operators of an assignment and the relations of an if: the tables that the
// statement compilers search, cut and code by.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace basz80 {

struct Operator {
  std::string_view searched;     // word operators carry a blank on each side
  std::string_view instruction;  // for the add-and-logic group; the call otherwise
};

// Searched, cut and coded in this order.
constexpr std::array<Operator, 7> kOperators = {{
    {"+", "ADD A,B"},
    {"-", "SUB B"},
    {" and ", "AND B"},
    {" xor ", "XOR B"},
    {" or ", "OR B"},
    {"*", "CALL _mtp88"},
    {"/", "CALL _div88"},
}};

// The position of an operator in kOperators.
constexpr std::size_t operator_index(std::string_view searched) {
  for (std::size_t i = 0; i < kOperators.size(); ++i)
    if (kOperators[i].searched == searched) return i;
  return kOperators.size();
}
constexpr std::size_t kAdd = operator_index("+");
constexpr std::size_t kSubtract = operator_index("-");
constexpr std::size_t kAnd = operator_index(" and ");
constexpr std::size_t kXor = operator_index(" xor ");
constexpr std::size_t kOr = operator_index(" or ");
constexpr std::size_t kMultiply = operator_index("*");
constexpr std::size_t kDivide = operator_index("/");
constexpr std::size_t kGroupEnd = kMultiply;  // operators before this share one load sequence
static_assert(kAdd < kGroupEnd && kSubtract < kGroupEnd && kAnd < kGroupEnd && kXor < kGroupEnd &&
                  kOr < kGroupEnd && kDivide == kOperators.size() - 1,
              "the add-and-logic group comes first in kOperators, then multiply, then divide");

// After CP B the flags hold left minus right. The first jump steps over the JP that
// follows it ($+5: its own two bytes and the JP's three) when the relation holds.
struct TestGroup {
  std::string_view relation;
  std::string_view enter_jump;
  bool leave_on_carry;  // ">" must also leave when left is below right
};

// Tested, and the cut made, in this order.
constexpr std::array<TestGroup, 4> kTestGroups = {{
    {"=", "JR Z,$+5", false},
    {">", "JR NZ,$+5", true},
    {"<", "JR C,$+5", false},
    {"#", "JR NZ,$+5", false},
}};
constexpr std::size_t kNotEqual = 3;
static_assert(kTestGroups[kNotEqual].relation == "#");

/// True for a name that holds no blank, operator or relation, so that a statement
/// built around it parses the obvious way.
constexpr bool is_plain_name(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name) {
    if (ch == ' ' || ch == '=') return false;
    for (const Operator& op : kOperators)
      if (op.searched.size() == 1 && op.searched[0] == ch) return false;
    for (const TestGroup& group : kTestGroups)
      if (group.relation[0] == ch) return false;
  }
  return true;
}
static_assert(is_plain_name("x1") && !is_plain_name("a b") && !is_plain_name("a#") && !is_plain_name("a*"));

}  // namespace basz80
