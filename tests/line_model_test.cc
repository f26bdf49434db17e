// The line model: each statement kind with the operands its compiler cuts, and the
// columns an editor gets back from the views.
#include "core/line_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace basz80
