// The line model: each statement kind with the operands its compiler cuts, and the
// columns an editor gets back from the views.
#include "core/line_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace basz80 {
namespace {

struct ModelCase {
  std::string line;
  StatementKind kind;
  std::string keyword;
  std::vector<std::string> operands;
};

std::vector<std::string> operand_texts(const LineModel& model) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < model.operand_count; ++i) texts.emplace_back(model.operands[i].text);
  return texts;
}

TEST(LineModel, EachStatementCutsAsItsCompiler) {
  const std::vector<ModelCase> cases = {
      {"x = a + b", StatementKind::assignment, "x", {"x", "a", "b"}},
      {"let x=5", StatementKind::let, "let", {"x", "5"}},
      {"x = a + b - c", StatementKind::assignment, "x", {"x", "a + b", "c"}},  // the last cut decides
      {"x = a and b", StatementKind::assignment, "x", {"x", "a", "b"}},
      {"if a > 10", StatementKind::if_block, "if", {"a", "10"}},
      {"if a", StatementKind::if_block, "if", {}},
      {"for i = 1 to 10", StatementKind::for_loop, "for", {"i", "1", "10"}},
      {"output #1, x", StatementKind::output, "output", {"1", "x"}},
      {"input#2,y", StatementKind::input, "input", {"2", "y"}},
      {"output #1 x", StatementKind::output, "output", {}},
      {"rotate x, l", StatementKind::rotate, "rotate", {"x", "l"}},
      {"static k=&h10", StatementKind::constant, "static", {"k", "&h10"}},
      {"wait 3", StatementKind::wait, "wait", {"3"}},
      {"gosub lampeggia", StatementKind::gosub, "gosub", {"lampeggia"}},
      {"ciclo:", StatementKind::label, "", {"ciclo"}},
      {"rem ciao", StatementKind::rem, "rem", {}},
      {"' ciao", StatementKind::quote_comment, "'", {}},
      {"endif", StatementKind::endif, "endif", {}},
      {"print x", StatementKind::unknown, "print", {}},
  };
  for (const ModelCase& row : cases) {
    SCOPED_TRACE(row.line);
    const LineModel model = read_line_model(row.line);
    EXPECT_EQ(model.kind, row.kind);
    EXPECT_EQ(model.keyword, row.keyword);
    EXPECT_EQ(operand_texts(model), row.operands);
  }
}

TEST(LineModel, NumbersAreReadOnceInEverySpelling) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"wait 10", 10},  {"wait &h1f", 31}, {"wait 0x1f", 31}, {"wait 1fh", 31},
      {"wait $1f", 31}, {"wait %101", 5},  {"wait 'a'", 97},  {"wait conta", std::nullopt},
  };
  for (const auto& [line, value] : cases) {
    SCOPED_TRACE(line);
    const LineModel model = read_line_model(line);
    ASSERT_EQ(model.operand_count, 1);
    EXPECT_EQ(model.operands[0].number(), value);
  }
}

TEST(LineModel, OperandsAreViewsIntoTheLine) {
  const std::string line = "output #1, led";
  const LineModel model = read_line_model(line);
  ASSERT_EQ(model.operand_count, 2);
  EXPECT_EQ(model.operands[0].text.data() - line.data(), 8);
  EXPECT_EQ(model.operands[1].text.data() - line.data(), 11);
}

TEST(LineModel, ALabelKeepsWhatFollowsItsColon) {
  const LineModel model = read_line_model("fine:end");
  EXPECT_EQ(model.kind, StatementKind::label);
  EXPECT_EQ(model.after_label, "end");
}

TEST(LineModel, AnOperatorWithNothingAfterItIsNamed) {
  // The initial assignment of "for x = a and to 5": the word operator's closing blank
  // lies past the end once the right side is trimmed.
  const AssignmentParts parts = split_assignment("x = a and ");
  EXPECT_TRUE(parts.has_equals);
  EXPECT_EQ(parts.missing_operand_after, kAnd);
  EXPECT_EQ(split_assignment("x = a +").missing_operand_after, kOperators.size());
  EXPECT_FALSE(split_assignment("x + 1").has_equals);
}

// Operators are looked for eight bytes at a time: each one must be found wherever it
// falls against those words, also in the last bytes, which the last word sees again.
TEST(LineModel, AnOperatorIsFoundAtEveryPlace) {
  for (std::size_t pad = 0; pad <= 17; ++pad) {
    for (const Operator& op : kOperators) {
      const std::string destination(pad + 1, 'v');
      const std::string statement = destination + " = alfa" + std::string(op.searched) + "beta";
      SCOPED_TRACE(statement);
      const AssignmentParts parts = split_assignment(statement);
      ASSERT_TRUE(parts.has_equals);
      EXPECT_EQ(parts.equals, destination.size() + 1);
      EXPECT_EQ(parts.cut, 1U << operator_index(op.searched));
      EXPECT_EQ(parts.left, "alfa");
      EXPECT_EQ(parts.right, "beta");
      // A word operator's letters without their blanks, or at the very end, are no operator.
      const std::string glued = destination + " = alfa" + std::string(trim(op.searched));
      if (op.searched.front() == ' ') {
        EXPECT_EQ(split_assignment(glued).cut, 0U) << glued;
      }
    }
  }
}

// The compiler reads every line into the same record: nothing of the line before may
// show through, whatever the two lines are.
TEST(LineModel, ARecordReadAgainHoldsOnlyTheNewLine) {
  const std::vector<std::string> lines = {
      "x = a + b - c",   "if a >= 10 and b",    "ciclo:  resto", "x = a and ",
      "output #1, x",    "let y = 0x10",        "if a",          "wait 3",
      "x = 5",           "if a = 1 then b = 2", "endif",         "x = -5",
      "for i = 1 to 10",
  };
  LineModel reused;
  for (const std::string& before : lines) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(before + " | " + line);
      read_line_model_into(before, reused);
      (void)reused.operands[0].number();
      read_line_model_into(line, reused);
      const LineModel fresh = read_line_model(line);
      EXPECT_EQ(reused.kind, fresh.kind);
      EXPECT_EQ(reused.keyword, fresh.keyword);
      EXPECT_EQ(reused.argument, fresh.argument);
      EXPECT_EQ(reused.after_label, fresh.after_label);
      EXPECT_EQ(operand_texts(reused), operand_texts(fresh));
      for (std::size_t i = 0; i < fresh.operand_count; ++i)
        EXPECT_EQ(reused.operands[i].number(), fresh.operands[i].number());
      // The parts of another kind are not read, and need not be the same.
      const bool assignment = fresh.kind == StatementKind::assignment || fresh.kind == StatementKind::let;
      EXPECT_TRUE(!assignment || reused.assignment == fresh.assignment);
      EXPECT_TRUE(fresh.kind != StatementKind::if_block || reused.condition == fresh.condition);
    }
  }
}

// What the checks of an if ask of the condition, found in the cut's own pass.
TEST(LineModel, AConditionNotesWhatItsChecksLookFor) {
  struct Row {
    std::string condition;
    std::size_t first_relation;
    bool paired, word_after, blank_after;
  };
  const std::size_t none = std::string_view::npos;
  const std::vector<Row> rows = {
      {"a > 10", 2, false, false, false},    {"a >= 10", 2, true, false, true},
      {"a != b", 3, true, false, false},     {"a # b", 2, false, false, false},
      {"a=1 and b=2", 1, false, true, true}, {"a = 1 then", 2, false, false, true},
      {"a > 10 x", 2, false, false, true},   {"a=1", 1, false, false, false},
      {"a", none, false, false, false},      {"a =", none, false, false, false},
      {"x or y", none, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.condition);
    const ConditionParts parts = split_condition(row.condition);
    EXPECT_EQ(parts.first_relation, row.first_relation);
    EXPECT_EQ(parts.paired, row.paired);
    EXPECT_EQ(parts.word_after, row.word_after);
    EXPECT_EQ(parts.blank_after, row.blank_after);
  }
}

}  // namespace
}  // namespace basz80
