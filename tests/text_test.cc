// Text operations: find_text, left_text, right_text, trimming, lower-casing,
// UTF-8 detection and joining.
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/diagnostic.h"
#include "text/failure.h"

namespace basz80 {
namespace {

using namespace std::string_literals;

// Runs the text operations on fixed inputs and compares every result byte for byte. Most tests
// walk a table whose rows hold the arguments and the expected result, and SCOPED_TRACE names the
// row in a failure message; two others try a special byte at each place of texts of growing
// length. Refused arguments are checked by the CompileError they throw. The tests share no state,
// so they can run in any order, and kCodePage850Pairs is the one table that stands outside a test.
TEST(FindText, Table) {
  struct Row {
    int start;
    std::string text;
    std::string pattern;
    int expected;
  };
  // Positions count from 1 at the beginning of the text, not from the start given: {3, "abcabc",
  // "bc", 5} passes over the match at 2 and still answers 5. The s suffix on the rows with \0 is
  // needed, because a plain literal turned into a std::string ends at its first zero byte and
  // "ab\0cd" would become "ab".
  const std::vector<Row> rows = {
      // Empty text: 0 whatever the start, even one below 1.
      {1, "", "", 0},
      {1, "", "a", 0},
      {0, "", "a", 0},
      {-5, "", "", 0},
      {3, "", "", 0},
      // Start beyond the text: 0, also for an empty pattern.
      {4, "abc", "", 0},
      {4, "abc", "c", 0},
      {100, "abc", "a", 0},
      // Empty pattern: the start.
      {1, "abc", "", 1},
      {2, "abc", "", 2},
      {3, "abc", "", 3},
      // Ordinary searches.
      {1, "abc", "a", 1},
      {1, "abc", "b", 2},
      {1, "abc", "c", 3},
      {1, "abc", "abc", 1},
      {1, "abc", "bc", 2},
      {1, "abc", "d", 0},
      {1, "abcabc", "bc", 2},
      {2, "abcabc", "bc", 2},
      {3, "abcabc", "bc", 5},
      {5, "abcabc", "bc", 5},
      {6, "abcabc", "bc", 0},
      {1, "aaa", "aa", 1},
      {2, "aaa", "aa", 2},
      {3, "aaa", "aa", 0},
      // The whole pattern must fit inside the text.
      {1, "abc", "abcd", 0},
      {1, "abc", "cd", 0},
      {3, "abc", "cd", 0},
      {1, "a", "aa", 0},
      // Case matters; tabs and blanks are ordinary bytes.
      {1, "ABC", "b", 0},
      {1, "abc", "B", 0},
      {1, "a\tb c", "\t", 2},
      {1, "a\tb c", " ", 4},
      {1, "a = b", "=", 3},
      {1, "let a=1", " ", 4},
      // Every byte value is compared exactly, 0x00 and high bytes included.
      {1, "ab\0cd"s, "\0"s, 3},
      {1, "ab\0cd"s, "cd", 4},
      {1, "x\x80\xff", "\xff", 3},
      {1, "x\x80\xff", "\x87", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "start=" << row.start << " text=\"" << row.text << "\" pattern=\""
                                    << row.pattern << "\"");
    EXPECT_EQ(find_text(row.start, row.text, row.pattern), row.expected);
  }
}

// A start below 1 is refused when there is text to search, while the table above expects 0 from
// the same starts on an empty text. So the test for empty text has to come first. The case with an
// empty pattern shows that the start is also checked before the answer "the start" is given, which
// would otherwise be 0.
TEST(FindText, StartBelowOneOnNonEmptyTextFails) {
  EXPECT_THROW(find_text(0, "abc", "a"), CompileError);
  EXPECT_THROW(find_text(-1, "abc", "a"), CompileError);
  EXPECT_THROW(find_text(0, "abc", ""), CompileError);
  EXPECT_THROW(find_text(-32768, "a", "b"), CompileError);
}

// Each row drives both functions with the same count. A count past the end gives the whole text
// and is no error: "abc" with 4 gives "abc" on both sides. Tabs, blanks and zero bytes count as
// one byte each, so " a\tb " with 2 gives " a" and "b ".
TEST(LeftRightText, Table) {
  struct Row {
    std::string text;
    int n;
    std::string left;
    std::string right;
  };
  const std::vector<Row> rows = {
      {"", 0, "", ""},
      {"", 1, "", ""},
      {"", 32767, "", ""},
      {"abc", 0, "", ""},
      {"abc", 1, "a", "c"},
      {"abc", 2, "ab", "bc"},
      {"abc", 3, "abc", "abc"},
      {"abc", 4, "abc", "abc"},
      {"abc", 32767, "abc", "abc"},
      {" a\tb ", 2, " a", "b "},
      {"x\0y"s, 2, "x\0"s, "\0y"s},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "text=\"" << row.text << "\" n=" << row.n);
    EXPECT_EQ(left_text(row.text, row.n), row.left);
    EXPECT_EQ(right_text(row.text, row.n), row.right);
  }
}

// The count is checked before the text is looked at: -1 fails even on the empty text, where every
// count from 0 up would give the same empty result.
TEST(LeftRightText, NegativeCountFails) {
  for (const std::string& text : {""s, "a"s, "abc"s}) {
    SCOPED_TRACE("text=\"" + text + "\"");
    EXPECT_THROW(left_text(text, -1), CompileError);
    EXPECT_THROW(right_text(text, -1), CompileError);
    EXPECT_THROW(left_text(text, -32768), CompileError);
    EXPECT_THROW(right_text(text, -32768), CompileError);
  }
}

// Trimming removes the blank, 0x20, and stops at the first other byte, even a control byte. In "
// \ta\t " the outer blanks go and both tabs stay, and a blank behind a tab, as in "\t a", is kept
// because the tab shields it. Blanks between words stay too.
TEST(Trim, Table) {
  struct Row {
    std::string text;
    std::string left;
    std::string right;
    std::string both;
  };
  // The three results of a row are written out separately, so that a mistake on one side cannot
  // hide behind trim, which cuts both. A text of nothing but blanks must become empty on each
  // side.
  const std::vector<Row> rows = {
      {"", "", "", ""},
      {" ", "", "", ""},
      {"     ", "", "", ""},
      {"a", "a", "a", "a"},
      {"  a  ", "a  ", "  a", "a"},
      {" a b ", "a b ", " a b", "a b"},
      // Tabs, line feeds and other control bytes stay.
      {"\t", "\t", "\t", "\t"},
      {" \ta\t ", "\ta\t ", " \ta\t", "\ta\t"},
      {"\t a", "\t a", "\t a", "\t a"},
      {"a \t", "a \t", "a \t", "a \t"},
      {" \n", "\n", " \n", "\n"},
      {"\r ", "\r ", "\r", "\r"},
      {" \0 "s, "\0 "s, " \0"s, "\0"s},
      {" \xff ", "\xff ", " \xff", "\xff"},
      // Blanks by the word: exactly 8, more than 8, 16, and a word of blanks then less.
      {"        ", "", "", ""},
      {"          ab", "ab", "          ab", "ab"},
      {"                x", "x", "                x", "x"},
      {"         x  y       ", "x  y       ", "         x  y", "x  y"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text=\"" + row.text + "\"");
    EXPECT_EQ(trim_left(row.text), row.left);
    EXPECT_EQ(trim_right(row.text), row.right);
    EXPECT_EQ(trim(row.text), row.both);
  }
}

// The capital letters of code page 850 and their small letters.
struct LetterPair {
  // Both fields are unsigned so that a capital such as 0x80 can index a table of 256 entries; a
  // plain char may be signed, and the index would then be negative.
  unsigned char capital;
  unsigned char small;
};
// ToLower.EveryByteValue builds its expected images from these pairs and takes each byte outside
// them and A..Z as unchanged. A pair added or dropped here therefore changes what that test
// demands of to_lower, for example 0x80 giving 0x87.
constexpr LetterPair kCodePage850Pairs[] = {
    {0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82}, {0x92, 0x91}, {0x99, 0x94},
    {0x9A, 0x81}, {0x9D, 0x9B}, {0xA5, 0xA4}, {0xB5, 0xA0}, {0xB6, 0x83}, {0xB7, 0x85},
    {0xC7, 0xC6}, {0xD2, 0x88}, {0xD3, 0x89}, {0xD4, 0x8A}, {0xD6, 0xA1}, {0xD7, 0x8C},
    {0xD8, 0x8B}, {0xDE, 0x8D}, {0xE0, 0xA2}, {0xE2, 0x93}, {0xE3, 0x95}, {0xE5, 0xE4},
    {0xE8, 0xE7}, {0xE9, 0xA3}, {0xEA, 0x96}, {0xEB, 0x97}, {0xED, 0xEC},
};

// Every length from 0 to 40 is tried with the blank at every place, so a search that handles
// several bytes at a step is tested at each border between steps and in the leftover bytes at the
// end. Without a match the answer is npos, also for the empty text.
TEST(FindByte, EveryPlaceInShortAndLongTexts) {
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string text(length, 'a');
    EXPECT_EQ(find_byte(text, ' '), std::string_view::npos) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string with = text;
      with[at] = ' ';
      if (at + 2 < length) with[at + 2] = ' ';  // a later match does not count
      EXPECT_EQ(find_byte(with, ' '), at) << length << " " << at;
    }
  }
  // Bytes one away from the one sought, and a byte with the high bit, never match.
  EXPECT_EQ(find_byte("!!!!\x1f\x1f\xa0\xa0\x21", ' '), std::string_view::npos);
  // The zero byte stands at index 8, behind eight bytes that differ from it in the high bit alone.
  // The s suffix keeps that zero in the text; without it the text would end before the byte being
  // sought.
  EXPECT_EQ(find_byte("\x80\x80\x80\x80\x80\x80\x80\x80\0"s, '\0'), 8U);
}

// Messages are copied whole up to the first byte that needs escaping, found eight bytes
// at a time: each such byte must be escaped wherever it falls, and the bytes around it
// (0x1f, 0x20, 0x7e, 0x80, an accented letter) left as they are.
TEST(EscapeControlBytes, EveryPlaceInShortAndLongTexts) {
  // Line feed, carriage return and tab have short names; the other control bytes here become \x
  // and two small hexadecimal digits, with a leading zero for \x00. 0x7f is escaped too, although
  // it lies above the printable range rather than below it.
  const std::vector<std::pair<char, std::string>> escapes = {
      {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\x1f', "\\x1f"}, {'\x7f', "\\x7f"}, {'\0', "\\x00"}};
  for (std::size_t length = 1; length <= 20; ++length) {
    const std::string text(length, 'a');
    EXPECT_EQ(escape_control_bytes(text), text);
    for (std::size_t at = 0; at < length; ++at) {
      for (const auto& [byte, shown] : escapes) {
        std::string with = text;
        with[at] = byte;
        // One byte becomes two or four characters, so the result is longer than the input: "aaa"
        // with a line feed at 1 gives "a", "\\n", "a". With the byte in last place, at + 1 equals
        // the length and substr gives an empty tail, which is allowed.
        const std::string expected = text.substr(0, at) + shown + text.substr(at + 1);
        EXPECT_EQ(escape_control_bytes(with), expected) << length << " " << at;
      }
    }
  }
  EXPECT_EQ(escape_control_bytes("~ \x80\xc3\xa8 ~ \x80\xc3\xa8"), "~ \x80\xc3\xa8 ~ \x80\xc3\xa8");
  // Two escapes side by side after a run of plain bytes: copying has to resume correctly after
  // each one. Just the 0x1b of the colour sequence is replaced, and "[31m" stays as ordinary text.
  EXPECT_EQ(escape_control_bytes("riga 12345678\t\x1b[31m"), "riga 12345678\\t\\x1b[31m");
}

TEST(ToLower, EveryByteValue) {
  // Expected image of each byte: itself, except for A..Z and the 29 pairs above.
  unsigned char expected[256];
  // The identity is filled in first and the letters overwrite it, so the order of these three
  // loops matters. The index is an int because an unsigned char would wrap from 255 to 0 and the
  // loop would not end.
  for (int b = 0; b < 256; ++b) expected[b] = static_cast<unsigned char>(b);
  for (int b = 'A'; b <= 'Z'; ++b) expected[b] = static_cast<unsigned char>(b - 'A' + 'a');
  for (const LetterPair& pair : kCodePage850Pairs) expected[pair.capital] = pair.small;

  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
    std::string text(1, static_cast<char>(b));
    to_lower(text);
    // A fatal check, because the next line reads text[0]. That line casts to unsigned char since a
    // signed char holding 0x87 would compare as -121.
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), expected[b]);
  }
}

TEST(ToLower, Table) {
  struct Row {
    std::string text;
    std::string expected;
  };
  // The third row holds the bytes just outside both letter ranges, @ and [ around the capitals, `
  // and { around the small letters, which a range wrong by one would change.
  const std::vector<Row> rows = {
      {"", ""},
      {"LET A = 5", "let a = 5"},
      {"AZaz@[`{09", "azaz@[`{09"},
      {"Rem Hello, World!", "rem hello, world!"},
      {"\x80\x8E\x8F\x90\x92\x99\x9A\x9D", "\x87\x84\x86\x82\x91\x94\x81\x9B"},
      {"\xA5\xB5\xB6\xB7\xC7\xD2\xD3\xD4\xD6", "\xA4\xA0\x83\x85\xC6\x88\x89\x8A\xA1"},
      {"\xD7\xD8\xDE\xE0\xE2\xE3\xE5\xE8\xE9\xEA\xEB\xED",
       "\x8C\x8B\x8D\xA2\x93\x95\xE4\xE7\xA3\x96\x97\xEC"},
      // Small letters stay, and so do 0x98, 0xA6 and 0xA7.
      {"\x87\x84\x86\x82\x91\x94\x81\x9B", "\x87\x84\x86\x82\x91\x94\x81\x9B"},
      {"\x98\xA6\xA7", "\x98\xA6\xA7"},
      {"A\0B"s, "a\0b"s},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text=\"" + row.text + "\"");
    // to_lower changes its argument in place, and the rows are const, so it works on a copy.
    std::string text = row.text;
    to_lower(text);
    EXPECT_EQ(text, row.expected);
  }
}

// fold_case chooses its rule for the text as a whole. Valid UTF-8 is folded by code point, so C3
// 80 becomes C3 A0. One stray byte makes the whole text code page 850: C3 80 80 becomes C3 87 87,
// each 0x80 now being a letter by itself and 0xC3 none.
TEST(FoldCase, Table) {
  struct Row {
    const char* what;
    std::string text;
    std::string expected;
  };
  // Beyond ASCII, the UTF-8 rows fold U+00C0 to U+00DE by adding 0x20 to the code point, with the
  // multiplication sign U+00D7 left out; U+0100, the Greek capital and the euro sign stay. In the
  // last row E2 82 is cut short by Q, so the bytes fold one by one to 93 82 q 88.
  const std::vector<Row> rows = {
      {"empty", "", ""},
      {"ASCII only", "LET A=B", "let a=b"},
      {"eight bytes", "ABCDEFGH", "abcdefgh"},
      {"nine bytes, the last word overlapping", "ABCDEFGHI", "abcdefghi"},
      {"letters next to the capitals' range", "@AZ[`az{ @AZ[`az{", "@az[`az{ @az[`az{"},
      {"a long line", "LET CONTATORE = CONTATORE + 1 ' FINE", "let contatore = contatore + 1 ' fine"},
      {"UTF-8 past the first words", "TEMPERATURA \xC3\x80 CALDAIA", "temperatura \xC3\xA0 caldaia"},
      // Valid UTF-8 with non-ASCII bytes: by code point.
      {"A grave", "\xC3\x80", "\xC3\xA0"},
      {"E acute in a word", "CAF\xC3\x89", "caf\xC3\xA9"},
      {"U+00C0..U+00D6", "\xC3\x80\xC3\x8E\xC3\x96", "\xC3\xA0\xC3\xAE\xC3\xB6"},
      {"multiplication sign stays", "\xC3\x97", "\xC3\x97"},
      {"thorn", "\xC3\x9E", "\xC3\xBE"},
      {"sharp s stays", "\xC3\x9F", "\xC3\x9F"},
      {"small letters stay", "\xC3\xA0\xC3\xBE\xC3\xBF", "\xC3\xA0\xC3\xBE\xC3\xBF"},
      {"other code points stay", "\xC4\x80\xCE\xA9\xE2\x82\xAC", "\xC4\x80\xCE\xA9\xE2\x82\xAC"},
      {"ASCII folded beside other code points", "A\xCE\xA9Z", "a\xCE\xA9z"},
      {"four-byte code point", "X\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x80"},
      // Not UTF-8: code page 850.
      {"code page 850 capitals", "A\x80\x8E\x90", "a\x87\x84\x82"},
      {"lone lead byte", "\xC3", "\xC3"},
      {"valid pair then a stray byte", "\xC3\x80\x80", "\xC3\x87\x87"},
      {"code page 850 non-letters", "\x98\xA6\xA7", "\x98\xA6\xA7"},
      {"truncated sequence then capital", "\xE2\x82Q\xD2", "\x93\x82q\x88"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text = row.text;
    fold_case(text);
    EXPECT_EQ(text, row.expected);
  }
}

TEST(IsUtf8, Table) {
  struct Row {
    std::string text;
    bool expected;
  };
  // The accepted rows sit on the borders of each sequence length: C2 80 is U+0080, DF BF is
  // U+07FF, F4 8F BF BF is U+10FFFF. The refused ones lie one step outside: overlong forms such as
  // C0 80, the surrogate ED A0 80, F4 90 80 80 past the last code point, and sequences cut short.
  // "\xC3" and "a" are two literals because the a would otherwise be read as a third hexadecimal
  // digit.
  const std::vector<Row> rows = {
      {"", true},
      {"plain ASCII\t\r\n", true},
      {"\0"s, true},
      {"\xC3\xA9", true},
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xE2\x82\xAC", true},
      {"\xED\x9F\xBF", true},
      {"\xEE\x80\x80", true},
      {"\xF0\x90\x80\x80", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\x80", false},
      {"\xBF", false},
      {"\xC3", false},
      {"a\xC3", false},
      {"\xC3"
       "a",
       false},
      {"\xC0\x80", false},
      {"\xC1\xBF", false},
      {"\xE0\x80\x80", false},
      {"\xE0\x9F\xBF", false},
      {"\xED\xA0\x80", false},
      {"\xE2\x82", false},
      {"\xF0\x80\x80\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFE", false},
      {"\xFF", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "text=\"" << row.text << "\"");
    EXPECT_EQ(is_utf8(row.text), row.expected);
  }
}

// No pieces and empty pieces both give an empty text, nothing is put between the pieces, and zero
// bytes at a seam are kept, so the last result is four bytes long.
TEST(Join, Pieces) {
  EXPECT_EQ(join({}), "");
  EXPECT_EQ(join({""}), "");
  EXPECT_EQ(join({"ab", "cd"}), "abcd");
  EXPECT_EQ(join({"LD A,", "(200)", ""}), "LD A,(200)");
  EXPECT_EQ(join({"a\0"s, "\0b"s}), "a\0\0b"s);
}

// The limit holds for the sum and not for each piece: 16384 + 16383 = 32767 passes, while 16384 +
// 16384 = 32768 fails although both halves are short. A single piece that is too long fails too,
// and empty pieces add nothing.
TEST(Join, LengthLimit) {
  EXPECT_EQ(kMaxTextLength, 32767u);
  const std::string full(32767, 'x');
  const std::string half(16384, 'y');
  EXPECT_EQ(join({full}).size(), 32767u);
  EXPECT_EQ(join({full, ""}).size(), 32767u);
  EXPECT_EQ(join({std::string(32766, 'x'), "z"}).size(), 32767u);
  EXPECT_EQ(join({half, std::string(16383, 'y')}).size(), 32767u);
  EXPECT_THROW(join({full, "z"}), CompileError);
  EXPECT_THROW(join({half, half}), CompileError);
  EXPECT_THROW(join({std::string(32768, 'x')}), CompileError);
  EXPECT_THROW(join({"a", full}), CompileError);
}

// The same limit as join's, asked with a bare length, so a caller can test a size before the text
// exists. 32767 is still accepted.
TEST(CheckTextLength, Limit) {
  EXPECT_NO_THROW(check_text_length(0));
  EXPECT_NO_THROW(check_text_length(32767));
  EXPECT_THROW(check_text_length(32768), CompileError);
  EXPECT_THROW(check_text_length(1000000), CompileError);
}

}  // namespace
}  // namespace basz80
