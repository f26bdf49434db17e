// A destination of listing lines: bytes, the column of the current line, and where
// completed lines go.
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace basz80 {

class Sink {
 public:
  /// A sink held in memory.
  Sink() = default;
  /// A sink whose completed lines are written to `file` in large blocks. `name` names
  /// the file in messages.
  Sink(std::FILE* file, std::string name);

  /// Writes the bytes as an item at the current column.
  void write(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(reserve(bytes.size()), bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  /// Writes a number item in the print-number form (the number and one blank).
  void write_number(float value);
  /// Zone separator: blanks up to the start of the next 14-column print zone.
  void write_zone();
  /// Line end (CR LF); the column becomes 0.
  void end_line() {
    std::memcpy(reserve(2), "\r\n", 2);
    size_ += 2;
    line_start_ = size_;
    if (file_ != nullptr && size_ >= kFlushSize) flush();
  }
  /// Whole lines, each already ended by CR LF.
  void write_lines(std::string_view lines);
  /// A whole line: a zone separator first when `instruction`, then the pieces, then
  /// the line end.
  void write_whole_line(bool instruction, std::initializer_list<std::string_view> pieces);
  /// Characters on the current line: bytes from 0x20 count 1, control bytes 0, CR
  /// resets, modulo 256.
  int column() const;

  /// Bytes of the completed lines not yet written to a file.
  std::string_view completed() const { return {data_.get(), line_start_}; }
  /// True when nothing at all has been written.
  bool empty() const { return size_ == 0 && !flushed_; }
  /// Writes the completed lines to the file, if any.
  void flush();
  /// Drops an unfinished line (the run ended in the middle of it).
  void drop_partial_line() { size_ = line_start_; }

 private:
  static constexpr std::size_t kFlushSize = 1 << 20;

  char* reserve(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  void grow(std::size_t n);

  std::FILE* file_ = nullptr;
  std::string name_;
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t line_start_ = 0;
  bool flushed_ = false;
};

/// Writes `text` then a line end: a label line.
void write_line(Sink& sink, std::string_view text);
/// 14 blanks, `text`, a line end: an instruction line.
void write_instruction(Sink& sink, std::string_view text);

}  // namespace basz80
