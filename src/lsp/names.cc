#include "lsp/names.h"

#include "statements/check_support.h"
#include "text/text.h"

namespace basz80::lsp {

namespace {

bool is_indentation(char ch) { return ch == ' ' || ch == '\t'; }

// The statement of one line outside an asm block, split as the scanner splits it.
StatementSplit split_line(std::string_view line) {
  StatementSplit split;
  std::size_t first = 0;
  while (first < line.size() && is_indentation(line[first])) ++first;
  std::size_t last = line.size();
  while (last > first && is_indentation(line[last - 1])) --last;
  const std::string_view statement = line.substr(first, last - first);
  split.keyword_column = first;
  std::size_t cut = statement.find(' ');
  std::size_t argument_at = cut == std::string_view::npos ? statement.size() : cut + 1;
  if (cut == std::string_view::npos) {
    cut = statement.find('#');
    argument_at = cut;
  }
  if (cut == std::string_view::npos) {
    cut = statement.size();
    argument_at = statement.size();
  }
  split.keyword = folded(statement.substr(0, cut));
  std::string_view argument = statement.substr(argument_at);
  const std::size_t lead = argument.find_first_not_of(' ');
  argument = lead == std::string_view::npos ? std::string_view{} : argument.substr(lead);
  split.argument = argument;
  split.argument_column = argument.empty() ? last : static_cast<std::size_t>(argument.data() - line.data());
  split.comment = split.keyword == "rem" || split.keyword == "'";
  return split;
}

// The part of a statement's text before its trailing comment.
std::string_view before_comment(std::string_view text) {
  const std::string folded_text = folded(text);
  const std::size_t end = checks::trailing_comment(folded_text);
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// The first word of `text`, from its column `column` on the line.
NamePlace first_word(std::size_t line, std::string_view text, std::size_t column) {
  std::size_t start = 0;
  while (start < text.size() && !is_name_byte(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && is_name_byte(text[end])) ++end;
  return {line, column + start, end - start};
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

std::vector<StatementSplit> split_statements(const Document& document) {
  std::vector<StatementSplit> statements;
  statements.reserve(document.line_count());
  bool in_asm = false;
  for (std::size_t index = 0; index < document.line_count(); ++index) {
    const std::string_view line = document.line(index);
    StatementSplit split = split_line(line);
    if (in_asm) {
      split.in_asm = true;
      split.argument = trim_indentation(line);
      split.argument_column =
          split.argument.empty() ? 0 : static_cast<std::size_t>(split.argument.data() - line.data());
      if (folded(split.argument) == "endasm") in_asm = false;
    } else if (split.keyword == "asm") {
      in_asm = true;
    }
    statements.push_back(std::move(split));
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

DocumentNames read_names(const Document& document, const std::vector<StatementSplit>& statements,
                         const std::vector<std::pair<std::string, std::int64_t>>& inline_variables) {
  DocumentNames names;
  std::unordered_map<std::string, std::size_t>& index = names.index;
  auto define = [&](std::string_view name, NameKind kind, NamePlace place, std::string value = {}) {
    const std::string key = folded(name);
    if (key.empty() || index.count(key) != 0) return;
    index.emplace(key, names.things.size());
    names.things.push_back({key, kind, place, std::move(value), {}});
  };
  for (std::size_t line = 0; line < statements.size(); ++line) {
    const StatementSplit& s = statements[line];
    const std::string_view text = document.line(line);
    if (s.comment || s.keyword.empty()) continue;
    if (s.in_asm) {
      const std::size_t colon = s.argument.find(':');
      const std::string_view label =
          colon == std::string_view::npos ? std::string_view{} : s.argument.substr(0, colon);
      if (!label.empty() && label.find_first_of(" \t;") == std::string_view::npos)
        define(label, NameKind::label, {line, s.argument_column, label.size()});
      continue;
    }
    const std::string_view argument = before_comment(s.argument);
    if (s.keyword == "sub") {
      const NamePlace place = first_word(line, argument, s.argument_column);
      define(text.substr(place.column, place.size), NameKind::sub, place);
    } else if (s.keyword == "declare") {
      const NamePlace place = first_word(line, argument, s.argument_column);
      define(text.substr(place.column, place.size), NameKind::variable, place);
    } else if (s.keyword == "static") {
      const std::size_t equals = argument.find('=');
      const NamePlace place = first_word(line, argument.substr(0, equals), s.argument_column);
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view{} : trim(argument.substr(equals + 1));
      define(text.substr(place.column, place.size), NameKind::constant, place, std::string(value));
    } else if (s.argument.empty() && s.keyword.find('#') == std::string::npos &&
               s.keyword.find(':') != std::string::npos) {
      const std::string_view label = trim(text.substr(s.keyword_column, s.keyword.find(':')));
      define(label, NameKind::label, {line, s.keyword_column, label.size()});
    }
  }
  for (const auto& [name, declared] : inline_variables) {
    if (declared < 1 || static_cast<std::size_t>(declared) > document.line_count()) continue;
    const std::size_t line = static_cast<std::size_t>(declared - 1);
    const std::vector<std::size_t> places = word_places(document.line(line), name);
    if (!places.empty()) define(name, NameKind::variable, {line, places.front(), name.size()});
  }
  // Every other whole word that names one of them is a use; in an asm block only
  // constants and labels are, since a variable's name does not become its address there.
  for (std::size_t line = 0; line < statements.size(); ++line) {
    const StatementSplit& s = statements[line];
    if (s.comment) continue;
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
