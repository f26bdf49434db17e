#include "text/number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "text/failure.h"
#include "text/portable.h"

namespace basz80 {

namespace {

void append_integer(std::string& out, long long value) {
  out.push_back(value < 0 ? '-' : ' ');
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
  (void)ec;
  out.append(digits, end);
}

// The general case: 16 significant digits of the exact value, then 7.
void append_general(std::string& out, float value) {
  out.push_back(std::signbit(value) && value != 0.0f ? '-' : ' ');
  if (value == 0.0f) {
    out.push_back('0');
    return;
  }
  // "%.15e" rounds the exact binary value to 16 significant digits. It breaks exact
  // ties to even where the rule says away from zero, which can only change the 16th
  // digit of an even one and never reaches the 8th, so the 7-digit result is the same.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15e", std::fabs(static_cast<double>(value)));
  char digits[17];
  digits[0] = buffer[0];
  std::memcpy(digits + 1, buffer + 2, 15);
  int exponent = std::atoi(buffer + 18);  // power of ten of the first digit

  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits[0] = '1';
      for (int k = 1; k < 7; ++k) digits[k] = '0';
      ++exponent;
    }
  }
  int k = 7;
  while (k > 1 && digits[k - 1] == '0') --k;
  const int e = exponent - (k - 1);  // power of ten of the last kept digit

  if (e > 7 || e < -7 || e + k > 7) {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(k - 1));
    }
    const int x = e + k - 1;
    out.push_back('E');
    out.push_back(x < 0 ? '-' : '+');
    const int ax = x < 0 ? -x : x;
    out.push_back(static_cast<char>('0' + ax / 10));
    out.push_back(static_cast<char>('0' + ax % 10));
  } else if (e + k <= 0) {
    out.push_back('.');
    out.append(static_cast<std::size_t>(-(e + k)), '0');
    out.append(digits, static_cast<std::size_t>(k));
  } else if (e >= 0) {
    out.append(digits, static_cast<std::size_t>(k));
    out.append(static_cast<std::size_t>(e), '0');
  } else {
    out.append(digits, static_cast<std::size_t>(e + k));
    out.push_back('.');
    out.append(digits + (e + k), static_cast<std::size_t>(-e));
  }
}

[[noreturn]] void fail_number(std::string_view text) {
  std::string shown(text.substr(0, 40));
  throw CompileError("numero non valido \"" + shown + "\"");
}

bool is_skipped_inside(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_skipped_leading(char c) { return c == ' ' || c == '\t' || c == '\n'; }

double parse_based(std::string_view text, std::size_t i, std::string_view whole) {
  int base = 8;
  if (i < text.size() && (text[i] == 'h' || text[i] == 'H')) {
    base = 16;
    ++i;
  } else if (i < text.size() && (text[i] == 'o' || text[i] == 'O')) {
    ++i;
  }
  unsigned long long value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    if (digit >= base) break;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFULL) fail_number(whole);
  }
  if (i < text.size() && (text[i] == '%' || text[i] == '&')) fail_number(whole);
  if (value <= 0xFFFF) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

std::string format_number(float value) {
  std::string out;
  append_number(out, value);
  return out;
}

std::string format_number(std::int16_t value) {
  std::string out;
  append_integer(out, value);
  return out;
}

void append_number(std::string& out, float value) {
  // Whole numbers below ten million print as plain integers under either rule.
  if (value == std::trunc(value) && std::fabs(value) < 1e7f && !(value == 0.0f && std::signbit(value)))
    append_integer(out, static_cast<long long>(value));
  else
    append_general(out, value);
}

std::string number_text(float value) {
  std::string text = format_number(value);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

std::string number_text(std::int16_t value) {
  char digits[8];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<int>(value));
  (void)ec;
  return std::string(digits, end);
}

double parse_number(std::string_view whole) {
  std::string_view text = whole;
  std::size_t i = 0;
  while (i < text.size() && is_skipped_leading(text[i])) ++i;
  if (whole.size() >= 128) text = text.substr(0, i + 128);
  if (i < text.size() && text[i] == '&') return parse_based(text, i + 1, whole);

  // Collect the decimal number without its blanks, then convert it exactly.
  char number[300];
  std::size_t length = 0;
  auto skip = [&] {
    while (i < text.size() && is_skipped_inside(text[i])) ++i;
  };
  auto take_digits = [&](int& count) {
    for (;;) {
      skip();
      if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        number[length++] = text[i++];
        ++count;
      } else {
        return;
      }
    }
  };
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int integer_digits = 0;
  int fraction_digits = 0;
  int exponent_digits = 0;
  bool point = false;
  bool exponent = false;
  take_digits(integer_digits);
  skip();
  if (i < text.size() && text[i] == '.') {
    point = true;
    ++i;
    number[length++] = '.';
    take_digits(fraction_digits);
  }
  const int mantissa_digits = integer_digits + fraction_digits;
  skip();
  std::size_t exponent_start = 0;
  if (mantissa_digits > 0 && i < text.size() &&
      (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    exponent = true;
    ++i;
    number[length++] = 'e';
    skip();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number[length++] = text[i++];
    exponent_start = length;
    take_digits(exponent_digits);
  }
  skip();
  if (mantissa_digits == 0) return negative ? -0.0 : 0.0;

  const bool digits_alone = !point && !exponent;
  if (i < text.size() && (text[i] == '%' || text[i] == '&')) {
    bool allowed = false;
    if (digits_alone) {
      long long v = 0;
      for (std::size_t k = 0; k < length && v < (1LL << 40); ++k) v = v * 10 + (number[k] - '0');
      if (negative) v = -v;
      allowed = text[i] == '%' ? (v >= -32768 && v <= 32767) : (v >= -2147483648LL && v <= 4294967295LL);
    }
    if (!allowed) fail_number(whole);
  }

  if (exponent) {
    // Keep the exponent within what from_chars can represent; the value saturates anyway.
    std::size_t first = exponent_start;
    while (first < length && number[first] == '0') ++first;
    if (length - first > 6) {
      std::memset(number + exponent_start, '9', 6);
      length = exponent_start + 6;
    } else if (first == length) {
      number[exponent_start] = '0';
      length = exponent_start + 1;
    }
  }
  double value = 0;
  if (portable::from_chars(number, number + length, value) == std::errc::result_out_of_range) {
    const char* e = static_cast<const char*>(std::memchr(number, 'e', length));
    value = (e != nullptr && e[1] == '-') ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

float to_single(double value) {
  float single = static_cast<float>(value);
  if (std::isinf(single) || std::isnan(single))
    throw CompileError("numero fuori dall'intervallo della precisione singola");
  return single;
}

}  // namespace basz80
