// A destination of listing lines: bytes, the column of the current line, and where
// completed lines go.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace basz80 {

class BlockWriter;

namespace sink_detail {

inline constexpr char kZone[15] = "              ";
inline constexpr std::size_t kZoneWidth = 14;

// Copies n bytes; the short pieces of a listing line without a library call.
inline char* copy_bytes(char* out, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(out, from, 8);
    std::memcpy(out + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(out, from, 4);
    std::memcpy(out + n - 4, from + n - 4, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) out[i] = from[i];
  } else {
    std::memcpy(out, from, n);
  }
  return out + n;
}

}  // namespace sink_detail

/// A number item of a listing line: the print-number form of a value, the text-number
/// form followed by one blank (" 200 ").
class NumberItem {
 public:
  explicit NumberItem(float value);
  std::string_view text() const { return {text_, size_}; }

 private:
  char text_[24];
  std::uint8_t size_ = 0;
};

namespace sink_detail {

// A piece is a string literal, whose size is known when compiling, any text, or a
// number item.
template <std::size_t N>
constexpr std::size_t piece_size(const char (&)[N]) {
  return N - 1;
}
inline std::size_t piece_size(std::string_view piece) { return piece.size(); }
inline std::size_t piece_size(const NumberItem& piece) { return piece.text().size(); }

template <std::size_t N>
inline char* put(char* out, const char (&piece)[N]) {
  std::memcpy(out, piece, N - 1);
  return out + N - 1;
}
inline char* put(char* out, std::string_view piece) { return copy_bytes(out, piece.data(), piece.size()); }
inline char* put(char* out, const NumberItem& piece) { return put(out, piece.text()); }

}  // namespace sink_detail

class Sink {
 public:
  /// A sink held in memory.
  Sink();
  /// A sink whose completed lines are written to `file` in large blocks. `name` names
  /// the file in messages. Full blocks are written by a thread of their own while the
  /// lines go on; flush waits for them, and destroying the sink stops the thread (lines
  /// not flushed are lost).
  Sink(std::FILE* file, std::string name);
  Sink(Sink&&) noexcept;
  Sink& operator=(Sink&&) noexcept;
  ~Sink();

  /// Writes the bytes as an item at the current column.
  void write(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(reserve(bytes.size()), bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  /// Writes a number item in the print-number form (the number and one blank).
  void write_number(float value) { write(NumberItem(value).text()); }
  /// Zone separator: blanks up to the start of the next 14-column print zone.
  void write_zone();
  /// Line end (CR LF); the column becomes 0.
  void end_line() {
    note_line_length(size_ - line_start_);
    std::memcpy(reserve(2), "\r\n", 2);
    size_ += 2;
    line_ended();
  }
  /// Whole lines, each already ended by CR LF.
  void write_lines(std::string_view lines);
  /// The completed lines of `other`, each ended by CR LF; `other` is held in memory
  /// or has spilled.
  void write_lines_of(Sink& other);
  /// The length of the text that `pieces` (string literals, texts, number items) make.
  template <typename... Pieces>
  static std::size_t text_size(const Pieces&... pieces) {
    return (sink_detail::piece_size(pieces) + ...);
  }
  /// A whole instruction line: a zone separator, the pieces, the line end.
  template <typename... Pieces>
  void write_instruction_line(const Pieces&... pieces) {
    // The usual case, at column 0, where the separator is a whole zone.
    if (size_ == line_start_) {
      put_line<sink_detail::kZoneWidth>(pieces...);
      return;
    }
    write_zone();
    put_line<0>(pieces...);
  }
  /// A whole label line: the pieces from the current column, the line end.
  template <typename... Pieces>
  void write_label_line(const Pieces&... pieces) {
    put_line<0>(pieces...);
  }
  /// Characters on the current line: bytes from 0x20 count 1, control bytes 0, CR
  /// resets, modulo 256.
  int column() const;

  /// Bytes of the completed lines not yet written to a file.
  std::string_view completed() const { return {data_.get(), line_start_}; }
  /// The longest line completed so far, without its line end; for write_lines, at most
  /// the size of the block.
  std::size_t longest_line() const { return longest_line_; }
  /// True when nothing at all has been written.
  bool empty() const { return size_ == 0 && !flushed_; }
  /// Writes the completed lines to the file, if any, after every block on its way there;
  /// the writing thread, if any, has ended when it returns or throws. Throws
  /// CompileError (no line) when a write failed, this one or one before.
  void flush();
  /// Drops an unfinished line (the run ended in the middle of it).
  void drop_partial_line() { size_ = line_start_; }

  /// For a sink held in memory: once its completed lines pass `size` bytes, they go
  /// to an anonymous temporary file that no other run can see, removed when the run
  /// ends, so that memory stays bounded.
  void spill_past(std::size_t size) { flush_at_ = size; }
  /// For a sink with a file, before any line: every byte written to the file is also
  /// appended to `copy`, so that the text can go on to another step without being read
  /// back. `copy` is complete once flush returns.
  void keep_copy(std::string* copy) { copy_ = copy; }
  /// True when completed lines have gone to the temporary file.
  bool spilled() const { return spill_ != nullptr; }
  /// For a spilled sink: every completed line written out and the temporary file
  /// rewound, ready to be read from its start.
  std::FILE* rewound_spill();

 private:
  // A file sink writes out every 256 KiB: with two blocks on their way to the writer
  // thread, 1 MiB blocks took 3*10^6 statements to an 11.3 MB peak, 512 KiB to 10.0 MB,
  // these (with the spool spilled at 512 KiB) to 9.2 MB, at the same speed.
  static constexpr std::size_t kFlushSize = 1 << 18;

  char* reserve(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  void grow(std::size_t n);
  // Indent blanks, the pieces and the line end, after what the line holds already.
  template <std::size_t Indent, typename... Pieces>
  void put_line(const Pieces&... pieces) {
    using namespace sink_detail;
    const std::size_t length = Indent + (piece_size(pieces) + ... + 2);
    note_line_length(size_ - line_start_ + length - 2);
    char* out = reserve(length);
    if constexpr (Indent != 0) {
      std::memcpy(out, kZone, Indent);
      out += Indent;
    }
    ((out = put(out, pieces)), ...);
    std::memcpy(out, "\r\n", 2);
    size_ += length;
    line_ended();
  }
  // Every line ends here: the next one starts, and a full buffer goes to the file.
  void line_ended() {
    line_start_ = size_;
    if (size_ >= flush_at_) pass_on();
  }
  // The completed lines of a full buffer to the file: through the writing thread for
  // a listing, at once for a spilling sink.
  void pass_on();
  bool start_writer();
  // Appends the whole lines `from` holds, read straight into the buffer.
  void read_lines_from(std::FILE* from);
  void note_line_length(std::size_t length) {
    if (length > longest_line_) longest_line_ = length;
  }
  void write_to_file(std::string_view bytes);

  std::FILE* file_ = nullptr;
  std::string name_;
  std::string* copy_ = nullptr;
  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Close> spill_;  // the temporary file of a spilled sink
  // Started by the first full buffer of a listing, so that a small one, written whole
  // at the end, starts no thread.
  std::unique_ptr<BlockWriter> writer_;
  bool threaded_ = false;  // a listing, whose full buffers go to writer_
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> data_;  // malloc'd, so that growing can move pages instead of bytes
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t line_start_ = 0;
  bool flushed_ = false;
  std::size_t longest_line_ = 0;
  std::size_t flush_at_ = SIZE_MAX;  // a file sink writes its lines out from this size
};

/// Writes `text` then a line end: a label line.
void write_line(Sink& sink, std::string_view text);
/// 14 blanks, `text`, a line end: an instruction line.
void write_instruction(Sink& sink, std::string_view text);

}  // namespace basz80
