// Numbers as texts: the text-number form of single-precision values and 16-bit
// integers, and reading numbers with parse_number.
#include "text/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "text/failure.h"

namespace basz80 {
namespace {

struct FloatRow {
  float value;
  const char* expected;
};

TEST(FormatNumber, SingleTable) {
  const std::vector<FloatRow> rows = {
      // The reference examples.
      {0.0f, " 0"},
      {5.0f, " 5"},
      {-1.0f, "-1"},
      {32768.0f, " 32768"},
      {65535.0f, " 65535"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      {123456.7f, " 123456.7"},
      {1.5f, " 1.5"},
      {0.5f, " .5"},
      {0.0001234f, " .0001234"},
      {0.00000001f, " 1E-08"},
      {-20000000000.0f, "-2E+10"},
      // Where the fixed form ends and the exponent form begins.
      {0.0000001f, " .0000001"},
      {0.1234568f, " .1234568"},
      {0.00000015f, " 1.5E-07"},
      {0.01234568f, " 1.234568E-02"},
      {0.0000012f, " .0000012"},
      {0.00000012f, " 1.2E-07"},
      {0.000001f, " .000001"},
      {0.0000099999f, " 9.9999E-06"},
      {9999999.0f, " 9999999"},
      {1000000.0f, " 1000000"},
      {16777216.0f, " 1.677722E+07"},
      {100000000.0f, " 1E+08"},
      {4294967296.0f, " 4.294967E+09"},
      {1e20f, " 1E+20"},
      // Sign position.
      {-0.0f, " 0"},
      {-0.5f, "-.5"},
      {-0.0000001f, "-.0000001"},
      {-123.456f, "-123.456"},
      {-65536.0f, "-65536"},
      // Whole numbers and fractions in the fixed form.
      {100.0f, " 100"},
      {1200.0f, " 1200"},
      {0.1f, " .1"},
      {0.2f, " .2"},
      {0.01f, " .01"},
      {0.015f, " .015"},
      {123.45f, " 123.45"},
      {12345.67f, " 12345.67"},
      // Seven significant digits, the eighth rounding.
      {3.14159265f, " 3.141593"},
      {1234.5678f, " 1234.568"},
      {999.99994f, " 999.9999"},
      {1.0000001f, " 1"},
      {8388607.5f, " 8388608"},
      {99999992.0f, " 9.999999E+07"},
      {9999998976.0f, " 9.999999E+09"},
      // A carry out of the first digit: 1e11 is stored as 99999997952.
      {1e11f, " 1E+11"},
      // The largest float below 0.1 needs eight places after the point.
      {0.099999994f, " 9.999999E-02"},
      {1.23456789e-5f, " 1.234568E-05"},
      {1.5e-8f, " 1.5E-08"},
      {1e-10f, " 1E-10"},
      // The ends of the range.
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {-std::numeric_limits<float>::max(), "-3.402823E+38"},
      {std::numeric_limits<float>::min(), " 1.175494E-38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {-std::numeric_limits<float>::denorm_min(), "-1.401298E-45"},
  };
  for (const FloatRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "value=" << row.value << " expected=\"" << row.expected << "\"");
    EXPECT_EQ(format_number(row.value), row.expected);
  }
}

TEST(FormatNumber, IntegerTable) {
  struct Row {
    std::int16_t value;
    const char* expected;
  };
  const std::vector<Row> rows = {
      {0, " 0"},         {1, " 1"},  {5, " 5"},    {10, " 10"},    {200, " 200"},      {1000, " 1000"},
      {32767, " 32767"}, {-1, "-1"}, {-10, "-10"}, {-255, "-255"}, {-32767, "-32767"}, {-32768, "-32768"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "value=" << row.value);
    EXPECT_EQ(format_number(row.value), row.expected);
    // A 16-bit integer gives the same text as a single-precision value.
    EXPECT_EQ(format_number(static_cast<float>(row.value)), row.expected);
  }
}

TEST(FormatNumber, AppendAndNumberText) {
  std::string out = "x";
  append_number(out, 1.5f);
  EXPECT_EQ(out, "x 1.5");
  append_number(out, -2.0f);
  EXPECT_EQ(out, "x 1.5-2");
  std::string empty;
  append_number(empty, 0.0f);
  EXPECT_EQ(empty, " 0");

  const std::vector<FloatRow> rows = {
      {200.0f, "200"},  {-1.0f, "-1"},      {3.5f, "3.5"}, {0.5f, ".5"},
      {-0.5f, "-.5"},   {0.0f, "0"},        {-0.0f, "0"},  {12345678.0f, "1.234568E+07"},
      {1e-8f, "1E-08"}, {-2e10f, "-2E+10"},
  };
  for (const FloatRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "value=" << row.value);
    EXPECT_EQ(number_text(row.value), row.expected);
  }
}

TEST(ParseNumber, Table) {
  struct Row {
    std::string text;
    double expected;
  };
  const std::vector<Row> rows = {
      // No digits.
      {"", 0},
      {"abc", 0},
      {"e5", 0},
      {".", 0},
      {"+", 0},
      {"   ", 0},
      // Leading blanks, tabs and line feeds are skipped.
      {"5", 5},
      {" 5", 5},
      {"\t5", 5},
      {"\n5", 5},
      {" \t\n 5", 5},
      // Decimal numbers; blanks, tabs, CR and LF inside are skipped.
      {"12", 12},
      {"1 2", 12},
      {"1\t2", 12},
      {"1\r2", 12},
      {"1\n2", 12},
      {" 1 2 3 ", 123},
      {"- 5", -5},
      {"2 . 5", 2.5},
      {"1 e 3", 1000},
      {"-7", -7},
      {"+7", 7},
      {".5", 0.5},
      {"1.25", 1.25},
      {"-0.75", -0.75},
      {"65535", 65535},
      {"4294967295", 4294967295.0},
      {"4294967296", 4294967296.0},
      {"123456789012", 123456789012.0},
      {"16777217", 16777217.0},
      // Exponents: E or D in either case, with an optional sign.
      {"1e3", 1000},
      {"1E3", 1000},
      {"1d3", 1000},
      {"1D3", 1000},
      {"2.5e+1", 25},
      {"25E-1", 2.5},
      {"5D-1", 0.5},
      {"1e39", 1e39},
      // Reading stops at the first character that cannot continue the number.
      {"12abc", 12},
      {"12,34", 12},
      {"5-3", 5},
      {"3+4", 3},
      {"1.5.5", 1.5},
      {"1e3e4", 1000},
      {"1e", 1},
      {"7 x 8", 7},
      // Hexadecimal.
      {"&hff", 255},
      {"&HFF", 255},
      {"&hFfFf", -1},
      {"&hffff", -1},
      {"&h8000", -32768},
      {"&h7fff", 32767},
      {"&h10000", 65536},
      {"&h7fffffff", 2147483647},
      {"&h80000000", -2147483648.0},
      {"&hffffffff", -1},
      {"&h0000000000ff", 255},
      {"  &h10", 16},
      {"&h1g", 1},
      {"&h1 2", 1},
      {"&h 1", 0},
      {"&h", 0},
      {"&hg", 0},
      // Octal, with or without the O.
      {"&o17", 15},
      {"&O17", 15},
      {"&17", 15},
      {"&19", 1},
      {"&o77777", 32767},
      {"&o100000", -32768},
      {"&o177777", -1},
      {"&o200000", 65536},
      {"&o37777777777", -1},
      {"&", 0},
      {"&o", 0},
      // Type marks.
      {"5!", 5},
      {"5#", 5},
      {"1.5!", 1.5},
      {"2.5e1#", 25},
      {"5%", 5},
      {"+5%", 5},
      {"32767%", 32767},
      {"-32768%", -32768},
      {"5&", 5},
      {"2147483647&", 2147483647},
      {"-2147483648&", -2147483648.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text=\"" + row.text + "\"");
    EXPECT_EQ(parse_number(row.text), row.expected);
  }
}

TEST(ParseNumber, DecimalFraction) { EXPECT_DOUBLE_EQ(parse_number("0.1"), 0.1); }

TEST(ParseNumber, Failures) {
  const std::vector<std::string> texts = {
      // Hexadecimal or octal beyond 32 bits.
      "&h100000000",
      "&hfffffffff",
      "&o40000000000",
      "&777777777777",
      // "%" outside -32768..32767 or after a number that is not digits alone.
      "32768%",
      "-32769%",
      "1.5%",
      "1.0%",
      "5.%",
      "1e1%",
      "2d0%",
      // "&" beyond 32 bits or after a number that is not digits alone.
      "99999999999&",
      "1.5&",
      "1e3&",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE("text=\"" + text + "\"");
    EXPECT_THROW(parse_number(text), CompileError);
  }
}

TEST(ParseNumber, Window) {
  const std::string blanks126(126, ' ');
  const std::string blanks127(127, ' ');
  // 127 and 128 bytes: examined whole.
  EXPECT_EQ(parse_number("1" + std::string(125, ' ') + "2"), 12);
  EXPECT_EQ(parse_number("1" + blanks126 + "2"), 12);
  // 129 bytes: the 2 lies outside the first 128 bytes.
  EXPECT_EQ(parse_number("1" + blanks127 + "2"), 1);
  // Leading blanks, tabs and line feeds do not count towards the 128.
  EXPECT_EQ(parse_number(std::string(10, ' ') + "1" + blanks126 + "2"), 12);
  EXPECT_EQ(parse_number(std::string(10, ' ') + "1" + blanks127 + "2"), 1);
  EXPECT_EQ(parse_number(std::string(50, '\t') + std::string(50, '\n') + "1" + blanks126 + "2"), 12);
  EXPECT_EQ(parse_number(std::string(50, '\t') + std::string(50, '\n') + "1" + blanks127 + "2"), 1);
  EXPECT_EQ(parse_number(std::string(200, ' ') + "42"), 42);
  // A type mark beyond the window is not seen.
  EXPECT_EQ(parse_number("99999" + std::string(123, ' ') + "%"), 99999);
  EXPECT_THROW(parse_number("99999" + std::string(122, ' ') + "%"), CompileError);
  EXPECT_EQ(parse_number("1" + blanks126 + "5%"), 15);
}

TEST(ToSingle, Table) {
  EXPECT_EQ(to_single(0.0), 0.0f);
  EXPECT_EQ(to_single(1.5), 1.5f);
  EXPECT_EQ(to_single(-200.0), -200.0f);
  EXPECT_EQ(to_single(0.1), 0.1f);
  EXPECT_EQ(to_single(16777217.0), 16777216.0f);
  EXPECT_EQ(to_single(3.4e38), 3.4e38f);
  EXPECT_EQ(to_single(-3.4e38), -3.4e38f);
  EXPECT_EQ(to_single(static_cast<double>(std::numeric_limits<float>::max())),
            std::numeric_limits<float>::max());
  EXPECT_EQ(to_single(1e-50), 0.0f);
  EXPECT_THROW(to_single(1e39), CompileError);
  EXPECT_THROW(to_single(-1e39), CompileError);
  EXPECT_THROW(to_single(1e300), CompileError);
  EXPECT_THROW(to_single(parse_number("1e39")), CompileError);
  EXPECT_EQ(to_single(parse_number("1e38")), 1e38f);
}

}  // namespace
}  // namespace basz80
