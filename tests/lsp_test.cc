// The language server's pieces that a session does not reach easily: columns in UTF-16,
// documents changed in part, the help of every reserved word, the fix each warning
// carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/compile.h"
#include "lsp/document.h"
#include "lsp/keyword_help.h"
#include "statements/check_support.h"

namespace basz80::lsp {
namespace {

TEST(LspColumns, CountUtf16UnitsAndLoneBytes) {
  struct Row {
    std::string_view line;
    std::size_t bytes;
    std::int64_t units;
  };
  const Row rows[] = {
      {"x = 1", 5, 5},
      {"' caff\xc3\xa8 x", 10, 9},     // è: two bytes, one unit
      {"' \xf0\x9f\x98\x80 x", 8, 6},  // an emoji: four bytes, two units
      {"' \xe8 x", 5, 5},              // code page 850: each byte a unit
      {"' \xc3", 3, 3},                // a sequence cut at the end
  };
  for (const Row& row : rows) {
    EXPECT_EQ(units_of(row.line, row.bytes, Encoding::utf16), row.units) << row.line;
    EXPECT_EQ(bytes_of(row.line, row.units, Encoding::utf16), row.bytes) << row.line;
    EXPECT_EQ(units_of(row.line, row.bytes, Encoding::utf8), static_cast<std::int64_t>(row.bytes));
  }
}

TEST(LspDocument, LinesEndAtCrLfCrOrLfAndChangeInPart) {
  Document document("start\r\nx = 1\rend\n");
  ASSERT_EQ(document.line_count(), 4U);
  EXPECT_EQ(document.line(1), "x = 1");
  EXPECT_EQ(document.line(2), "end");
  EXPECT_EQ(document.line(3), "");
  EXPECT_EQ(document.line_end(), "\r\n");
  document.replace({{1, 4}, {2, 1}}, "2\r\nw", Encoding::utf16);
  EXPECT_EQ(document.text(), "start\r\nx = 2\r\nwnd\n");
}

TEST(LspKeywordHelp, EveryReservedWordHasOne) {
  for (std::string_view keyword : checks::kKeywords) EXPECT_NE(keyword_help(keyword), nullptr) << keyword;
}

}  // namespace
}  // namespace basz80::lsp

namespace basz80 {
namespace {

// Keeps the records a compilation hands over.
struct Kept : DiagnosticSink {
  void report(const Diagnostic& diagnostic) override { records.push_back(diagnostic); }
  std::vector<Diagnostic> records;
};

TEST(WarningFixes, EachWarningThatProposesAChangeCarriesIt) {
  struct Row {
    std::string_view line;
    Fix::Shape shape;
    std::string_view word;
    std::string_view text;
  };
  const Row rows[] = {
      {"ouput #1, 5", Fix::Shape::word, "ouput", "output"},
      {"conta += 1", Fix::Shape::statement, "", "conta = conta + 1"},
      {"conta += a + 1", Fix::Shape::statement, "", "t = a + 1\nconta = conta + t"},
      {"conta--", Fix::Shape::statement, "", "conta = conta - 1"},
      {"output #1, c", Fix::Shape::before, "c", "declare c"},
      {"input #1, b", Fix::Shape::before, "b", "declare b"},
      {"static de=5", Fix::Shape::rename, "de", ""},
      {"ix:", Fix::Shape::rename, "ix", ""},
      {"if (conta = 1)", Fix::Shape::statement, "", "if conta = 1"},
      {"conta = 0b1010", Fix::Shape::word, "0b1010", "%1010"},
      {"if conta = 1\r\nend if", Fix::Shape::statement, "", "endif"},  // the fix is on the line of end
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    Kept kept;
    compile_text("rambottom 32768\r\ndeclare conta\r\ndeclare a\r\n" + std::string(row.line) + "\r\nend\r\n",
                 {}, "p.bas", &kept);
    const auto with_fix = std::find_if(kept.records.begin(), kept.records.end(),
                                       [](const Diagnostic& d) { return d.fix.shape != Fix::Shape::none; });
    ASSERT_NE(with_fix, kept.records.end());
    EXPECT_EQ(with_fix->line, 4 + std::count(row.line.begin(), row.line.end(), '\n'));
    EXPECT_EQ(with_fix->fix.shape, row.shape);
    EXPECT_EQ(with_fix->fix.word, row.word);
    EXPECT_EQ(with_fix->fix.text, row.text);
  }
}

}  // namespace
}  // namespace basz80
