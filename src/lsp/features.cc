#include "lsp/features.h"

#include <algorithm>

#include "lsp/keyword_help.h"
#include "text/number_reader.h"
#include "text/text.h"

namespace basz80::lsp {

using nlohmann::json;

namespace {

// The protocol's numbers for the kinds of things.
constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;
constexpr int kSymbolFunction = 12;
constexpr int kSymbolVariable = 13;
constexpr int kSymbolConstant = 14;
constexpr int kSymbolKey = 20;
constexpr int kCompletionFunction = 3;
constexpr int kCompletionVariable = 6;
constexpr int kCompletionKeyword = 14;
constexpr int kCompletionReference = 18;
constexpr int kCompletionConstant = 21;

// "C000h": a number in hexadecimal as the listing writes it, at least `digits` digits.
std::string hex_text(std::int64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (int n = 0; value != 0 || n < digits; ++n, value /= 16) hex.insert(hex.begin(), kDigits[value % 16]);
  return hex + "h";
}

// Where `text` first stands on `line`, without case: a name as a whole word, any other
// text (a number, a sign) anywhere.
std::optional<std::size_t> find_on_line(std::string_view line, std::string_view text) {
  if (text.empty()) return std::nullopt;
  const bool name =
      std::all_of(text.begin(), text.end(), is_name_byte) && !(text[0] >= '0' && text[0] <= '9');
  if (name) {
    const std::vector<std::size_t> places = word_places(line, text);
    if (places.empty()) return std::nullopt;
    return places.front();
  }
  const std::size_t at = folded(line).find(folded(text));
  if (at == std::string::npos) return std::nullopt;
  return at;
}

// The place of the first of `candidates` found on `line`.
std::optional<NamePlace> find_quoted(std::string_view line, std::size_t index,
                                     const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates)
    if (const std::optional<std::size_t> at = find_on_line(line, candidate))
      return NamePlace{index, *at, candidate.size()};
  return std::nullopt;
}

// The texts a message quotes, "like this", in order.
std::vector<std::string> quoted_texts(std::string_view text) {
  std::vector<std::string> quoted;
  for (std::size_t open = text.find('"'); open != std::string_view::npos;) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) break;
    quoted.emplace_back(text.substr(open + 1, close - open - 1));
    open = text.find('"', close + 1);
  }
  return quoted;
}

// The statement of a line: its text without the indentation at both ends.
NamePlace statement_place(std::string_view line, std::size_t index) {
  std::size_t first = 0;
  while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
  std::size_t last = line.size();
  while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
  return {index, first, last - first};
}

Range range_of(const Document& document, NamePlace place, Encoding encoding) {
  return {document.position(place.line, place.column, encoding),
          document.position(place.line, place.column + place.size, encoding)};
}

json location_json(const OpenDocument& open, NamePlace place, Encoding encoding) {
  return {{"uri", open.uri}, {"range", range_json(range_of(open.document, place, encoding))}};
}

std::string message_of(const Diagnostic& diagnostic) {
  std::string text = message_text(diagnostic);
  if (!diagnostic.hint.empty()) text += " (" + diagnostic.hint + ")";
  return escape_control_bytes(text);
}

json diagnostic_json(const Document& document, const Diagnostic& diagnostic, Encoding encoding) {
  json item = {{"range", range_json(diagnostic_range(document, diagnostic, encoding))},
               {"severity", diagnostic.severity == Severity::error ? kSeverityError : kSeverityWarning},
               {"source", "basz80"},
               {"message", message_of(diagnostic)}};
  if (diagnostic.kind) item["code"] = std::string(warning_kind_name(*diagnostic.kind));
  return item;
}

// The indentation a line begins with.
std::string_view indentation_of(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  return line.substr(0, end);
}

json text_edit(const Document& document, NamePlace place, const std::string& text, Encoding encoding) {
  return {{"range", range_json(range_of(document, place, encoding))}, {"newText", text}};
}

// A name for `name` that no line of the document holds as a word.
std::string free_name(const OpenDocument& open, const std::string& name) {
  for (int n = 1;; ++n) {
    const std::string candidate = name + std::to_string(n);
    bool taken = open.names.find(candidate) != nullptr;
    for (std::size_t line = 0; !taken && line < open.document.line_count(); ++line)
      taken = !word_places(open.document.line(line), candidate).empty();
    if (!taken) return candidate;
  }
}

// The edits of a fix, and its title; no edits when the line no longer holds what it says.
std::pair<std::string, json> fix_edits(const OpenDocument& open, const Diagnostic& diagnostic,
                                       std::size_t index, Encoding encoding) {
  const Document& document = open.document;
  const Fix& fix = diagnostic.fix;
  const std::string_view line = document.line(index);
  json edits = json::array();
  switch (fix.shape) {
    case Fix::Shape::none: break;
    case Fix::Shape::word: {
      const std::optional<std::size_t> at = find_on_line(line, fix.word);
      if (!at) break;
      edits.push_back(text_edit(document, {index, *at, fix.word.size()}, fix.text, encoding));
      return {"Sostituire \"" + fix.word + "\" con \"" + fix.text + "\"", edits};
    }
    case Fix::Shape::statement: {
      std::string text;
      const std::string indentation(indentation_of(line));
      for (std::size_t at = 0; at <= fix.text.size();) {
        const std::size_t end = std::min(fix.text.find('\n', at), fix.text.size());
        if (!text.empty()) text += std::string(document.line_end()) + indentation;
        text += fix.text.substr(at, end - at);
        at = end + 1;
      }
      edits.push_back(text_edit(document, statement_place(line, index), text, encoding));
      const std::size_t first = fix.text.find('\n');
      return {"Scrivere \"" + fix.text.substr(0, first) + "\"" +
                  (first == std::string::npos ? "" : " e il resto"),
              edits};
    }
    case Fix::Shape::before: {
      const std::string text =
          std::string(indentation_of(line)) + fix.text + std::string(document.line_end());
      edits.push_back(text_edit(document, {index, 0, 0}, text, encoding));
      return {"Aggiungere \"" + fix.text + "\" prima della riga", edits};
    }
    case Fix::Shape::rename: {
      const std::string name = free_name(open, fix.word);
      for (std::size_t at = 0; at < open.statements.lines.size(); ++at) {
        if (open.statements.lines[at].comment() || open.statements.lines[at].in_asm) continue;
        for (std::size_t column : word_places(document.line(at), fix.word))
          edits.push_back(text_edit(document, {at, column, fix.word.size()}, name, encoding));
      }
      if (edits.empty()) break;
      return {"Rinominare \"" + fix.word + "\" in \"" + name + "\" in tutto il file", edits};
    }
  }
  return {{}, json::array()};
}

// The thing named by the word at `position`, with the word's place.
struct Found {
  const NamedThing* thing = nullptr;
  std::optional<Word> word;
  std::size_t line = 0;
};
Found found_at(const OpenDocument& open, Position position, Encoding encoding) {
  Found found;
  if (position.line < 0 || static_cast<std::size_t>(position.line) >= open.document.line_count())
    return found;
  found.line = static_cast<std::size_t>(position.line);
  const std::string_view line = open.document.line(found.line);
  found.word = word_at(line, bytes_of(line, position.character, encoding));
  if (found.word) found.thing = open.names.find(found.word->text);
  return found;
}

std::string line_text(const NamePlace& place) { return std::to_string(place.line + 1); }

// The port operand of an input or output statement, when byte `column` of its line
// stands on it.
const Operand* port_at(const Statements& statements, std::size_t line, std::size_t column) {
  const StatementLine& statement = statements.lines[line];
  const LineModel& model = statement.model;
  if (statement.in_asm || (model.kind != StatementKind::input && model.kind != StatementKind::output) ||
      model.operand_count < 1 || model.operands[0].text.empty())
    return nullptr;
  const Operand& port = model.operands[0];
  const std::size_t start = statements.column(line, port.text);
  if (column < start || column > start + port.text.size()) return nullptr;
  return &port;
}

std::string port_text(std::int64_t port, const LineModel& model) {
  return "porta " + std::to_string(port) + " (" + hex_text(port & 0xFF, 2) + "), " +
         (model.kind == StatementKind::output ? "in uscita" : "in ingresso");
}

std::string thing_text(const OpenDocument& open, const NamedThing& thing) {
  const std::string name = "`" + thing.name + "`";
  switch (thing.kind) {
    case NameKind::variable: {
      for (const VariableFact& v : open.check.variables)
        if (v.name == thing.name)
          return "variabile " + name + ": all'indirizzo " + std::to_string(v.address) + " (" +
                 hex_text(v.address, 1) + "), dichiarata alla riga " + std::to_string(v.line);
      return "variabile " + name + ", dichiarata alla riga " + line_text(thing.definition);
    }
    case NameKind::constant:
      return "costante " + name + " = " + thing.value + ", definita alla riga " + line_text(thing.definition);
    case NameKind::label: return "etichetta " + name + ", alla riga " + line_text(thing.definition);
    case NameKind::sub: return "sub " + name + ", alla riga " + line_text(thing.definition);
  }
  return {};
}

}  // namespace

json position_json(Position position) { return {{"line", position.line}, {"character", position.character}}; }

Position position_of(const json& json) {
  return {json.at("line").get<std::int64_t>(), json.at("character").get<std::int64_t>()};
}

json range_json(Range range) {
  return {{"start", position_json(range.start)}, {"end", position_json(range.end)}};
}

Range diagnostic_range(const Document& document, const Diagnostic& diagnostic, Encoding encoding) {
  if (diagnostic.line < 1) return {};
  const std::size_t index =
      std::min(static_cast<std::size_t>(diagnostic.line - 1), document.line_count() - 1);
  const std::string_view line = document.line(index);
  std::vector<std::string> candidates;
  if (!diagnostic.fix.word.empty()) candidates.push_back(diagnostic.fix.word);
  for (std::string& quoted : quoted_texts(diagnostic.text)) candidates.push_back(std::move(quoted));
  if (const std::optional<NamePlace> place = find_quoted(line, index, candidates))
    return range_of(document, *place, encoding);
  return range_of(document, statement_place(line, index), encoding);
}

json diagnostics_json(const OpenDocument& open, Encoding encoding) {
  json items = json::array();
  for (const Diagnostic& d : open.check.diagnostics)
    items.push_back(diagnostic_json(open.document, d, encoding));
  for (const Diagnostic& d : open.layout) items.push_back(diagnostic_json(open.document, d, encoding));
  return items;
}

json code_actions(const OpenDocument& open, Range range, Encoding encoding) {
  json actions = json::array();
  for (const Diagnostic& d : open.check.diagnostics) {
    if (d.fix.shape == Fix::Shape::none || d.line < 1) continue;
    const auto index = static_cast<std::size_t>(d.line - 1);
    if (static_cast<std::int64_t>(index) < range.start.line ||
        static_cast<std::int64_t>(index) > range.end.line || index >= open.document.line_count())
      continue;
    auto [title, edits] = fix_edits(open, d, index, encoding);
    if (edits.empty()) continue;
    actions.push_back({{"title", title},
                       {"kind", "quickfix"},
                       {"isPreferred", true},
                       {"diagnostics", json::array({diagnostic_json(open.document, d, encoding)})},
                       {"edit", {{"changes", {{open.uri, edits}}}}}});
  }
  return actions;
}

json hover(const OpenDocument& open, Position position, Encoding encoding) {
  const Found found = found_at(open, position, encoding);
  if (!found.word) return nullptr;
  const StatementLine& statement = open.statements.lines[found.line];
  if (statement.comment()) return nullptr;
  const Operand* port = port_at(open.statements, found.line, found.word->column);
  std::string text;
  if (found.thing != nullptr) {
    text = thing_text(open, *found.thing);
    if (found.thing->kind == NameKind::constant && port != nullptr)
      if (const std::optional<std::int64_t> value = read_integer(found.thing->value, kAssemblerSpellings))
        text += "; " + port_text(*value, statement.model);
  } else if (port != nullptr) {
    if (!port->number()) return nullptr;
    text = port_text(*port->number(), statement.model);
  } else if (const KeywordHelp* help = keyword_help(folded(found.word->text));
             help != nullptr && !statement.in_asm) {
    text = "`" + std::string(help->syntax) + "`\n\n" + std::string(help->text);
  } else {
    return nullptr;
  }
  const NamePlace place{found.line, found.word->column, found.word->text.size()};
  return {{"contents", {{"kind", "markdown"}, {"value", text}}},
          {"range", range_json(range_of(open.document, place, encoding))}};
}

json definition(const OpenDocument& open, Position position, Encoding encoding) {
  const Found found = found_at(open, position, encoding);
  if (found.thing == nullptr) return nullptr;
  return location_json(open, found.thing->definition, encoding);
}

json references(const OpenDocument& open, Position position, bool with_definition, Encoding encoding) {
  const Found found = found_at(open, position, encoding);
  json places = json::array();
  if (found.thing == nullptr) return places;
  std::vector<NamePlace> all = found.thing->uses;
  if (with_definition) all.push_back(found.thing->definition);
  std::sort(all.begin(), all.end(), [](const NamePlace& a, const NamePlace& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  for (const NamePlace& place : all) places.push_back(location_json(open, place, encoding));
  return places;
}

json document_symbols(const OpenDocument& open, Encoding encoding) {
  json symbols = json::array();
  for (const NamedThing& thing : open.names.things) {
    const int kind = thing.kind == NameKind::sub        ? kSymbolFunction
                     : thing.kind == NameKind::label    ? kSymbolKey
                     : thing.kind == NameKind::constant ? kSymbolConstant
                                                        : kSymbolVariable;
    const std::string_view line = open.document.line(thing.definition.line);
    json symbol = {{"name", thing.name},
                   {"kind", kind},
                   {"range", range_json(range_of(open.document, statement_place(line, thing.definition.line),
                                                 encoding))},
                   {"selectionRange", range_json(range_of(open.document, thing.definition, encoding))}};
    if (thing.kind == NameKind::constant) symbol["detail"] = thing.value;
    symbols.push_back(std::move(symbol));
  }
  return symbols;
}

json completion(const OpenDocument& open) {
  json items = json::array();
  for (const KeywordHelp& help : kKeywordHelp)
    if (help.keyword != "'")
      items.push_back({{"label", help.keyword}, {"kind", kCompletionKeyword}, {"detail", help.syntax}});
  for (const NamedThing& thing : open.names.things) {
    const int kind = thing.kind == NameKind::sub        ? kCompletionFunction
                     : thing.kind == NameKind::label    ? kCompletionReference
                     : thing.kind == NameKind::constant ? kCompletionConstant
                                                        : kCompletionVariable;
    items.push_back({{"label", thing.name}, {"kind", kind}, {"detail", thing_text(open, thing)}});
  }
  return items;
}

}  // namespace basz80::lsp
