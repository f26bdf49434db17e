#include "scanner/scanner.h"

#include <array>
#include <cstdint>
#include <string>

#include "core/compilation.h"
#include "core/emit.h"
#include "statements/checks.h"
#include "statements/passthrough.h"
#include "statements/statements.h"
#include "symbols/variables.h"
#include "text/text.h"

namespace basz80 {

namespace {

using StatementCompiler = void (*)(Compilation&, std::string_view);

struct Statement {
  std::string_view keyword;
  StatementCompiler compile;
};

// Compared in this order with the whole keyword.
constexpr std::array<Statement, 23> kStatements = {{
    {"rotate", compile_rotate},
    {"if", compile_if},
    {"for", compile_for},
    {"next", compile_next},
    {"endif", compile_endif},
    {"else", compile_else},
    {"asm", compile_asm_block},
    {"rem", compile_comment},
    {"'", compile_comment},
    {"sub", compile_sub},
    {"endsub", compile_endsub},
    {"ramtop", compile_ramtop},
    {"rambottom", compile_rambottom},
    {"static", compile_static},
    {"declare", declare_variable},
    {"let", compile_assignment},
    {"start", compile_start},
    {"input", compile_input},
    {"output", compile_output},
    {"goto", compile_goto},
    {"gosub", compile_gosub},
    {"wait", compile_wait},
    {"end", compile_end},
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

void warn_unrecognised(Compilation& c, std::string_view line, std::string_view keyword) {
  if (!c.options.warnings) return;
  std::string why;
  if (line.front() == '\'')
    why = "commento senza spazio dopo \"'\"";
  else
    why = "parola chiave sconosciuta \"" + std::string(keyword) + "\"";
  warn(c, "riga ignorata, non produce codice: " + why);
}

}  // namespace

void compile_line(Compilation& c, std::string_view line) {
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
    if (colon + 1 < line.size()) warn(c, "testo dopo \":\" dell'etichetta ignorato");
    write_label(c, line.substr(0, colon));
    return;
  } else {
    keyword = line;
  }

  if (const Statement* statement = find_statement(keyword)) {
    statement->compile(c, argument);
    return;
  }
  if (!compile_assignment_if_any(c, trim(line))) warn_unrecognised(c, line, keyword);
}

void scan_source(Compilation& c) {
  while (!c.source.at_end()) {
    ++c.line_number;
    const LineBytes read = c.source.next_line();
    if (c.options.annotate) c.raw_line.assign(read);
    // The indentation at both ends does not fold and does not decide how the rest folds.
    const std::string_view line = trim_indentation(read);
    if (line.empty()) continue;
    if (read.needs_fold) fold_case(read.data + (line.data() - read.data), line.size());
    c.annotation_pending = c.options.annotate;
    compile_line(c, line);
    flush_annotation(c);
  }
}

}  // namespace basz80
