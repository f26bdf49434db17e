#include "lsp/names.h"

#include "core/line_model.h"
#include "statements/check_support.h"
#include "text/text.h"

namespace basz80::lsp {

namespace {

// The part of a statement's text before its trailing comment.
std::string_view before_comment(std::string_view text) {
  const std::string folded_text = folded(text);
  const std::size_t end = checks::trailing_comment(folded_text);
  return end == std::string_view::npos ? text : text.substr(0, end);
}

}  // namespace

bool is_name_byte(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
         byte == '_' || byte >= 0x80;
}

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

Statements read_statements(const Document& document) {
  Statements statements;
  statements.folded = std::make_unique<const std::string>(folded(document.text()));
  const std::string_view text = *statements.folded;
  statements.lines.reserve(document.line_count());
  bool in_asm = false;
  for (std::size_t index = 0; index < document.line_count(); ++index) {
    const std::size_t start = document.start(index);
    statements.starts.push_back(start);
    const std::string_view line = trim_indentation(text.substr(start, document.line(index).size()));
    StatementLine& read = statements.lines.emplace_back();
    if (in_asm) {
      read.in_asm = true;
      read.model.text = line;
      if (line == "endasm") in_asm = false;
      continue;
    }
    read.model = line.empty() ? LineModel{} : read_line_model(line);
    if (line.empty()) read.model.text = line;
    in_asm = read.model.kind == StatementKind::asm_block;
  }
  return statements;
}

const NamedThing* DocumentNames::find(std::string_view name) const {
  const auto found = index.find(folded(name));
  return found == index.end() ? nullptr : &things[found->second];
}

std::optional<Word> word_at(std::string_view line, std::size_t column) {
  if (column > line.size()) return std::nullopt;
  std::size_t start = column;
  while (start > 0 && is_name_byte(line[start - 1])) --start;
  std::size_t end = column;
  while (end < line.size() && is_name_byte(line[end])) ++end;
  if (start == end) return std::nullopt;
  return Word{line.substr(start, end - start), start};
}

std::vector<Word> words_of(std::string_view line) {
  std::vector<Word> words;
  const std::string_view text = before_comment(line);
  for (std::size_t at = 0; at < text.size();) {
    const char ch = text[at];
    if (ch == '"' || (ch == '\'' && at + 2 < text.size() && text[at + 2] == '\'')) {
      const std::size_t close = text.find(ch, at + 1);
      if (close == std::string_view::npos) break;
      at = close + 1;
      continue;
    }
    if (!is_name_byte(ch)) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && is_name_byte(text[end])) ++end;
    const bool number = (ch >= '0' && ch <= '9') || (at > 0 && (text[at - 1] == '&' || text[at - 1] == '$'));
    if (!number) words.push_back({text.substr(at, end - at), at});
    at = end;
  }
  return words;
}

std::vector<std::size_t> word_places(std::string_view line, std::string_view name) {
  std::vector<std::size_t> places;
  const std::string key = folded(name);
  for (const Word& word : words_of(line))
    if (word.text.size() == key.size() && folded(word.text) == key) places.push_back(word.column);
  return places;
}

DocumentNames read_names(const Document& document, const Statements& statements,
                         const std::vector<std::pair<std::string, std::int64_t>>& inline_variables) {
  DocumentNames names;
  std::unordered_map<std::string, std::size_t>& index = names.index;
  auto define = [&](std::size_t line, std::string_view name, NameKind kind, std::string value = {}) {
    const std::string key(name);
    if (key.empty() || index.count(key) != 0) return;
    index.emplace(key, names.things.size());
    names.things.push_back(
        {key, kind, {line, statements.column(line, name), name.size()}, std::move(value), {}});
  };
  // The first word of a text of line `line`, a name the statement defines.
  auto first_word = [](std::string_view text) {
    text = before_comment(text);
    std::size_t start = 0;
    while (start < text.size() && !is_name_byte(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && is_name_byte(text[end])) ++end;
    return text.substr(start, end - start);
  };
  for (std::size_t line = 0; line < statements.lines.size(); ++line) {
    const LineModel& model = statements.lines[line].model;
    if (statements.lines[line].in_asm) {
      const std::size_t colon = model.text.find(':');
      const std::string_view label =
          colon == std::string_view::npos ? std::string_view{} : model.text.substr(0, colon);
      if (!label.empty() && label.find_first_of(" \t;") == std::string_view::npos)
        define(line, label, NameKind::label);
      continue;
    }
    switch (model.kind) {
      case StatementKind::sub: define(line, first_word(model.argument), NameKind::sub); break;
      case StatementKind::declare: define(line, first_word(model.argument), NameKind::variable); break;
      case StatementKind::constant:
        if (model.operand_count == 2)
          define(line, first_word(model.operands[0].text), NameKind::constant,
                 std::string(trim(before_comment(document.line(line).substr(
                     statements.column(line, model.operands[1].text), model.operands[1].text.size())))));
        break;
      case StatementKind::label:
        if (model.after_label.empty()) define(line, trim(model.operands[0].text), NameKind::label);
        break;
      default: break;
    }
  }
  for (const auto& [name, declared] : inline_variables) {
    if (declared < 1 || static_cast<std::size_t>(declared) > document.line_count()) continue;
    const std::size_t line = static_cast<std::size_t>(declared - 1);
    const std::vector<std::size_t> places = word_places(document.line(line), name);
    if (!places.empty())
      define(
          line,
          std::string_view(*statements.folded).substr(statements.starts[line] + places.front(), name.size()),
          NameKind::variable);
  }
  // Every other whole word that names one of them is a use; in an asm block only
  // constants and labels are, since a variable's name does not become its address there.
  for (std::size_t line = 0; line < statements.lines.size(); ++line) {
    const StatementLine& s = statements.lines[line];
    if (s.comment()) continue;
    for (const Word& word : words_of(document.line(line))) {
      const auto found = index.find(folded(word.text));
      if (found == index.end()) continue;
      NamedThing& thing = names.things[found->second];
      const bool definition = line == thing.definition.line && word.column == thing.definition.column;
      const bool counts = !s.in_asm || thing.kind == NameKind::constant || thing.kind == NameKind::label;
      if (!definition && counts) thing.uses.push_back({line, word.column, word.text.size()});
    }
  }
  return names;
}

}  // namespace basz80::lsp
