// Numbers as texts: the text-number form, the print-number form and parsing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace basz80 {

/// Text-number form of a single-precision value: sign position (blank or "-"),
/// then at most 7 significant digits, fixed or with an E exponent.
std::string format_number(float value);
/// Text-number form of a 16-bit integer: sign position, then its digits.
std::string format_number(std::int16_t value);
/// Appends the text-number form of `value` to `out`.
void append_number(std::string& out, float value);
/// The text-number form without its leading blank ("200", "-1", "3.5").
std::string number_text(float value);
/// The same for a 16-bit counter, whose value a single always holds exactly.
std::string number_text(std::int16_t value);

/// Reads a number from the start of `text` (decimal, &h hexadecimal, &o octal).
double parse_number(std::string_view text);
/// Rounds a parsed value to single precision; a magnitude beyond its range ends the run.
float to_single(double value);

}  // namespace basz80
