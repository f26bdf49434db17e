#include "board/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_board.h"

namespace basz80::board {
namespace {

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
  std::FILE* file = open_memstream(&data, &size);
  ~Captured() {
    if (file != nullptr) std::fclose(file);
    std::free(data);
  }
  std::string text() {
    std::fflush(file);
    return std::string(data, size);
  }
};

TEST(Print, ChangesOnlyAndCsv) {
  Captured out;
  PrintCsv csv(out.file, 4'000'000);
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

TEST(Print, LinesAndFaults) {
  Captured out;
  PrintOutputs lines(out.file, 4'000'000, LedStyle::digits);
  PrintFaults faults(out.file, "p.bas");
  lines.output({4000, 1, 3});
  Fault fault;
  fault.kind = Fault::Kind::read_before_write;
  fault.line = 4;
  fault.text = "testo";
  faults.fault(fault);
  EXPECT_EQ(out.text(),
            "    0.001 s  porta   1  valore   3  03h  00000011  00000011\n"
            "p.bas:4: avviso: testo\n");
}

TEST(Print, WholeRunThroughTheBoard) {
  const testing::Program program({{0x3E, 0x01}, {0xD3, 0x01}, {0xD3, 0x01}, {0x3C}, {0xD3, 0x01}, {0x76}});
  Board board(program.map, program.image, {});
  Captured out;
  PrintOutputs lines(out.file, board.clock_hz(), LedStyle::lights);
  ChangesOnly changes(lines);
  board.add_listener(changes);
  board.run();
  EXPECT_EQ(out.text(),
            "    0.000 s  porta   1  valore   1  01h  00000001  ○○○○○○○●\n"
            "    0.000 s  porta   1  valore   2  02h  00000010  ○○○○○○●○\n");
}

}  // namespace
}  // namespace basz80::board

namespace basz80::board {
namespace {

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
    unsetenv("LC_CTYPE");
    set("LANG", c.lang);
    EXPECT_EQ(led_style_from_environment(), c.style) << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace basz80::board
