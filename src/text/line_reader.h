// Reads source lines: CR LF, CR alone or LF alone ends a line, 0x1A ends the file,
// 0x00 bytes are dropped (they still count toward the length of their line), and a
// UTF-8 byte-order mark at the very start is skipped.
#pragma once

#include <bit>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "text/text.h"

#if defined(__SSE2__) && !defined(BASZ80_PORTABLE)
#include <emmintrin.h>
#endif

namespace basz80 {

/// A line handed out by the reader: its bytes may be changed in place, and stay valid
/// until the next line is read.
struct LineBytes {
  char* data;
  std::size_t size;
  bool needs_fold;  ///< false when the line holds no capital A-Z and no byte from 0x80
  /// True when the line is known to hold no byte below 0x20 and none from 0x80; false
  /// says nothing.
  bool plain = false;
  operator std::string_view() const { return {data, size}; }
};

class LineReader {
 public:
  /// Reads from bytes held by the caller, which must outlive the reader.
  explicit LineReader(std::string_view bytes);
  /// The same for text that is not a source, where a byte-order mark is ordinary bytes.
  enum class Start { source, text };
  LineReader(std::string_view bytes, Start start) : LineReader(bytes) { started_ = start == Start::text; }
  LineReader(std::FILE* file, Start start) : LineReader(file) { started_ = start == Start::text; }
  /// Reads from an open file, a large block at a time.
  explicit LineReader(std::FILE* file);

  /// True when no further byte can be read or the next byte is 0x1A.
  bool at_end() {
    if (position_ == end_ && !refill()) return true;
    return stopped_ || buffer_[position_] == kEndOfFile;
  }
  /// The next line; at the end of the file the run ends.
  LineBytes next_line() {
    LineBytes line;
    if (take_plain_line(line)) return line;
    return next_line_in_general();
  }
  /// The next line, copied into `line`.
  void read_line(std::string& line) { line.assign(next_line()); }

 private:
  static constexpr char kEndOfFile = 0x1A;

  /// Takes the next line when it is the usual kind: whole in the buffer, ended by CR
  /// or LF with a byte after it, no longer than a text may be, and without any byte
  /// below 0x20 in it; false, taking nothing, otherwise.
  bool take_plain_line(LineBytes& line) {
#if defined(__SSE2__) && !defined(BASZ80_PORTABLE)
    char* const begin = buffer_.get() + position_;
    const char* const end = buffer_.get() + end_;
    unsigned foldable = 0;
    unsigned high = 0;
    // Sixteen bytes at a time; the buffer has room for reading past its end. Against the
    // portable path: 117.96 M -> 89.47 M instructions on the 10^5 mix.
    for (const char* p = begin; p < end; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i from_a = _mm_sub_epi8(v, _mm_set1_epi8('A'));
      // Every byte below 0x20 stops the scan, so that a line taken here is known plain.
      auto low =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v)));
      const auto top = static_cast<unsigned>(_mm_movemask_epi8(v));
      auto odd = static_cast<unsigned>(
          top | _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(from_a, _mm_set1_epi8('Z' - 'A')), from_a)));
      if (end - p < 16) low |= ~0U << (end - p);  // the end counts as a byte to stop at
      if (low == 0) {
        foldable |= odd;
        high |= top;
        continue;
      }
      const int before = std::countr_zero(low);
      const char* stop = p + before;
      const auto size = static_cast<std::size_t>(stop - begin);
      if (stop + 1 >= end || (*stop != '\r' && *stop != '\n') || size > kMaxTextLength) return false;
      foldable |= odd & ((1U << before) - 1);
      high |= top & ((1U << before) - 1);
      position_ += size + 1 + (*stop == '\r' && stop[1] == '\n' ? 1 : 0);
      line = {begin, size, foldable != 0, high == 0};
      return true;
    }
#else
    (void)line;
#endif
    return false;
  }
  /// next_line for every other case.
  LineBytes next_line_in_general();

  /// Reads more bytes after those not yet consumed, which move to the front of the
  /// buffer; false when there are none left at all.
  bool refill();
  /// The general case: a line with 0x00 bytes, cut by the end of the buffer, or ended
  /// by 0x1A or the end of the file. It is put together in `assembled_`.
  LineBytes assemble_line();

  std::FILE* file_ = nullptr;
  std::string_view memory_;  // bytes not yet copied into the buffer, when reading from memory
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t position_ = 0;  // next byte to read
  std::size_t end_ = 0;       // end of the bytes in the buffer
  bool exhausted_ = false;    // the source has no further bytes
  bool stopped_ = false;      // 0x1A seen
  bool started_ = false;      // the first bytes were read and a byte-order mark skipped
  std::string assembled_;
};

}  // namespace basz80
