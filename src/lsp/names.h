// The names a document defines and uses: labels, subs, variables and constants, each
// with the line and columns where it stands, for hover, go to definition, references,
// symbols and completion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

/// A statement split as the compiler splits it: the keyword (folded), the argument,
/// and where each stands on the line.
struct StatementSplit {
  std::string keyword;
  std::size_t keyword_column = 0;
  std::string_view argument;  ///< as written, without indentation
  std::size_t argument_column = 0;
  bool in_asm = false;  ///< a line of an asm block (endasm included)
  bool comment = false;
};

/// The statements of a document, one a line.
std::vector<StatementSplit> split_statements(const Document& document);

struct DocumentNames {
  std::vector<NamedThing> things;
  std::unordered_map<std::string, std::size_t> index;  ///< each thing's place in `things`, by name
  /// The thing named `name` (folded); null when the document defines none.
  const NamedThing* find(std::string_view name) const;
};

/// Reads the names of `document`, whose statements are `statements`. `inline_variables`
/// holds the variables the compiler found with their declaring line (an assignment
/// allocates one without declare).
DocumentNames read_names(const Document& document, const std::vector<StatementSplit>& statements,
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
