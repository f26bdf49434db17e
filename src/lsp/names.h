// The names a document defines and uses: labels, subs, variables and constants, each
// with the line and columns where it stands, for hover, go to definition, references,
// symbols and completion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/line_model.h"
#include "lsp/document.h"

namespace basz80::lsp {

enum class NameKind : std::uint8_t { label, sub, variable, constant };

/// Where a name stands: a line of the document and its byte columns.
struct NamePlace {
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t size = 0;
};

struct NamedThing {
  std::string name;  ///< folded, as the compiler knows it
  NameKind kind = NameKind::variable;
  NamePlace definition;
  std::string value;            ///< a constant's value as written
  std::vector<NamePlace> uses;  ///< every other place that names it, in order
};

/// One line of a document as the compiler reads it.
struct StatementLine {
  LineModel model;      ///< the line model's record; its views point into Statements::folded
  bool in_asm = false;  ///< inside an asm block (endasm included): model.text alone is set
  bool comment() const {
    return model.kind == StatementKind::rem || model.kind == StatementKind::quote_comment;
  }
};

/// The statements of a document, each line read once by the line model, on the text
/// folded to lower case: ASCII letters only, so that every column stays where it was.
struct Statements {
  std::unique_ptr<const std::string> folded;  ///< held apart, so that moving keeps the views
  std::vector<std::size_t> starts;            ///< where each line starts in *folded
  std::vector<StatementLine> lines;
  /// The column on line `index` of `part`, a view into that line.
  std::size_t column(std::size_t index, std::string_view part) const {
    return static_cast<std::size_t>(part.data() - folded->data()) - starts[index];
  }
};

/// Reads the statements of `document`.
Statements read_statements(const Document& document);

struct DocumentNames {
  std::vector<NamedThing> things;
  std::unordered_map<std::string, std::size_t> index;  ///< each thing's place in `things`, by name
  /// The thing named `name` (folded); null when the document defines none.
  const NamedThing* find(std::string_view name) const;
};

/// Reads the names of `document`, whose statements are `statements`. `inline_variables`
/// holds the variables the compiler found with their declaring line (an assignment
/// allocates one without declare).
DocumentNames read_names(const Document& document, const Statements& statements,
                         const std::vector<std::pair<std::string, std::int64_t>>& inline_variables);

/// The word (letters, digits, _) at byte `column` of `line`, with its first column.
struct Word {
  std::string_view text;
  std::size_t column = 0;
};
std::optional<Word> word_at(std::string_view line, std::size_t column);

/// The words of `line` outside quotes and the trailing comment, numbers left out.
std::vector<Word> words_of(std::string_view line);
/// The places on `line` where the word `name` stands whole, outside quotes and the
/// trailing comment, compared without case.
std::vector<std::size_t> word_places(std::string_view line, std::string_view name);

/// True for a byte that belongs to a name.
bool is_name_byte(char ch);
/// `text` folded to lower case, ASCII letters only (the folds that keep lengths).
std::string folded(std::string_view text);

}  // namespace basz80::lsp
