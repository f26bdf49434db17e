// Reading integers: every spelling, the spellings each caller accepts, and the values
// past int64, which are no number rather than a wrapped one.
#include "text/number_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace basz80 {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

constexpr Spellings kAsm = kAssemblerSpellings;
constexpr Spellings kIn = kInputSpellings;
constexpr Spellings kDecimal = Spelling::decimal;
constexpr Spellings kSigned = Spelling::decimal | Spelling::sign;

static_assert(kAsm.has(Spelling::character) && !kAsm.has(Spelling::binary_0b));
static_assert(!kIn.has(Spelling::character) && !kIn.has(Spelling::sign) && kIn.has(Spelling::hex_0x));

struct Row {
  const char* text;
  Spellings allowed;
  std::optional<std::int64_t> expected;
};

template <std::size_t N>
void check(const Row (&rows)[N]) {
  for (const Row& row : rows) EXPECT_EQ(read_integer(row.text, row.allowed), row.expected) << row.text;
}

TEST(ReadInteger, AssemblerSpellings) {
  const Row rows[] = {
      {"0", kAsm, 0},
      {"12", kAsm, 12},
      {"007", kAsm, 7},
      {"65535", kAsm, 65535},
      {"-3", kAsm, -3},
      {"+3", kAsm, 3},
      {"- 3", kAsm, -3},
      {"  12  ", kAsm, 12},
      {"&h1f", kAsm, 31},
      {"&H1F", kAsm, 31},
      {"&o17", kAsm, 15},
      {"&O17", kAsm, 15},
      {"&b101", kAsm, 5},
      {"$1f", kAsm, 31},
      {"%101", kAsm, 5},
      {"0x1f", kAsm, 31},
      {"0X1F", kAsm, 31},
      {"1fh", kAsm, 31},
      {"0FFH", kAsm, 255},
      {"0h", kAsm, 0},
      {"0bh", kAsm, 11},
      {"101b", kAsm, 5},
      {"10B", kAsm, 2},
      {"0b", kAsm, 0},
      {"17o", kAsm, 15},
      {"17q", kAsm, 15},
      {"17Q", kAsm, 15},
      {"'a'", kAsm, 97},
      {"'''", kAsm, 39},
      {"-'a'", kAsm, -97},
      {"\t12", kAsm, std::nullopt},
      {"", kAsm, std::nullopt},
      {" ", kAsm, std::nullopt},
      {"-", kAsm, std::nullopt},
      {"--3", kAsm, std::nullopt},
      {"+-3", kAsm, std::nullopt},
      {"&h", kAsm, std::nullopt},
      {"&x1", kAsm, std::nullopt},
      {"&o8", kAsm, std::nullopt},
      {"&b2", kAsm, std::nullopt},
      {"$", kAsm, std::nullopt},
      {"%102", kAsm, std::nullopt},
      {"0x", kAsm, std::nullopt},
      {"0x1fh", kAsm, std::nullopt},
      {"ffh", kAsm, std::nullopt},
      {"12b", kAsm, std::nullopt},
      {"18o", kAsm, std::nullopt},
      {"0b1010", kAsm, std::nullopt},
      {"'ab'", kAsm, std::nullopt},
      {"'a", kAsm, std::nullopt},
      {"12a", kAsm, std::nullopt},
      {"1e3", kAsm, std::nullopt},
      {"1.5", kAsm, std::nullopt},
      {"x", kAsm, std::nullopt},
  };
  check(rows);
}

TEST(ReadInteger, PastInt64IsNoNumber) {
  const Row rows[] = {
      {"9223372036854775807", kAsm, kMax},
      {"9223372036854775808", kAsm, std::nullopt},
      {"99999999999999999999", kAsm, std::nullopt},
      {"-9223372036854775808", kAsm, kMin},
      {"-9223372036854775809", kAsm, std::nullopt},
      {"0x7fffffffffffffff", kAsm, kMax},
      {"0x8000000000000000", kAsm, std::nullopt},
      {"-0x8000000000000000", kAsm, kMin},
      {"0x10000000000008000", kAsm, std::nullopt},
      {"&hffffffffffffffff", kAsm, std::nullopt},
      {"0ffffffffffffffffh", kAsm, std::nullopt},
      {"777777777777777777777o", kAsm, kMax},
      {"1000000000000000000000o", kAsm, std::nullopt},
      {"%111111111111111111111111111111111111111111111111111111111111111", kAsm, kMax},
      {"%1111111111111111111111111111111111111111111111111111111111111111", kAsm, std::nullopt},
      {"0x00000000000000000001", kAsm, 1},
      {"00000000000000000000000012", kDecimal, 12},
  };
  check(rows);
}

TEST(ReadInteger, EachCallerItsSpellings) {
  const Row rows[] = {
      // The board's inputs: a scenario's ports and values, --in.
      {"12", kIn, 12},
      {"&h1f", kIn, 31},
      {"&H1F", kIn, 31},
      {"0x10", kIn, 16},
      {"$10", kIn, 16},
      {"10h", kIn, 16},
      {"0b101", kIn, 5},
      {"0B11111111", kIn, 255},
      {"'a'", kIn, std::nullopt},
      {"-1", kIn, std::nullopt},
      {"+1", kIn, std::nullopt},
      {" 12", kIn, std::nullopt},
      {"12 ", kIn, std::nullopt},
      {"%101", kIn, std::nullopt},
      {"101b", kIn, std::nullopt},
      {"&o17", kIn, std::nullopt},
      {"17o", kIn, std::nullopt},
      {"&b101", kIn, std::nullopt},
      {"0b1h", kIn, std::nullopt},  // the prefix decides, where the assembler reads b1h
      {"0b", kIn, std::nullopt},
      // Decimal alone, and with a sign but no blanks.
      {"12", kDecimal, 12},
      {"0x10", kDecimal, std::nullopt},
      {"10h", kDecimal, std::nullopt},
      {"-1", kDecimal, std::nullopt},
      {"-1", kSigned, -1},
      {"+1", kSigned, 1},
      {"- 1", kSigned, std::nullopt},
      {" 1", kSigned, std::nullopt},
      {"&h10", Spelling::ampersand_hex, 16},
      {"16", Spelling::ampersand_hex, std::nullopt},
  };
  check(rows);
}

TEST(ReadInteger, Range) {
  struct RangeRow {
    const char* text;
    std::int64_t low;
    std::int64_t high;
    std::optional<std::int64_t> expected;
  };
  const RangeRow rows[] = {
      {"255", 0, 255, 255},      {"256", 0, 255, std::nullopt},     {"&h100", 0, 255, std::nullopt},
      {"-128", -128, 255, -128}, {"-129", -128, 255, std::nullopt}, {"0", 1, 10, std::nullopt},
  };
  for (const RangeRow& row : rows)
    EXPECT_EQ(read_integer(row.text, kAsm, row.low, row.high), row.expected) << row.text;
}

TEST(ReadAddress, AssemblerSpellingsFrom0To65535) {
  struct AddressRow {
    const char* text;
    std::optional<std::uint16_t> expected;
  };
  const AddressRow rows[] = {
      {"0", 0},
      {"32768", 32768},
      {"&h8000", 32768},
      {"8000h", 32768},
      {"0x8000", 32768},
      {"$8000", 32768},
      {" 0x8000 ", 32768},
      {"65535", 65535},
      {"0x00000000000008000", 32768},
      {"65536", std::nullopt},
      {"&h10000", std::nullopt},
      {"-1", std::nullopt},
      {"0x10000000000008000", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"8000", 8000},
      {"", std::nullopt},
      {"0x", std::nullopt},
  };
  for (const AddressRow& row : rows) EXPECT_EQ(read_address(row.text), row.expected) << row.text;
}

}  // namespace
}  // namespace basz80
