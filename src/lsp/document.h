// A document the editor holds open: its text, its lines, and positions as the protocol
// counts them, a line and a column in the units the editor and the server agreed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace basz80::lsp {

/// How a column counts the bytes of a line: UTF-16 code units (the protocol's default)
/// or bytes of UTF-8.
enum class Encoding : std::uint8_t { utf16, utf8 };

/// A place in a document; both count from 0.
struct Position {
  std::int64_t line = 0;
  std::int64_t character = 0;
};

struct Range {
  Position start;
  Position end;
};

/// The columns, in `encoding`'s units, that the first `bytes` bytes of `line` take. A
/// byte that does not begin a well-formed UTF-8 sequence counts as one unit.
std::int64_t units_of(std::string_view line, std::size_t bytes, Encoding encoding);
/// The bytes of `line` before column `units`; the whole line when it is shorter.
std::size_t bytes_of(std::string_view line, std::int64_t units, Encoding encoding);

class Document {
 public:
  explicit Document(std::string text) : text_(std::move(text)) { split(); }

  const std::string& text() const { return text_; }
  std::size_t line_count() const { return starts_.size(); }
  /// Line `index` without its line end; empty past the last line.
  std::string_view line(std::size_t index) const;
  /// The offset in the text of line `index`'s first byte.
  std::size_t start(std::size_t index) const { return starts_[index]; }
  /// The line end the document writes: its first one, "\n" when it has none.
  std::string_view line_end() const;
  /// The byte offset in the text of `position`, held to the text and to its line.
  std::size_t offset(Position position, Encoding encoding) const;
  /// The position of byte `column` of line `index`.
  Position position(std::size_t index, std::size_t column, Encoding encoding) const;
  /// Writes `text` over `range`: an editor's change of part of the document.
  void replace(Range range, std::string_view text, Encoding encoding);

 private:
  void split();

  std::string text_;
  std::vector<std::size_t> starts_;  // the offset of each line's first byte
  std::vector<std::size_t> ends_;    // the offset of each line's end, before CR or LF
};

}  // namespace basz80::lsp
