// The line-reading rule and the end-of-file rule of source files.
#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/failure.h"

namespace basz80 {
namespace {

using namespace std::string_literals;

// Reads every line until at_end, then checks that one more read fails.
std::vector<std::string> read_all(LineReader& reader) {
  std::vector<std::string> lines;
  while (!reader.at_end()) {
    std::string line;
    reader.read_line(line);
    lines.push_back(line);
    if (lines.size() > 100000) break;  // guards against a reader that never ends
  }
  std::string line;
  EXPECT_THROW(reader.read_line(line), CompileError);
  EXPECT_TRUE(reader.at_end());
  return lines;
}

struct Row {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"empty file", "", {}},
      {"0x1A first", "\x1A", {}},
      {"0x1A first, more after",
       "\x1A"
       "abc\r\n",
       {}},
      {"no line end at the end", "abc", {"abc"}},
      {"CR LF", "abc\r\n", {"abc"}},
      {"two CR LF lines", "a\r\nb\r\n", {"a", "b"}},
      {"last line without end", "a\r\nb", {"a", "b"}},
      {"CR alone", "a\rb\rc\r", {"a", "b", "c"}},
      {"single CR", "\r", {""}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"line then empty line", "a\r\n\r\n", {"a", ""}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF alone ends a line", "a\nb\n", {"a", "b"}},
      {"line feeds only", "\n\n\n", {"", "", ""}},
      {"LF before CR LF", "a\n\r\n", {"a", ""}},
      {"LF CR is two line ends", "a\n\rb\r", {"a", "", "b"}},
      {"LF CR at start", "\n\r", {"", ""}},
      {"LF CR then CR", "a\n\r\rb", {"a", "", "", "b"}},
      {"LF after a CR LF line", "a\r\n\nb\r\n", {"a", "", "b"}},
      {"mixed line ends", "a\r\nb\nc\rd\r\ne", {"a", "b", "c", "d", "e"}},
      {"one LF line in a CR LF file", "a\r\nb\r\nc\nd\r\n", {"a", "b", "c", "d"}},
      {"byte-order mark at the start skipped",
       "\xEF\xBB\xBF"
       "a\r\nb",
       {"a", "b"}},
      {"byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"byte-order mark then an empty line", "\xEF\xBB\xBF\r\n", {""}},
      {"byte-order mark elsewhere kept",
       "a\r\n\xEF\xBB\xBF\xEF\xBB\xBF"
       "b",
       {"a",
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "b"}},
      {"two marks at the start: one skipped",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "x",
       {"\xEF\xBB\xBF"
        "x"}},
      {"part of a mark is kept", "\xEF\xBBx", {"\xEF\xBBx"}},
      {"0x00 dropped", "a\0b\r\n"s, {"ab"}},
      {"only 0x00", "\0"s, {""}},
      {"0x00 around CR LF", "\0a\0\r\n\0"s, {"a", ""}},
      {"0x1A ends the line and the file",
       "ab\x1A"
       "cd\r\n",
       {"ab"}},
      {"0x1A after CR LF", "ab\r\n\x1A", {"ab"}},
      {"0x1A after CR LF, more after",
       "ab\r\n\x1A"
       "cd\r\n",
       {"ab"}},
      {"0x1A after LF", "ab\n\x1A\r\n", {"ab"}},
      {"blanks and tabs stay", "  a\tb  \r\n\t\r\n", {"  a\tb  ", "\t"}},
      {"other bytes unchanged", "\x01\x7F\x80\xFF\x1B\r\n", {"\x01\x7F\x80\xFF\x1B"}},
  };
  return table;
}

TEST(LineReader, Table) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    LineReader reader(row.bytes);
    EXPECT_EQ(read_all(reader), row.lines);
  }
}

TEST(LineReader, AtEndDoesNotConsume) {
  LineReader reader(std::string_view("x\r\n"));
  EXPECT_FALSE(reader.at_end());
  EXPECT_FALSE(reader.at_end());
  std::string line = "old contents";
  reader.read_line(line);
  EXPECT_EQ(line, "x");
  EXPECT_TRUE(reader.at_end());
  EXPECT_TRUE(reader.at_end());
}

TEST(LineReader, ReadAtEndFails) {
  for (const std::string& bytes : {""s, "\x1A"s, "\x1A\x1A"s}) {
    LineReader reader(bytes);
    EXPECT_TRUE(reader.at_end());
    std::string line;
    EXPECT_THROW(reader.read_line(line), CompileError);
  }
}

TEST(LineReader, LineLengthLimit) {
  const std::string longest(32767, 'a');
  const std::string too_long(32768, 'b');
  struct LimitRow {
    const char* what;
    std::string bytes;
    bool fails;
  };
  const std::vector<LimitRow> limit_rows = {
      {"32767 bytes, no end", longest, false},
      {"32767 bytes, CR LF", longest + "\r\n", false},
      {"32767 bytes and 0x1A",
       longest + "\x1A"
                 "zz",
       false},
      {"32768 bytes, no end", too_long, true},
      {"32768 bytes, CR LF", too_long + "\r\n", true},
      {"32767 bytes and 0x00: the 0x00 count", longest + "\0\r\n"s, true},
      {"32767 bytes, LF", longest + "\n", false},
  };
  for (const LimitRow& row : limit_rows) {
    SCOPED_TRACE(row.what);
    LineReader reader(row.bytes);
    std::string line;
    if (row.fails) {
      EXPECT_THROW(reader.read_line(line), CompileError);
    } else {
      reader.read_line(line);
      EXPECT_EQ(line, longest);
      EXPECT_TRUE(reader.at_end());
    }
  }
  // Dropped 0x00 bytes count toward the limit.
  {
    const std::string bytes = longest.substr(2) + "\0\0\r\n"s;
    LineReader reader(bytes);
    EXPECT_EQ(read_all(reader), (std::vector<std::string>{longest.substr(2)}));
  }
  // A long line does not spoil the lines after it.
  const std::string bytes = longest + "\r\nnext\r\n";
  LineReader reader(bytes);
  EXPECT_EQ(read_all(reader), (std::vector<std::string>{longest, "next"}));
}

// Writes `bytes` to a temporary file and reads it back through a FILE*.
std::vector<std::string> read_file_lines(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::rewind(file);
  std::vector<std::string> lines;
  {
    LineReader reader(file);
    lines = read_all(reader);
  }
  std::fclose(file);
  return lines;
}

TEST(LineReader, EndlessZeroBytesEndTheRun) {
  std::FILE* zeros = std::fopen("/dev/zero", "rb");
  ASSERT_NE(zeros, nullptr);
  LineReader reader(zeros);
  std::string line;
  EXPECT_THROW(reader.read_line(line), CompileError);
  std::fclose(zeros);
}

TEST(LineReader, FileTable) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(read_file_lines(row.bytes), row.lines);
  }
}

TEST(LineReader, FileAcrossBlocks) {
  // Line ends and a 0x1A placed around the 64 KiB, 256 KiB and 1 MiB marks,
  // where a reader that fills a buffer block by block has to go on reading.
  for (std::size_t mark : {std::size_t{1} << 16, std::size_t{1} << 18, std::size_t{1} << 20}) {
    SCOPED_TRACE(testing::Message() << "mark=" << mark);
    std::string bytes;
    std::vector<std::string> expected;
    while (bytes.size() + 20000 < mark - 1) {
      std::string line(19998, static_cast<char>('a' + expected.size() % 26));
      bytes += line + "\r\n";
      expected.push_back(line);
    }
    // A line ending with CR as the last byte before the mark, and LF right at it.
    std::string tail(mark - 1 - bytes.size(), 'q');
    bytes += tail + "\r\n";
    expected.push_back(tail);
    // A lone LF and a 0x00 straddling the next lines, then the end mark.
    bytes += "x\ny\0z\r\n"s +
             "last\x1A"
             "ignored\r\n";
    expected.push_back("x");
    expected.push_back("yz");
    expected.push_back("last");
    EXPECT_EQ(read_file_lines(bytes), expected);
    LineReader from_memory(bytes);
    EXPECT_EQ(read_all(from_memory), expected);
  }
}

TEST(LineReader, TellsWhichLinesNeedFolding) {
  // A capital or a byte from 0x80 at each place of lines of many lengths, between a
  // plain line (which may say either) and a capital one. Every path must say that such
  // a line needs folding.
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char odd : {'Q', '\xC3'}) {
        SCOPED_TRACE(testing::Message() << "length=" << length << " at=" << at << " byte=" << int(odd));
        std::string line(length, 'a');
        line[at] = odd;
        const std::string bytes = std::string(length, 'a') + "\r\n" + line + "\r\nZ\r\n";
        LineReader reader(bytes);
        EXPECT_EQ(std::string_view(reader.next_line()), std::string(length, 'a'));
        const LineBytes read = reader.next_line();
        EXPECT_EQ(std::string_view(read), line);
        EXPECT_TRUE(read.needs_fold);
        const LineBytes last = reader.next_line();
        EXPECT_EQ(std::string_view(last), "Z");
        EXPECT_TRUE(last.needs_fold);
      }
    }
  }
}

}  // namespace
}  // namespace basz80
