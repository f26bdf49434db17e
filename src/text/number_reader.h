// Integers as the tool's users write them: one reader for every spelling, with the set
// of spellings each caller accepts, and overflow checked.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace basz80 {

/// One way of writing an integer. Letters are read in either case.
enum class Spelling : std::uint16_t {
  decimal = 1U << 0,           ///< 12
  ampersand_hex = 1U << 1,     ///< &h1f
  ampersand_octal = 1U << 2,   ///< &o17
  ampersand_binary = 1U << 3,  ///< &b101
  dollar_hex = 1U << 4,        ///< $1f
  percent_binary = 1U << 5,    ///< %101
  hex_0x = 1U << 6,            ///< 0x1f
  binary_0b = 1U << 7,         ///< 0b1010
  hex_suffix = 1U << 8,        ///< 1fh, 0ffh: the first character is a digit
  binary_suffix = 1U << 9,     ///< 101b
  octal_suffix = 1U << 10,     ///< 17o, 17q
  character = 1U << 11,        ///< 'a': the code of the one byte between the quotes
  sign = 1U << 12,             ///< + or - in front of any of the others
  blanks = 1U << 13,           ///< blanks before and after the number, and after its sign
};

/// A set of spellings: Spelling::decimal | Spelling::hex_0x.
class Spellings {
 public:
  constexpr Spellings() = default;
  /// Implicit: one spelling is a set of one.
  constexpr Spellings(Spelling one) : bits_(static_cast<std::uint16_t>(one)) {}
  constexpr bool has(Spelling one) const { return (bits_ & static_cast<std::uint16_t>(one)) != 0; }
  friend constexpr Spellings operator|(Spellings a, Spellings b) {
    Spellings both;
    both.bits_ = static_cast<std::uint16_t>(a.bits_ | b.bits_);
    return both;
  }

 private:
  std::uint16_t bits_ = 0;
};
constexpr Spellings operator|(Spelling a, Spelling b) { return Spellings(a) | Spellings(b); }

/// What the assembler reads as one number: 12, -3, &h1f, &o17, &b101, $1f, %101, 0x1f,
/// 1fh, 101b, 17o, 17q, 'a', with blanks around it and after the sign.
inline constexpr Spellings kAssemblerSpellings =
    Spelling::decimal | Spelling::ampersand_hex | Spelling::ampersand_octal | Spelling::ampersand_binary |
    Spelling::dollar_hex | Spelling::percent_binary | Spelling::hex_0x | Spelling::hex_suffix |
    Spelling::binary_suffix | Spelling::octal_suffix | Spelling::character | Spelling::sign |
    Spelling::blanks;
/// A port or a value of the board's inputs (a scenario line, --in): 12, &h1f, 0x1f, $1f,
/// 1fh, 0b00010001.
inline constexpr Spellings kInputSpellings = Spelling::decimal | Spelling::ampersand_hex | Spelling::hex_0x |
                                             Spelling::dollar_hex | Spelling::hex_suffix |
                                             Spelling::binary_0b;

/// The integer that the whole of `text` spells in one of `allowed`, when it lies from
/// `low` to `high`; std::nullopt for any other text. A value beyond int64 is none, as
/// is a digit that its base lacks. A prefix decides the base before any suffix does:
/// with 0b allowed, "0b1h" is none.
std::optional<std::int64_t> read_integer(std::string_view text, Spellings allowed,
                                         std::int64_t low = std::numeric_limits<std::int64_t>::min(),
                                         std::int64_t high = std::numeric_limits<std::int64_t>::max());

/// An address of the Z80's memory, 0 to 65535, as the assembler reads it: 32768,
/// &h8000, 8000h, 0x8000, $8000.
std::optional<std::uint16_t> read_address(std::string_view text);

}  // namespace basz80
