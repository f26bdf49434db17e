#include "scanner/scanner.h"

#include <array>
#include <cstdint>
#include <string>

#include "core/compilation.h"
#include "core/diagnostics.h"
#include "core/emit.h"
#include "statements/checks.h"
#include "statements/habit_checks.h"
#include "statements/statements.h"
#include "symbols/variables.h"
#include "text/text.h"

namespace basz80 {

namespace {

using StatementCompiler = void (*)(Compilation&, std::string_view);

// What a statement does to the flow of the main program, for the warning about a
// program that runs on into its subroutines.
enum class Flow {
  none,     ///< produces no code, or runs elsewhere (comments, declarations, sub, endsub)
  goes_on,  ///< execution goes on to the next line
  stops,    ///< execution does not reach the next line (end, goto; an asm block is trusted)
};

struct Statement {
  std::string_view keyword;
  StatementCompiler compile;
  Flow flow;
};

// Compared in this order with the whole keyword.
constexpr std::array<Statement, 23> kStatements = {{
    {"rotate", compile_rotate, Flow::goes_on},
    {"if", compile_if, Flow::goes_on},
    {"for", compile_for, Flow::goes_on},
    {"next", compile_next, Flow::goes_on},
    {"endif", compile_endif, Flow::goes_on},
    {"else", compile_else, Flow::goes_on},
    {"asm", compile_asm_block, Flow::stops},
    {"rem", compile_comment, Flow::none},
    {"'", compile_comment, Flow::none},
    {"sub", compile_sub, Flow::none},
    {"endsub", compile_endsub, Flow::none},
    {"ramtop", compile_ramtop, Flow::none},
    {"rambottom", compile_rambottom, Flow::none},
    {"static", compile_static, Flow::none},
    {"declare", declare_variable, Flow::none},
    {"let", compile_assignment, Flow::goes_on},
    {"start", compile_start, Flow::goes_on},
    {"input", compile_input, Flow::goes_on},
    {"output", compile_output, Flow::goes_on},
    {"goto", compile_goto, Flow::stops},
    {"gosub", compile_gosub, Flow::goes_on},
    {"wait", compile_wait, Flow::goes_on},
    {"end", compile_end, Flow::stops},
}};

// The statements by the first byte of their keyword, in table order: a line is
// compared with at most kMaxPerFirstByte keywords.
constexpr std::size_t kMaxPerFirstByte = 4;
struct KeywordIndex {
  std::array<std::array<std::uint8_t, kMaxPerFirstByte>, 256> statements{};
  std::array<std::uint8_t, 256> count{};
};

constexpr bool first_bytes_fit_the_index() {
  std::array<std::size_t, 256> count{};
  for (const Statement& statement : kStatements)
    if (++count[static_cast<unsigned char>(statement.keyword[0])] > kMaxPerFirstByte) return false;
  return true;
}
static_assert(first_bytes_fit_the_index(),
              "more keywords share a first byte than the keyword index holds: raise kMaxPerFirstByte");

constexpr KeywordIndex make_keyword_index() {
  KeywordIndex index;
  for (std::size_t i = 0; i < kStatements.size(); ++i) {
    const auto first = static_cast<unsigned char>(kStatements[i].keyword[0]);
    index.statements[first][index.count[first]++] = static_cast<std::uint8_t>(i);
  }
  return index;
}
constexpr KeywordIndex kKeywordIndex = make_keyword_index();

const Statement* find_statement(std::string_view keyword) {
  if (keyword.empty()) return nullptr;
  const auto first = static_cast<unsigned char>(keyword[0]);
  for (std::uint8_t k = 0; k < kKeywordIndex.count[first]; ++k) {
    const Statement& statement = kStatements[kKeywordIndex.statements[first][k]];
    if (same_text(statement.keyword, keyword)) return &statement;
  }
  return nullptr;
}

}  // namespace

void compile_line(Compilation& c, std::string_view line) {
  c.names.statement = line;
  // The first blank decides alone; "#" and ":" matter only on a line without one.
  std::string_view keyword;
  std::string_view argument;
  if (const std::size_t blank = find_byte(line, ' '); blank != std::string_view::npos) {
    keyword = line.substr(0, blank);
    argument = trim(line.substr(blank + 1));
  } else if (const std::size_t hash = find_byte(line, '#'); hash != std::string_view::npos) {
    keyword = line.substr(0, hash);
    argument = trim(line.substr(hash));
  } else if (const std::size_t colon = find_byte(line, ':'); colon != std::string_view::npos) {
    if (colon + 1 < line.size())
      warn_dropped(c, WarningKind::structure,
                   "il testo dopo \"" + std::string(line.substr(0, colon + 1)) +
                       "\" viene ignorato: un'etichetta va da sola sulla riga");
    check_statement_line(c, line.substr(0, colon), {});
    write_label(c, line.substr(0, colon));
    note_main_statement(c, false);
    return;
  } else {
    keyword = line;
  }

  if (const Statement* statement = find_statement(keyword)) {
    if (c.options.warnings) check_statement_line(c, line, keyword);
    if (statement->flow != Flow::none) note_main_statement(c, statement->flow == Flow::stops);
    statement->compile(c, argument);
    return;
  }
  if (c.options.warnings && find_byte(line, '=') != std::string_view::npos) {
    check_numbered_line(c, keyword);
    check_statement_line(c, line, keyword);
  }
  if (compile_assignment_if_any(c, trim(line))) {
    note_main_statement(c, false);
    return;
  }
  if (!check_ignored_habit(c, line)) warn_ignored_line(c, line, keyword);
  check_statement_line(c, line, keyword);
}

void scan_source(Compilation& c) {
  while (!c.source.at_end()) {
    ++c.line_number;
    const LineBytes read = c.source.next_line();
    if (c.options.annotate) c.raw_line.assign(read);
    // The indentation at both ends does not fold and does not decide how the rest folds.
    const std::string_view line = trim_indentation(read);
    if (line.empty()) continue;
    c.plain_line = read.plain;
    if (read.needs_fold) {
      // Letters in quotes are folded too: the warning needs them as they were.
      if (c.options.warnings && (find_byte(line, '\'') != std::string_view::npos ||
                                 find_byte(line, '"') != std::string_view::npos)) {
        c.built_statement.assign(line);
        fold_case(read.data + (line.data() - read.data), line.size());
        if (line.rfind("rem", 0) != 0 && line.front() != '\'' &&
            !check_double_quoted_letter(c, line, c.built_statement))
          check_quoted_letters(c, c.built_statement);
      } else {
        fold_case(read.data + (line.data() - read.data), line.size());
      }
    }
    c.annotation_pending = c.options.annotate;
    compile_line(c, line);
    flush_annotation(c);
  }
}

}  // namespace basz80
