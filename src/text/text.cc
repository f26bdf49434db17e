#include "text/text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/failure.h"
#include "text/swar.h"

namespace basz80 {

namespace {

// Capital letter, small letter, in code page 850 above 0x7F.
constexpr std::uint8_t kCp850Capitals[][2] = {
    {0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82}, {0x92, 0x91}, {0x99, 0x94},
    {0x9A, 0x81}, {0x9D, 0x9B}, {0xA5, 0xA4}, {0xB5, 0xA0}, {0xB6, 0x83}, {0xB7, 0x85},
    {0xC7, 0xC6}, {0xD2, 0x88}, {0xD3, 0x89}, {0xD4, 0x8A}, {0xD6, 0xA1}, {0xD7, 0x8C},
    {0xD8, 0x8B}, {0xDE, 0x8D}, {0xE0, 0xA2}, {0xE2, 0x93}, {0xE3, 0x95}, {0xE5, 0xE4},
    {0xE8, 0xE7}, {0xE9, 0xA3}, {0xEA, 0x96}, {0xEB, 0x97}, {0xED, 0xEC},
};
static_assert(std::size(kCp850Capitals) == 29);

constexpr std::array<std::uint8_t, 256> make_cp850_lower() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<std::uint8_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<std::uint8_t>(c + 32);
  for (const auto& pair : kCp850Capitals) table[pair[0]] = pair[1];
  return table;
}
constexpr std::array<std::uint8_t, 256> kCp850Lower = make_cp850_lower();

// U+00C0..U+00DE except U+00D7 (the Latin-1 capitals) to small letters; ASCII
// letters are folded already. All of them are 0xC3 and a second byte.
void fold_utf8(char* text, std::size_t size) {
  for (char* p = text; (p = static_cast<char*>(
                            std::memchr(p, '\xC3', static_cast<std::size_t>(text + size - p)))) != nullptr;) {
    if (p + 1 == text + size) break;
    const auto next = static_cast<unsigned char>(p[1]);
    if (next >= 0x80 && next <= 0x9E && next != 0x97) p[1] = static_cast<char>(next + 0x20);
    p += 2;
  }
}

void lower_cp850(char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>(kCp850Lower[static_cast<unsigned char>(text[i])]);
}

}  // namespace

int find_text(int start, std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  if (start < 1) throw CompileError("posizione di ricerca non valida");
  if (static_cast<std::size_t>(start) > text.size()) return 0;
  if (pattern.empty()) return start;
  const auto from = static_cast<std::size_t>(start - 1);
  if (pattern.size() == 1) {
    const void* at = std::memchr(text.data() + from, pattern[0], text.size() - from);
    return at == nullptr ? 0 : static_cast<int>(static_cast<const char*>(at) - text.data() + 1);
  }
  std::size_t at = text.find(pattern, from);
  return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

void fail_negative_count() { throw CompileError("istruzione incompleta: manca un separatore"); }

// A byte at a time: eight blanks at a time gave 89.69 M instead of 89.47 M
// instructions on the 10^5 mix.
std::string_view trim_leading_blanks(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  return text.substr(first);
}

void to_lower(std::string& text) { lower_cp850(text.data(), text.size()); }

bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // Eight ASCII bytes at a time: a byte loop 246.0 M -> 174.1 M instructions on the
    // long 10^4 source.
    if (n - i >= 8) {
      if (!swar::any_high(swar::load8(text.data() + i))) {
        i += 8;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    std::uint32_t min;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

void fold_case(char* text, std::size_t size) {
  // ASCII letters fold the same under both rules; bytes from 0x80 decide the rule.
  // Eight bytes at a time: a flag in bit 7 of each byte from A to Z, moved to bit 5.
  // Against a byte loop: 89.72 M -> 89.47 M instructions on the 10^5 mix, 180.7 M ->
  // 174.1 M on the long 10^4 source.
  using swar::kHigh;
  using swar::kOnes;
  auto fold_word = [](std::uint64_t word) {
    const std::uint64_t seven = word & ~kHigh;
    const std::uint64_t capital =
        (seven + (0x80 - 'A') * kOnes) & ~(seven + (0x80 - 'Z' - 1) * kOnes) & ~word & kHigh;
    return word | capital >> 2;
  };
  std::uint64_t high = 0;
  if (size >= 8) {
    // Folding a byte twice changes nothing.
    swar::any_word(size, [&](std::size_t at) {
      const std::uint64_t word = swar::load8(text + at);
      high |= word;
      swar::store8(text + at, fold_word(word));
      return false;
    });
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      high |= c;
      text[i] = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
    }
  }
  if ((high & kHigh) == 0) return;
  if (is_utf8({text, size}))
    fold_utf8(text, size);
  else
    lower_cp850(text, size);
}

void fold_case_outside_quotes(char* text, std::size_t size) {
  const std::string_view view(text, size);
  const std::size_t first_quote = view.find_first_of("'\"");
  if (first_quote == std::string_view::npos) {
    fold_case(text, size);
    return;
  }
  // The whole line decides how it folds; the quoted bytes are put back afterwards.
  const std::string original(view);
  fold_case(text, size);
  for (std::size_t i = first_quote; i < size;) {
    const char quote = original[i];
    if (quote != '\'' && quote != '"') {
      ++i;
      continue;
    }
    const std::size_t close = original.find(quote, i + 1);
    const std::size_t end = close == std::string::npos ? size : close;
    std::memcpy(text + i, original.data() + i, end - i);
    i = end + 1;
  }
}

void fail_text_too_long() { throw CompileError("testo più lungo di 32767 caratteri"); }

std::string_view join_into(std::string& out, std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (auto piece : pieces) length += piece.size();
  check_text_length(length);
  out.clear();
  for (auto piece : pieces) out.append(piece);
  return out;
}

std::string join(std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (auto piece : pieces) length += piece.size();
  check_text_length(length);
  std::string result;
  result.reserve(length);
  for (auto piece : pieces) result.append(piece);
  return result;
}

}  // namespace basz80
