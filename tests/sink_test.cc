// The listing writer: columns, print zones, number items and line shapes.
#include "text/sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "text/failure.h"
#include "text/number.h"
#include "text/text.h"

namespace basz80 {
namespace {

using namespace std::string_literals;

TEST(Sink, ColumnRule) {
  struct Row {
    const char* what;
    std::string bytes;
    int column;
  };
  const std::vector<Row> rows = {
      {"nothing", "", 0},
      {"plain text", "abc", 3},
      {"blanks count", "   ", 3},
      {"tab counts 0", "a\tb", 2},
      {"control bytes count 0", "\x01\x07\x1B\x1F", 0},
      {"LF counts 0", "ab\ncd", 4},
      {"0x00 counts 0", "ab\0c"s, 3},
      {"CR resets", "abc\rde", 2},
      {"CR at the end", "abcdef\r", 0},
      {"DEL and high bytes count 1", "\x7F\x80\xA0\xFF", 4},
      {"255 characters", std::string(255, 'x'), 255},
      {"256 characters wrap to 0", std::string(256, 'x'), 0},
      {"300 characters", std::string(300, 'x'), 44},
      {"513 characters", std::string(513, 'x'), 1},
      {"wrap then CR", std::string(300, 'x') + "\rab", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Sink sink;
    sink.write(row.bytes);
    EXPECT_EQ(sink.column(), row.column);
    // The bytes are written unchanged, and the line is not complete yet.
    EXPECT_EQ(sink.completed(), "");
    sink.end_line();
    EXPECT_EQ(sink.column(), 0);
    EXPECT_EQ(sink.completed(), row.bytes + "\r\n");
  }
}

TEST(Sink, ColumnAcrossItems) {
  Sink sink;
  sink.write("ab");
  sink.write("c\td");
  EXPECT_EQ(sink.column(), 4);
  sink.write(std::string(252, 'y'));
  EXPECT_EQ(sink.column(), 0);
  sink.write("z");
  EXPECT_EQ(sink.column(), 1);
}

TEST(Sink, Zone) {
  struct Row {
    const char* what;
    std::string item;
    std::size_t blanks;
  };
  const std::vector<Row> rows = {
      {"empty item", "", 14},
      {"1 character", "a", 13},
      {"7 characters", "abcdefg", 7},
      {"13 characters", "abcdefghijklm", 1},
      {"14 characters", "abcdefghijklmn", 14},
      {"15 characters", "abcdefghijklmno", 13},
      {"27 characters", std::string(27, 'c'), 1},
      {"28 characters", std::string(28, 'c'), 14},
      {"29 characters", std::string(29, 'c'), 13},
      {"tab only", "\t", 14},
      {"control bytes only", "\x01\x02\x03", 14},
      {"after CR", "abcdefghij\rxy", 12},
      {"255 characters", std::string(255, 'w'), 11},
      {"256 characters", std::string(256, 'w'), 14},
      {"300 characters", std::string(300, 'w'), 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Sink sink;
    sink.write(row.item);
    sink.write_zone();
    sink.write("X");
    sink.end_line();
    EXPECT_EQ(sink.completed(), row.item + std::string(row.blanks, ' ') + "X\r\n");
  }
}

TEST(Sink, ZoneStartsTheNextPrintZone) {
  Sink sink;
  sink.write("a");
  sink.write_zone();
  EXPECT_EQ(sink.column(), 14);  // the next item starts in column 15
  sink.write("abcdefghijklmnopqrst");
  sink.write_zone();
  EXPECT_EQ(sink.column(), 42);  // column 43, the start of zone 4
  sink.write_zone();
  EXPECT_EQ(sink.column(), 56);
  sink.end_line();
  std::string expected = "a";
  expected.append(13, ' ');
  expected += "abcdefghijklmnopqrst";
  expected.append(8 + 14, ' ');
  expected += "\r\n";
  EXPECT_EQ(sink.completed(), expected);
}

TEST(Sink, TwoZonesFromLineStart) {
  Sink sink;
  sink.write_zone();
  sink.write_zone();
  sink.end_line();
  std::string expected(28, ' ');
  expected += "\r\n";
  EXPECT_EQ(sink.completed(), expected);
}

TEST(Sink, NumberItems) {
  struct Row {
    float value;
    std::string written;
  };
  const std::vector<Row> rows = {
      {0.0f, " 0 "},
      {5.0f, " 5 "},
      {-1.0f, "-1 "},
      {200.0f, " 200 "},
      {0.5f, " .5 "},
      {-0.5f, "-.5 "},
      {1.5f, " 1.5 "},
      {12345678.0f, " 1.234568E+07 "},
      {-20000000000.0f, "-2E+10 "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.written);
    Sink sink;
    sink.write("[");
    sink.write_number(row.value);
    EXPECT_EQ(sink.column(), static_cast<int>(row.written.size()) + 1);
    sink.write("]");
    sink.end_line();
    EXPECT_EQ(sink.completed(), "[" + row.written + "]\r\n");
  }
}

TEST(Sink, NumberJoinedAsTextHasNoTrailingBlank) {
  Sink sink;
  write_line(sink, join({"x", format_number(5.0f), "y"}));
  sink.write("x");
  sink.write_number(5.0f);
  sink.write("y");
  sink.end_line();
  EXPECT_EQ(sink.completed(), "x 5y\r\nx 5 y\r\n");
}

TEST(Sink, ItemsSideBySide) {
  Sink sink;
  sink.write("; variabile > ");
  sink.write("a");
  sink.write(" < allocata in ");
  sink.write_number(200.0f);
  sink.end_line();
  EXPECT_EQ(sink.completed(), "; variabile > a < allocata in  200 \r\n");
}

TEST(Sink, LineShapes) {
  struct Row {
    const char* what;
    bool instruction;
    std::string text;
    std::string written;
  };
  const std::vector<Row> rows = {
      {"label line", false, "loop:", "loop:\r\n"},
      {"empty label line", false, "", "\r\n"},
      {"label line keeps blanks", false, "  a  ", "  a  \r\n"},
      {"label line keeps tabs", false, "\tx\t", "\tx\t\r\n"},
      {"instruction line", true, "LD A,5", "              LD A,5\r\n"},
      {"empty instruction line", true, "", "              \r\n"},
      {"instruction keeps trailing blanks", true, "RET  ", "              RET  \r\n"},
      {"long instruction", true, std::string(40, 'i'), "              " + std::string(40, 'i') + "\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Sink sink;
    if (row.instruction)
      write_instruction(sink, row.text);
    else
      write_line(sink, row.text);
    EXPECT_EQ(sink.column(), 0);
    EXPECT_EQ(sink.completed(), row.written);
  }
}

TEST(Sink, ListingOfSeveralLines) {
  Sink sink;
  write_line(sink, "_inizio:");
  write_instruction(sink, "LD SP,1000");
  sink.end_line();
  write_instruction(sink, ".end");
  sink.end_line();
  EXPECT_EQ(sink.completed(),
            "_inizio:\r\n"
            "              LD SP,1000\r\n"
            "\r\n"
            "              .end\r\n"
            "\r\n");
}

TEST(Sink, SinksHaveTheirOwnColumns) {
  Sink listing;
  Sink spool;
  listing.write("abcdef");
  spool.write("ab");
  EXPECT_EQ(listing.column(), 6);
  EXPECT_EQ(spool.column(), 2);
  spool.end_line();
  EXPECT_EQ(listing.column(), 6);
  listing.write_zone();
  EXPECT_EQ(listing.column(), 14);
  EXPECT_EQ(spool.column(), 0);
}

TEST(Sink, EmptyAndPartialLine) {
  Sink sink;
  EXPECT_TRUE(sink.empty());
  sink.write("");
  EXPECT_TRUE(sink.empty());
  sink.write("x");
  EXPECT_FALSE(sink.empty());
  EXPECT_EQ(sink.completed(), "");
  sink.end_line();
  sink.write("unfinished");
  EXPECT_EQ(sink.completed(), "x\r\n");
  sink.drop_partial_line();
  EXPECT_EQ(sink.column(), 0);
  EXPECT_EQ(sink.completed(), "x\r\n");
}

TEST(Sink, FileSinkWritesCompletedLines) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    Sink sink(file, "listing");
    EXPECT_TRUE(sink.empty());
    write_line(sink, "a:");
    write_instruction(sink, "NOP");
    sink.write("partial");
    sink.flush();
    EXPECT_FALSE(sink.empty());
    EXPECT_EQ(sink.completed(), "");
    EXPECT_EQ(sink.column(), 7);
    sink.end_line();
    sink.flush();
  }
  std::rewind(file);
  std::string contents;
  char chunk[256];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents.append(chunk, got);
  std::fclose(file);
  EXPECT_EQ(contents, "a:\r\n              NOP\r\npartial\r\n");
}

std::string read_all(std::FILE* file) {
  std::rewind(file);
  std::string contents;
  char chunk[256];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) contents.append(chunk, got);
  return contents;
}

TEST(Sink, SpilledLinesComeBackWhole) {
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "              LD A," + std::to_string(i) + "\r\n";
  for (const bool to_file : {true, false}) {
    SCOPED_TRACE(to_file ? "into a file sink" : "into a sink in memory");
    Sink spool;
    spool.spill_past(1000);
    for (int i = 0; i < 5000; ++i) write_instruction(spool, "LD A," + std::to_string(i));
    EXPECT_TRUE(spool.spilled());
    EXPECT_FALSE(spool.empty());
    EXPECT_LT(spool.completed().size(), 1100U);  // only the lines since the last spill
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    if (to_file) {
      Sink listing(file, "listing");
      write_line(listing, "s:");
      listing.write_lines_of(spool);
      listing.flush();
      EXPECT_EQ(read_all(file), "s:\r\n" + expected);
    } else {
      Sink listing;
      write_line(listing, "s:");
      listing.write_lines_of(spool);
      EXPECT_EQ(listing.completed(), "s:\r\n" + expected);
    }
    std::fclose(file);
  }
  Sink held;  // without spill_past, a sink in memory keeps everything
  for (int i = 0; i < 5000; ++i) write_instruction(held, "LD A," + std::to_string(i));
  EXPECT_FALSE(held.spilled());
  EXPECT_EQ(held.completed(), expected);
}

// The threads of this process, or 0 where /proc does not list them.
std::size_t threads_running() {
  std::error_code ec;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec))
    ++count;
  return ec ? 0 : count;
}

TEST(Sink, AListingStartsItsWritingThreadWithItsFirstFullBlock) {
  const std::size_t before = threads_running();
  if (before == 0) GTEST_SKIP() << "no /proc/self/task";
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string expected;
  {
    Sink sink(file, "listing");
    int i = 0;
    for (; expected.size() < (100U << 10); ++i) {
      write_instruction(sink, "LD A," + std::to_string(i));
      expected += "              LD A," + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(threads_running(), before);  // a small listing, written whole by flush
    for (; expected.size() < (5U << 20); ++i) {
      write_instruction(sink, "LD A," + std::to_string(i));
      expected += "              LD A," + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(threads_running(), before + 1);
    sink.write("partial");
    sink.flush();
    EXPECT_EQ(sink.completed(), "");
    EXPECT_EQ(sink.column(), 7);
    sink.end_line();
    sink.flush();
  }
  EXPECT_TRUE(read_all(file) == expected + "partial\r\n");  // not printed: megabytes
  std::fclose(file);
}

TEST(Sink, AWriteThatFailsOnTheThreadIsReportedByFlushAtTheLatest) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  {
    Sink sink(full, "/dev/full");
    try {
      for (int i = 0; i < 300000; ++i) write_instruction(sink, "LD A," + std::to_string(i));
      sink.flush();
      ADD_FAILURE() << "no error";
    } catch (const CompileError& error) {
      EXPECT_EQ(std::string(error.what()), "errore di scrittura su \"/dev/full\": disco pieno");
      EXPECT_EQ(error.line(), kNoLine);
    }
  }  // the thread, when the error came before flush, stops here
  std::fclose(full);
}

TEST(Sink, ASinkDroppedWithBlocksOnTheirWayLeavesWholeLines) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string expected;
  {
    Sink sink(file, "listing");
    for (int i = 0; expected.size() < (5U << 20); ++i) {
      write_instruction(sink, "LD A," + std::to_string(i));
      expected += "              LD A," + std::to_string(i) + "\r\n";
    }
  }  // as when a run fails: no flush, and the lines not written are lost
  const std::string written = read_all(file);
  std::fclose(file);
  EXPECT_GT(written.size(), 0U);
  EXPECT_TRUE(expected.starts_with(written));
  EXPECT_TRUE(written.ends_with("\r\n"));
}

}  // namespace
}  // namespace basz80
