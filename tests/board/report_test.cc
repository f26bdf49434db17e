/*
 * Checks how port writes and faults become text, from single formatted lines up to whole runs of a
 * board. Listeners are chained: ChangesOnly filters events and passes the rest to a printer, which
 * writes through a CheckedStream. That stream remembers the errno of a failed write, and the board
 * ends its run on such a failure. The last test picks the LED style from environment variables.
 */
#include "board/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "board/panel.h"
#include "test_board.h"

namespace basz80::board {
namespace {

// The time is cut to milliseconds, not rounded: at 4 MHz T-state 3'999 is 0.99975 ms and prints
// 0.000, while 4'000 prints 0.001. The styles differ in the last column alone, with bit 7 on the
// left.
TEST(OutputLine, BothLedStyles) {
  struct Case {
    PortEvent event;
    std::uint64_t clock_hz;
    const char* lights;
    const char* digits;
  };
  const Case cases[] = {
      {{15, 1, 5},
       4'000'000,
       "    0.000 s  porta   1  valore   5  05h  00000101  ○○○○○●○●",
       "    0.000 s  porta   1  valore   5  05h  00000101  00000101"},
      {{3'999, 255, 0},
       4'000'000,
       "    0.000 s  porta 255  valore   0  00h  00000000  ○○○○○○○○",
       "    0.000 s  porta 255  valore   0  00h  00000000  00000000"},
      {{4'000, 2, 128},
       4'000'000,
       "    0.001 s  porta   2  valore 128  80h  10000000  ●○○○○○○○",
       "    0.001 s  porta   2  valore 128  80h  10000000  10000000"},
      {{6'143'999, 16, 255},
       4'000'000,
       "    1.535 s  porta  16  valore 255  FFh  11111111  ●●●●●●●●",
       "    1.535 s  porta  16  valore 255  FFh  11111111  11111111"},
      {{35'795'450, 1, 170},
       3'579'545,
       "   10.000 s  porta   1  valore 170  AAh  10101010  ●○●○●○●○",
       "   10.000 s  porta   1  valore 170  AAh  10101010  10101010"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_output_line(c.event, c.clock_hz, LedStyle::lights), c.lights);
    EXPECT_EQ(format_output_line(c.event, c.clock_hz, LedStyle::digits), c.digits);
  }
}

// Nine decimals, down to the nanosecond: T-state 15 at 4 MHz is 15 * 250 = 3750 ns.
TEST(Csv, ExactSeconds) {
  EXPECT_STREQ(kCsvHeader, "tstates,seconds,port,value");
  EXPECT_EQ(format_csv_line({15, 1, 5}, 4'000'000), "15,0.000003750,1,5");
  EXPECT_EQ(format_csv_line({40'000'001, 255, 255}, 4'000'000), "40000001,10.000000250,255,255");
  EXPECT_EQ(format_csv_line({1, 2, 0}, 3'579'545), "1,0.000000279,2,0");
}

// Captures what a printing listener writes.
struct Captured {
  char* data = nullptr;
  std::size_t size = 0;
  // Declared after `data` and `size`: members are initialized in this order, and their
  // initializers would otherwise overwrite what open_memstream stored. The stream keeps both
  // addresses, so the object must stay where it is.
  std::FILE* file = open_memstream(&data, &size);
  ~Captured() {
    // Closing may still touch the buffer, so it comes before the free.
    if (file != nullptr) std::fclose(file);
    std::free(data);
  }
  std::string text() {
    // The buffer and its size are valid only after a flush.
    std::fflush(file);
    return std::string(data, size);
  }
};

// The last value is kept per port. The first write passes even when it is 0, and the one at
// T-state 6 is dropped because port 2 already held 0, whatever port 1 did in between.
TEST(Print, ChangesOnlyAndCsv) {
  Captured out;
  CheckedStream stream(out.file);
  PrintCsv csv(stream, 4'000'000);
  ChangesOnly changes(csv);
  for (const PortEvent& e :
       std::vector<PortEvent>{{1, 1, 0}, {2, 1, 0}, {3, 2, 0}, {4, 1, 1}, {5, 1, 1}, {6, 2, 0}})
    changes.output(e);
  EXPECT_EQ(out.text(),
            "tstates,seconds,port,value\n"
            "1,0.000000250,1,0\n"
            "3,0.000000750,2,0\n"
            "4,0.000001000,1,1\n");
}

TEST(Print, FaultsGoToTheSinkAsRecords) {
  struct Kept : DiagnosticSink {
    std::vector<Diagnostic> seen;
    void report(const Diagnostic& d) override { seen.push_back(d); }
  } kept;
  ReportFaults faults(kept);
  Fault fault;
  fault.kind = Fault::Kind::read_before_write;
  fault.line = 4;
  fault.text = "testo \x1b[2J";
  faults.fault(fault);
  fault.kind = Fault::Kind::outside_code;
  fault.line = 0;
  faults.fault(fault);
  ASSERT_EQ(kept.seen.size(), 2U);
  EXPECT_EQ(testing::fault_line(fault, "p.bas"), "basz80: errore: testo \\x1b[2J");
  // The record comes without a file name, so the test fills it in as the caller would.
  kept.seen[0].file = "p.bas";
  EXPECT_EQ(format_diagnostic(kept.seen[0]), "p.bas:4: avviso: testo \\x1b[2J");
  EXPECT_FALSE(kept.seen[0].kind.has_value());
}

// The program writes 1, 1 and 2 to port 1 and halts; the repeated 1 is not printed.
TEST(Print, WholeRunThroughTheBoard) {
  const testing::Program program({{0x3E, 0x01}, {0xD3, 0x01}, {0xD3, 0x01}, {0x3C}, {0xD3, 0x01}, {0x76}});
  Board board(program.map, program.image, {});
  Captured out;
  CheckedStream stream(out.file);
  PrintOutputs lines(stream, board.clock_hz(), LedStyle::lights);
  ChangesOnly changes(lines);
  board.add_listener(changes);
  board.run();
  EXPECT_EQ(out.text(),
            "    0.000 s  porta   1  valore   1  01h  00000001  ○○○○○○○●\n"
            "    0.000 s  porta   1  valore   2  02h  00000010  ○○○○○○●○\n");
}

TEST(Print, AFailedWriteEndsTheRun) {
  // LD A,0; loop: INC A; OUT (1),A; JR loop: an OUT every 27 T-states, for a second at most.
  const testing::Program flood({{0x3E, 0x00}, {0x3C}, {0xD3, 0x01}, {0x18, 0xFB}});
  struct Stream {
    const char* what;
    const char* path;
    const char* mode;
    int error;
  };
  const Stream streams[] = {
      {"a full disk", "/dev/full", "w", ENOSPC},
      {"a stream that cannot be written", "/dev/null", "r", EBADF},
  };
  using Make = std::function<std::unique_ptr<BoardListener>(CheckedStream&, std::uint64_t)>;
  const std::pair<const char*, Make> listeners[] = {
      {"lines", [](CheckedStream& out,
                   std::uint64_t hz) { return std::make_unique<PrintOutputs>(out, hz, LedStyle::digits); }},
      {"csv", [](CheckedStream& out, std::uint64_t hz) { return std::make_unique<PrintCsv>(out, hz); }},
      {"panel", [](CheckedStream& out,
                   std::uint64_t hz) { return std::make_unique<LedPanel>(out, LedStyle::digits, hz); }},
  };
  for (const Stream& stream : streams) {
    for (const auto& [name, make] : listeners) {
      for (const bool changes_only : {false, true}) {
        SCOPED_TRACE(std::string(stream.what) + ", " + name + (changes_only ? ", changes only" : ""));
        std::FILE* file = std::fopen(stream.path, stream.mode);
        ASSERT_NE(file, nullptr);
        BoardConfig config;
        // Ends the run at 4'000'000 T-states if the failure goes unnoticed, which the checks below
        // would then report.
        config.time_limit_seconds = 1;
        Board board(flood.map, flood.image, config);
        CheckedStream out(file);
        const std::unique_ptr<BoardListener> shown = make(out, board.clock_hz());
        ChangesOnly changes(*shown);
        // A grows by one each turn, so the filter lets the whole flood through. The cast gives
        // both arms of the conditional one type.
        board.add_listener(changes_only ? static_cast<BoardListener&>(changes) : *shown);
        const RunResult result = board.run();
        EXPECT_EQ(result.reason, StopReason::write_failed);
        EXPECT_LT(result.tstates, 4'000'000U);
        EXPECT_EQ(out.error(), stream.error);
        std::fclose(file);
      }
    }
  }
}

// On the full disk the line is accepted into the buffer and the error appears at the flush; a
// stream opened for reading refuses at the write itself.
TEST(CheckedStream, AFailureInTheBufferShowsAtTheFlush) {
  std::FILE* file = std::fopen("/dev/full", "w");
  ASSERT_NE(file, nullptr);
  CheckedStream out(file);
  out.line("fits in the buffer");
  EXPECT_EQ(out.error(), 0);
  out.flush();
  EXPECT_EQ(out.error(), ENOSPC);
  std::fclose(file);
  std::FILE* closed = std::fopen("/dev/null", "r");
  ASSERT_NE(closed, nullptr);
  CheckedStream reading(closed);
  reading.line("x");
  EXPECT_EQ(reading.error(), EBADF);
  std::fclose(closed);

  Captured captured;
  CheckedStream fine(captured.file);
  fine.write("a");
  fine.line("b");
  fine.flush();
  EXPECT_EQ(fine.error(), 0);
  EXPECT_EQ(captured.text(), "ab\n");
}

}  // namespace
}  // namespace basz80::board

namespace basz80::board {
namespace {

// A non-empty NO_COLOR forces digits, and an empty one counts as unset. LC_ALL comes before LANG,
// and lights need a UTF-8 locale, spelled "UTF-8" or "utf8".
TEST(LedStyle, FromTheEnvironment) {
  struct Case {
    const char* no_color;
    const char* lc_all;
    const char* lang;
    LedStyle style;
  };
  const Case cases[] = {
      {nullptr, nullptr, "it_IT.UTF-8", LedStyle::lights},
      {"1", nullptr, "it_IT.UTF-8", LedStyle::digits},
      {"", nullptr, "it_IT.utf8", LedStyle::lights},
      {nullptr, "C", "it_IT.UTF-8", LedStyle::digits},
      {nullptr, nullptr, nullptr, LedStyle::digits},
      {nullptr, nullptr, "it_IT.ISO-8859-1", LedStyle::digits},
  };
  auto set = [](const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  for (const Case& c : cases) {
    set("NO_COLOR", c.no_color);
    set("LC_ALL", c.lc_all);
    // LC_CTYPE ranks between LC_ALL and LANG, so a value from the machine would hide the LANG of
    // the case.
    unsetenv("LC_CTYPE");
    set("LANG", c.lang);
    EXPECT_EQ(led_style_from_environment(), c.style) << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace basz80::board
