// Byte-string operations with the compiler's edge rules. Positions count from 1;
// a blank is the byte 0x20 alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "text/swar.h"

namespace basz80 {

/// Longest text the compiler forms.
inline constexpr std::size_t kMaxTextLength = 32767;

/// Position, counted from 1 as the dialect's texts count, of the first `pattern` in
/// `text` at or after position `start`; 0 when absent.
int find_text(int start, std::string_view text, std::string_view pattern);
/// Ends the run: a count is negative.
[[noreturn]] void fail_negative_count();
/// First `n` bytes; a negative count ends the run.
inline std::string_view left_text(std::string_view text, int n) {
  if (n < 0) fail_negative_count();
  return text.substr(0, static_cast<std::size_t>(n));
}
/// Last `n` bytes; a negative count ends the run.
inline std::string_view right_text(std::string_view text, int n) {
  if (n < 0) fail_negative_count();
  const auto count = static_cast<std::size_t>(n);
  return count >= text.size() ? text : text.substr(text.size() - count);
}
/// Index, counted from 0 as std::string_view counts, of the first byte `c` in `text`;
/// npos when absent.
// Eight bytes at a time: memchr 90.13 M -> 89.47 M instructions on the 10^5 mix.
inline std::size_t find_byte(std::string_view text, char c) {
  const char* p = text.data();
  const std::size_t n = text.size();
  if constexpr (swar::kLittleEndian) {
    if (n >= 8) {
      // The words of swar::any_word, written out: through it, 0.2 M instructions more.
      auto first_match = [&](std::size_t at) -> std::size_t {
        const std::uint64_t flags = swar::bytes_equal(swar::load8(p + at), static_cast<unsigned char>(c));
        return flags == 0 ? std::string_view::npos : at + swar::first_flagged(flags);
      };
      for (std::size_t at = 0; at + 8 < n; at += 8)
        if (const std::size_t found = first_match(at); found != std::string_view::npos) return found;
      return first_match(n - 8);  // its flags are exact: the bytes seen twice did not match
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == c) return i;
  return std::string_view::npos;
}

/// trim_left for a text that starts with a blank.
std::string_view trim_leading_blanks(std::string_view text);
inline std::string_view trim_left(std::string_view text) {
  return text.empty() || text.front() != ' ' ? text : trim_leading_blanks(text);
}
inline std::string_view trim_right(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}
/// trim_right, then trim_left.
inline std::string_view trim(std::string_view text) { return trim_left(trim_right(text)); }
/// Removes blanks and tabs at both ends: the indentation of a source line.
inline std::string_view trim_indentation(std::string_view text) {
  auto is_indent = [](char ch) { return ch == ' ' || ch == '\t'; };
  if (text.empty() || (!is_indent(text.front()) && !is_indent(text.back()))) return text;
  for (;;) {
    text = trim_left(text);
    if (text.empty() || text.front() != '\t') break;
    text.remove_prefix(1);
  }
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(0, end);
}

/// True when the two texts hold the same bytes.
// A word at a time, short texts without a library call: == 92.33 M -> 89.47 M
// instructions on the 10^5 mix.
inline bool same_text(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8)
    return !swar::any_word(n, [&](std::size_t at) { return swar::load8(p + at) != swar::load8(q + at); });
  if (n >= 4) return swar::load4(p) == swar::load4(q) && swar::load4(p + n - 4) == swar::load4(q + n - 4);
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

/// Code page 850 lower-casing, in place.
void to_lower(std::string& text);
/// Lower-casing of a source line or name: by code point when the text is UTF-8 with
/// non-ASCII bytes, by code page 850 otherwise.
void fold_case(char* text, std::size_t size);
inline void fold_case(std::string& text) { fold_case(text.data(), text.size()); }
/// fold_case, except that the bytes from a quote (' or ") to the next same quote, or to
/// the end when it is not closed, keep their case.
void fold_case_outside_quotes(char* text, std::size_t size);
/// True when `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

/// Joins the pieces; a result longer than kMaxTextLength ends the run.
std::string join(std::initializer_list<std::string_view> pieces);
/// Joins the pieces into `out`, whose storage is reused, and returns it.
std::string_view join_into(std::string& out, std::initializer_list<std::string_view> pieces);
/// Ends the run: a text would be longer than kMaxTextLength.
[[noreturn]] void fail_text_too_long();
/// Ends the run when `length` exceeds kMaxTextLength.
inline void check_text_length(std::size_t length) {
  if (length > kMaxTextLength) fail_text_too_long();
}

}  // namespace basz80
