#include "lsp/document.h"

#include <algorithm>

namespace basz80::lsp {

namespace {

// The bytes of the UTF-8 sequence at `at`, 1 for a byte that begins none.
std::size_t sequence_size(std::string_view line, std::size_t at) {
  const auto lead = static_cast<unsigned char>(line[at]);
  const std::size_t size = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  if (size == 1 || at + size > line.size()) return 1;
  for (std::size_t i = 1; i < size; ++i)
    if ((static_cast<unsigned char>(line[at + i]) & 0xC0) != 0x80) return 1;
  return size;
}

}  // namespace

std::int64_t units_of(std::string_view line, std::size_t bytes, Encoding encoding) {
  bytes = std::min(bytes, line.size());
  if (encoding == Encoding::utf8) return static_cast<std::int64_t>(bytes);
  std::int64_t units = 0;
  for (std::size_t at = 0; at < bytes;) {
    const std::size_t size = sequence_size(line, at);
    units += size == 4 ? 2 : 1;
    at += size;
  }
  return units;
}

std::size_t bytes_of(std::string_view line, std::int64_t units, Encoding encoding) {
  if (units <= 0) return 0;
  if (encoding == Encoding::utf8) return std::min(static_cast<std::size_t>(units), line.size());
  std::size_t at = 0;
  for (std::int64_t seen = 0; at < line.size() && seen < units;) {
    const std::size_t size = sequence_size(line, at);
    seen += size == 4 ? 2 : 1;
    at += size;
  }
  return at;
}

void Document::split() {
  starts_.assign(1, 0);
  ends_.clear();
  for (std::size_t at = 0; at < text_.size(); ++at) {
    const char ch = text_[at];
    if (ch != '\r' && ch != '\n') continue;
    ends_.push_back(at);
    if (ch == '\r' && at + 1 < text_.size() && text_[at + 1] == '\n') ++at;
    starts_.push_back(at + 1);
  }
  ends_.push_back(text_.size());
}

std::string_view Document::line(std::size_t index) const {
  if (index >= starts_.size()) return {};
  return std::string_view(text_).substr(starts_[index], ends_[index] - starts_[index]);
}

std::string_view Document::line_end() const {
  if (ends_.size() < 2) return "\n";
  const std::size_t end = ends_[0];
  if (text_[end] == '\r') return end + 1 < text_.size() && text_[end + 1] == '\n' ? "\r\n" : "\r";
  return "\n";
}

std::size_t Document::offset(Position position, Encoding encoding) const {
  if (position.line < 0) return 0;
  const auto index = static_cast<std::size_t>(position.line);
  if (index >= starts_.size()) return text_.size();
  return starts_[index] + bytes_of(line(index), position.character, encoding);
}

Position Document::position(std::size_t index, std::size_t column, Encoding encoding) const {
  return {static_cast<std::int64_t>(index), units_of(line(index), column, encoding)};
}

void Document::replace(Range range, std::string_view text, Encoding encoding) {
  const std::size_t start = offset(range.start, encoding);
  const std::size_t end = std::max(start, offset(range.end, encoding));
  text_.replace(start, end - start, text);
  split();
}

}  // namespace basz80::lsp
