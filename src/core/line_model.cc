#include "core/line_model.h"

#include "text/number_reader.h"
#include "text/swar.h"
#include "text/text.h"

namespace basz80 {

const std::array<KeywordRow, 23> kKeywordRows = {{
    {"rotate", StatementKind::rotate},
    {"if", StatementKind::if_block},
    {"for", StatementKind::for_loop},
    {"next", StatementKind::next},
    {"endif", StatementKind::endif},
    {"else", StatementKind::else_branch},
    {"asm", StatementKind::asm_block},
    {"rem", StatementKind::rem},
    {"'", StatementKind::quote_comment},
    {"sub", StatementKind::sub},
    {"endsub", StatementKind::endsub},
    {"ramtop", StatementKind::ramtop},
    {"rambottom", StatementKind::rambottom},
    {"static", StatementKind::constant},
    {"declare", StatementKind::declare},
    {"let", StatementKind::let},
    {"start", StatementKind::start},
    {"input", StatementKind::input},
    {"output", StatementKind::output},
    {"goto", StatementKind::goto_jump},
    {"gosub", StatementKind::gosub},
    {"wait", StatementKind::wait},
    {"end", StatementKind::end},
}};

namespace {

// The keywords by the first byte of their keyword, in table order: a line is compared
// with at most kMaxPerFirstByte keywords.
constexpr std::size_t kMaxPerFirstByte = 4;
struct KeywordIndex {
  std::array<std::array<std::uint8_t, kMaxPerFirstByte>, 256> rows{};
  std::array<std::uint8_t, 256> count{};
};

KeywordIndex make_keyword_index() {
  KeywordIndex index;
  for (std::size_t i = 0; i < kKeywordRows.size(); ++i) {
    const auto first = static_cast<unsigned char>(kKeywordRows[i].keyword[0]);
    index.rows[first][index.count[first]++] = static_cast<std::uint8_t>(i);
  }
  return index;
}
const KeywordIndex kKeywordIndex = make_keyword_index();

// The bytes locate_operators stops at: "=", the symbol operators and the blank that
// starts a word operator.
constexpr std::array<bool, 256> make_operator_bytes() {
  std::array<bool, 256> marks{};
  marks['='] = true;
  for (const Operator& op : kOperators) marks[static_cast<unsigned char>(op.searched[0])] = true;
  return marks;
}
constexpr std::array<bool, 256> kOperatorBytes = make_operator_bytes();

// The first position of each operator's searched text, and of the "=", as find_text
// from 1 would give them, in one pass over the statement.
std::array<int, kOperators.size()> locate_operators(std::string_view s, int& equals) {
  std::array<int, kOperators.size()> position{};
  auto note = [&](std::size_t op, std::size_t i) {
    if (position[op] == 0) position[op] = static_cast<int>(i + 1);
  };
  auto word_at = [&](std::size_t i, std::string_view word) { return s.compare(i, word.size(), word) == 0; };
  // A blank that may start a word operator: the byte after it opens one of them.
  auto at_blank = [&](std::size_t i) {
    for (const std::size_t word : {kAnd, kXor, kOr})
      if (s[i + 1] == kOperators[word].searched[1] && word_at(i, kOperators[word].searched)) note(word, i);
  };
  if (swar::kLittleEndian && s.size() >= 8) {
    // Eight bytes at a time, without a branch for each byte that is a blank or an
    // operator: the byte loop below dispatches on each of them through a jump table.
    // On the benchmark mix this function's samples fell by a quarter (perf, 6 runs
    // each), though callgrind counts about as many instructions.
    const char* const p = s.data();
    const std::size_t n = s.size();
    auto scan = [&](std::size_t at) {
      const std::uint64_t w = swar::load8(p + at);
      auto first = [&](std::uint64_t flags, int& where) {
        if (flags != 0 && where == 0) where = static_cast<int>(at + swar::first_flagged(flags) + 1);
      };
      first(swar::exact_bytes_equal(w, '='), equals);
      first(swar::exact_bytes_equal(w, '+'), position[kAdd]);
      first(swar::exact_bytes_equal(w, '-'), position[kSubtract]);
      first(swar::exact_bytes_equal(w, '*'), position[kMultiply]);
      first(swar::exact_bytes_equal(w, '/'), position[kDivide]);
      // The byte after each of the eight; the last byte of the statement has none.
      const std::uint64_t next =
          (w >> 8) | (at + 8 < n ? std::uint64_t{static_cast<unsigned char>(p[at + 8])} << 56 : 0);
      std::uint64_t blanks = swar::exact_bytes_equal(w, ' ') &
                             (swar::exact_bytes_equal(next, 'a') | swar::exact_bytes_equal(next, 'x') |
                              swar::exact_bytes_equal(next, 'o'));
      for (; blanks != 0; blanks &= blanks - 1) at_blank(at + swar::first_flagged(blanks));
    };
    // The last word ends with the statement and may see bytes again: only a first
    // place is noted, so a byte seen twice changes nothing.
    for (std::size_t at = 0; at + 8 < n; at += 8) scan(at);
    scan(n - 8);
    return position;
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!kOperatorBytes[static_cast<unsigned char>(s[i])]) continue;
    switch (s[i]) {
      case '=':
        if (equals == 0) equals = static_cast<int>(i + 1);
        break;
      case '+': note(kAdd, i); break;
      case '-': note(kSubtract, i); break;
      case '*': note(kMultiply, i); break;
      case '/': note(kDivide, i); break;
      default:  // a blank
        if (i + 1 == s.size()) break;
        at_blank(i);
        break;
    }
  }
  return position;
}

// The test group of each byte that is a relation, kHabitMark for the bytes of "&&",
// "||" and ":", which other languages put in a condition, -1 for the others.
constexpr std::size_t kHabitMark = kTestGroups.size();
constexpr std::array<std::int8_t, 256> make_relation_groups() {
  std::array<std::int8_t, 256> groups{};
  groups.fill(-1);
  for (std::size_t i = 0; i < kTestGroups.size(); ++i)
    groups[static_cast<unsigned char>(kTestGroups[i].relation[0])] = static_cast<std::int8_t>(i);
  for (unsigned char ch : std::string_view("&|:")) groups[ch] = static_cast<std::int8_t>(kHabitMark);
  return groups;
}
constexpr std::array<std::int8_t, 256> kRelationGroup = make_relation_groups();

void add_operand(LineModel& model, std::string_view text) {
  model.operands[model.operand_count++].reset(text);
}

// LEFT, RIGHT at the first comma of `text`, each trimmed.
void split_at_comma(LineModel& model, std::string_view text) {
  const int comma = find_text(1, text, ",");
  if (comma == 0) return;
  add_operand(model, trim(left_text(text, comma - 1)));
  add_operand(model, trim(right_text(text, static_cast<int>(text.size()) - comma)));
}

// PORT, VALUE after an optional "#": input and output.
void split_port(LineModel& model) {
  const std::string_view argument = model.argument;
  const int h = find_text(1, argument, "#");
  split_at_comma(model, right_text(argument, static_cast<int>(argument.size()) - h));
}

// static NAME=VALUE, both as written.
void split_constant(LineModel& model) {
  const std::string_view argument = model.argument;
  const int p = find_text(1, argument, "=");
  if (p == 0) return;
  add_operand(model, left_text(argument, p - 1));
  add_operand(model, right_text(argument, static_cast<int>(argument.size()) - p));
}

// for VAR = START to LIMIT, each trimmed.
void split_loop(LineModel& model) {
  const std::string_view argument = model.argument;
  const int to = find_text(1, argument, " to ");
  const int equals = find_text(1, argument, "=");
  if (to == 0 || equals == 0 || equals > to) return;
  add_operand(model, trim(left_text(argument, equals - 1)));
  add_operand(model,
              trim(argument.substr(static_cast<std::size_t>(equals), static_cast<std::size_t>(to - equals))));
  add_operand(model, trim(argument.substr(static_cast<std::size_t>(to) + 3)));
}

void split_assignment_operands(LineModel& model, std::string_view statement) {
  split_assignment_into(statement, model.assignment);
  const AssignmentParts& parts = model.assignment;
  if (!parts.has_equals) return;
  add_operand(model, parts.destination);
  if (parts.cut == 0) {
    add_operand(model, parts.right_side);
  } else {
    add_operand(model, parts.left);
    add_operand(model, parts.right);
  }
}

}  // namespace

const std::optional<std::int64_t>& Operand::number() const {
  if (!number_read_) {
    number_ = read_integer(text, kAssemblerSpellings);
    number_read_ = true;
  }
  return number_;
}

StatementKind statement_of_keyword(std::string_view keyword) {
  if (keyword.empty()) return StatementKind::unknown;
  const auto first = static_cast<unsigned char>(keyword[0]);
  for (std::uint8_t k = 0; k < kKeywordIndex.count[first]; ++k) {
    const KeywordRow& row = kKeywordRows[kKeywordIndex.rows[first][k]];
    if (same_text(row.keyword, keyword)) return row.kind;
  }
  return StatementKind::unknown;
}

AssignmentParts split_assignment(std::string_view statement) {
  AssignmentParts parts;
  split_assignment_into(statement, parts);
  return parts;
}

void split_assignment_into(std::string_view statement, AssignmentParts& parts) {
  parts.has_equals = false;
  // One at a time: chained, GCC 12 stores one and reads it back for the others, which waits.
  parts.destination = {};
  parts.right_side = {};
  parts.left = {};
  parts.right = {};
  parts.any_operator = false;
  parts.cut = 0;
  parts.missing_operand_after = kOperators.size();
  int e = 0;
  const std::array<int, kOperators.size()> position = locate_operators(statement, e);
  if (e == 0) return;
  parts.has_equals = true;
  parts.equals = static_cast<std::size_t>(e - 1);
  parts.destination = trim(left_text(statement, e - 1));
  const std::string_view after_trailing =
      trim_right(right_text(statement, static_cast<int>(statement.size()) - e));
  parts.right_side = trim_left(after_trailing);
  const int leading_blanks = static_cast<int>(after_trailing.size() - parts.right_side.size());
  const int length = static_cast<int>(parts.right_side.size());
  for (std::size_t i = 0; i < kOperators.size(); ++i) {
    parts.offset[i] = position[i] == 0 ? 0 : position[i] - e - leading_blanks;
    parts.any_operator = parts.any_operator || parts.offset[i] != 0;
    if (parts.offset[i] > 0) parts.cut |= 1U << i;
  }
  for (std::size_t i = 0; i < kOperators.size(); ++i) {
    const int d = parts.offset[i];
    if (d <= 0) continue;
    const int tail = length - d - static_cast<int>(kOperators[i].searched.size() - 1);
    if (tail < 0) {
      parts.missing_operand_after = i;
      break;
    }
    parts.left = trim(left_text(parts.right_side, d - 1));
    parts.right = trim(right_text(parts.right_side, tail));
  }
}

ConditionParts split_condition(std::string_view condition) {
  ConditionParts parts;
  split_condition_into(condition, parts);
  return parts;
}

void split_condition_into(std::string_view condition, ConditionParts& parts) {
  parts = ConditionParts{};
  // The first position of each relation, and of a byte of a habit, in one pass.
  std::array<int, kTestGroups.size() + 1> position{};
  for (std::size_t at = 0; at < condition.size(); ++at) {
    const char ch = condition[at];
    const int group = kRelationGroup[static_cast<unsigned char>(ch)];
    if (group >= 0 && position[static_cast<std::size_t>(group)] == 0)
      position[static_cast<std::size_t>(group)] = static_cast<int>(at + 1);
    if (at + 1 == condition.size()) break;
    const char next = condition[at + 1];
    if (ch == '=' || ch == '<' || ch == '>' || ch == '!' || ch == '#') {
      if (parts.first_relation == std::string_view::npos && ch != '!') parts.first_relation = at;
      parts.paired = parts.paired || (ch != '#' && (next == '=' || next == '<' || next == '>'));
    } else if (ch == ' ') {
      parts.word_after = parts.word_after || next == 'a' || next == 'o';
      parts.blank_after = parts.blank_after || (parts.first_relation != std::string_view::npos &&
                                                at > parts.first_relation + 1 && next != ' ');
    }
  }
  parts.habit_marks = position[kHabitMark] != 0;
  int cut = 0;
  for (std::size_t i = 0; i < kTestGroups.size(); ++i) {
    if (position[i] == 0) continue;
    cut = position[i];
    parts.relations |= 1U << i;
  }
  if (cut == 0) return;
  parts.left = trim(left_text(condition, cut - 1));
  parts.right = trim(right_text(condition, static_cast<int>(condition.size()) - cut));
}

LineModel read_line_model(std::string_view statement) {
  LineModel model;
  read_line_model_into(statement, model);
  return model;
}

// The record of the line before is written over, not made anew: zeroing its 370 bytes
// (a rep stos and the stores after it) took half of this function's samples (perf).
void read_line_model_into(std::string_view statement, LineModel& model) {
  // Built from its two parts: assigned whole, GCC 12 stores the argument's registers and
  // reads them back as one 16-byte word, which waits for both stores (a third of what
  // was left of this function's samples).
  model.text = std::string_view(statement.data(), statement.size());
  model.kind = StatementKind::unknown;
  model.keyword = {};
  model.argument = {};
  model.operand_count = 0;
  model.after_label = {};
  // The first blank decides alone; "#" and ":" matter only on a line without one.
  if (const std::size_t blank = find_byte(statement, ' '); blank != std::string_view::npos) {
    model.keyword = statement.substr(0, blank);
    model.argument = trim(statement.substr(blank + 1));
  } else if (const std::size_t hash = find_byte(statement, '#'); hash != std::string_view::npos) {
    model.keyword = statement.substr(0, hash);
    model.argument = trim(statement.substr(hash));
  } else if (const std::size_t colon = find_byte(statement, ':'); colon != std::string_view::npos) {
    model.kind = StatementKind::label;
    model.after_label = statement.substr(colon + 1);
    add_operand(model, statement.substr(0, colon));
    return;
  } else {
    model.keyword = statement;
  }
  model.kind = statement_of_keyword(model.keyword);
  switch (model.kind) {
    case StatementKind::let: split_assignment_operands(model, model.argument); break;
    case StatementKind::if_block:
      split_condition_into(model.argument, model.condition);
      if (model.condition.relations != 0) {
        add_operand(model, model.condition.left);
        add_operand(model, model.condition.right);
      }
      break;
    case StatementKind::for_loop: split_loop(model); break;
    case StatementKind::input:
    case StatementKind::output: split_port(model); break;
    case StatementKind::rotate: split_at_comma(model, model.argument); break;
    case StatementKind::constant: split_constant(model); break;
    case StatementKind::goto_jump:
    case StatementKind::gosub:
    case StatementKind::wait:
    case StatementKind::declare:
    case StatementKind::sub:
    case StatementKind::ramtop:
    case StatementKind::rambottom: add_operand(model, model.argument); break;
    case StatementKind::unknown:
      if (find_byte(statement, '=') != std::string_view::npos) {
        model.kind = StatementKind::assignment;
        split_assignment_operands(model, trim(statement));
      }
      break;
    default: break;
  }
}

}  // namespace basz80
