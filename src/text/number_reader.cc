#include "text/number_reader.h"

#include "text/text.h"

namespace basz80 {

namespace {

// A prefix that names the base of the digits after it.
struct Prefix {
  std::string_view letters;  // in lower case
  Spelling spelling;
  unsigned base;
};
constexpr Prefix kPrefixes[] = {
    {"&h", Spelling::ampersand_hex, 16},   {"&o", Spelling::ampersand_octal, 8},
    {"&b", Spelling::ampersand_binary, 2}, {"$", Spelling::dollar_hex, 16},
    {"%", Spelling::percent_binary, 2},    {"0x", Spelling::hex_0x, 16},
    {"0b", Spelling::binary_0b, 2},
};

// A letter that names the base of the digits before it.
struct Suffix {
  char letter;  // in lower case
  Spelling spelling;
  unsigned base;
};
constexpr Suffix kSuffixes[] = {
    {'h', Spelling::hex_suffix, 16},
    {'b', Spelling::binary_suffix, 2},
    {'o', Spelling::octal_suffix, 8},
    {'q', Spelling::octal_suffix, 8},
};

constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (folded(text[i]) != prefix[i]) return false;
  return true;
}

// The value of the digits of `base` that make the whole of `digits`, when it is at most
// `limit`. Checked before each step, so nothing wraps.
std::optional<std::uint64_t> read_digits(std::string_view digits, unsigned base, std::uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const char f = folded(c);
    unsigned digit = 0;
    if (is_digit(f))
      digit = static_cast<unsigned>(f - '0');
    else if (f >= 'a' && f <= 'f')
      digit = static_cast<unsigned>(f - 'a' + 10);
    else
      return std::nullopt;
    if (digit >= base || value > (limit - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

// The number `text` spells without its sign, at most `limit`.
std::optional<std::uint64_t> read_magnitude(std::string_view text, Spellings allowed, std::uint64_t limit) {
  if (allowed.has(Spelling::character) && text.size() == 3 && text.front() == '\'' && text.back() == '\'')
    return static_cast<unsigned char>(text[1]);
  for (const Prefix& prefix : kPrefixes)
    if (text.size() > prefix.letters.size() && allowed.has(prefix.spelling) &&
        starts_with_folded(text, prefix.letters))
      return read_digits(text.substr(prefix.letters.size()), prefix.base, limit);
  if (text.empty() || !is_digit(text.front())) return std::nullopt;
  const char last = folded(text.back());
  for (const Suffix& suffix : kSuffixes)
    if (last == suffix.letter && allowed.has(suffix.spelling))
      return read_digits(text.substr(0, text.size() - 1), suffix.base, limit);
  if (!allowed.has(Spelling::decimal)) return std::nullopt;
  return read_digits(text, 10, limit);
}

std::optional<std::int64_t> within(std::int64_t value, std::int64_t low, std::int64_t high) {
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> read_integer(std::string_view text, Spellings allowed, std::int64_t low,
                                         std::int64_t high) {
  // The usual text: a few decimal digits, which cannot overflow.
  if (allowed.has(Spelling::decimal) && !text.empty() && text.size() <= 18) {
    std::int64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) value = value * 10 + (text[i] - '0');
    if (i == text.size()) return within(value, low, high);
  }
  const bool blanks = allowed.has(Spelling::blanks);
  if (blanks) text = trim(text);
  bool negative = false;
  if (allowed.has(Spelling::sign) && !text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (blanks) text = trim_left(text);
  }
  // A negative number reaches one further than a positive one: -9223372036854775808.
  const std::optional<std::uint64_t> magnitude =
      read_magnitude(text, allowed, negative ? kLargest + 1 : kLargest);
  if (!magnitude) return std::nullopt;
  // Modulo 2^64, as C++20 converts: 2^63 becomes the smallest int64.
  const std::int64_t value = static_cast<std::int64_t>(negative ? 0 - *magnitude : *magnitude);
  return within(value, low, high);
}

std::optional<std::uint16_t> read_address(std::string_view text) {
  const std::optional<std::int64_t> value = read_integer(text, kAssemblerSpellings, 0, 0xFFFF);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

}  // namespace basz80
