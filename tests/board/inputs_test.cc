/*
 * Runs tables of texts through the readers of times, bytes, scenarios and port settings, then
 * checks which value an input has at a given T-state. parse_time and parse_byte answer with a
 * result and an out parameter; the other readers throw CompileError. A thrown error is compared as
 * the whole line error_message makes of it, so its wording, file name and line number all count.
 * InputPorts is filled first, then prepared for a clock, then read.
 */
#include "board/inputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_board.h"

namespace basz80::board {
namespace {

using testing::error_message;

// Without a unit the number is seconds: "2" is 2'000'000'000 ns. The last case, 10000 s, is the
// largest time accepted.
TEST(ScenarioTime, EveryUnit) {
  struct Case {
    const char* text;
    std::uint64_t nanoseconds;
  };
  const Case cases[] = {
      {"0", 0},          {"2", 2'000'000'000},   {"1.5", 1'500'000'000}, {"1.5s", 1'500'000'000},
      {"0s", 0},         {"250ms", 250'000'000}, {"0.5ms", 500'000},     {"20us", 20'000},
      {"1.25us", 1'250}, {"100ns", 100},         {"0.000000001s", 1},    {"10000s", 10'000'000'000'000},
  };
  for (const Case& c : cases) {
    // 99 is the answer to none of the cases, so a result that was never stored shows.
    std::uint64_t ns = 99;
    EXPECT_EQ(parse_time(c.text, ns), TimeText::time) << c.text;
    EXPECT_EQ(ns, c.nanoseconds) << c.text;
  }
}

// Two kinds of refusal: digits finer than 1 ns, as in "1.5ns", are not a time, while a well-formed
// time past 10000 s, even by 1 ns, is too large. "18446744073709551617ns" is 2^64 + 1 and would
// wrap to 1 ns.
TEST(ScenarioTime, NotATimeOrPastTenThousandSeconds) {
  struct Case {
    const char* text;
    TimeText reading;
  };
  const Case cases[] = {
      {"", TimeText::not_a_time},
      {"s", TimeText::not_a_time},
      {"ms", TimeText::not_a_time},
      {"1.", TimeText::not_a_time},
      {".5", TimeText::not_a_time},
      {"1.5.2", TimeText::not_a_time},
      {"-1", TimeText::not_a_time},
      {"+1", TimeText::not_a_time},
      {"1m", TimeText::not_a_time},
      {"1 s", TimeText::not_a_time},
      {"0.0000000001s", TimeText::not_a_time},
      {"1.5ns", TimeText::not_a_time},
      {"1e3", TimeText::not_a_time},
      {"0x10", TimeText::not_a_time},
      {"abc", TimeText::not_a_time},
      {"10001s", TimeText::too_large},
      {"10000.000000001s", TimeText::too_large},
      {"10000001ms", TimeText::too_large},
      {"10000000001us", TimeText::too_large},
      {"10000000000001ns", TimeText::too_large},
      {"18446744074s", TimeText::too_large},  // times 10^9 wraps past 2^64 to 0.29 s
      {"18446744073709551617ns", TimeText::too_large},
      {"99999999999999999999999999", TimeText::too_large},
  };
  for (const Case& c : cases) {
    // Must still be 99 afterwards: a refused text leaves the caller's variable alone.
    std::uint64_t ns = 99;
    EXPECT_EQ(parse_time(c.text, ns), c.reading) << c.text;
    EXPECT_EQ(ns, 99U) << c.text;
  }
}

// Hexadecimal is written with &h, 0x, $ or a final h, binary with 0b. The form with the final h
// must begin with a digit: "0ffh" is 255, but "ffh" is refused, as are signs, spaces and character
// literals.
TEST(ScenarioByte, EveryBase) {
  struct Case {
    const char* text;
    int value;  // -1: not a byte
  };
  const Case cases[] = {
      {"0", 0},     {"255", 255},  {"256", -1},         {"&h1f", 31},        {"&HFF", 255}, {"&h100", -1},
      {"&h", -1},   {"0b101", 5},  {"0B11111111", 255}, {"0b111111111", -1}, {"0b2", -1},   {"0b", -1},
      {"0x10", 16}, {"0XfF", 255}, {"0x100", -1},       {"0x", -1},          {"$10", 16},   {"$", -1},
      {"10h", 16},  {"0ffh", 255}, {"ffh", -1},         {"100h", -1},        {"'a'", -1},   {"%101", -1},
      {"12a", -1},  {"", -1},      {"-1", -1},          {" 1", -1},
  };
  for (const Case& c : cases) {
    std::uint8_t value = 0;
    EXPECT_EQ(parse_byte(c.text, value), c.value >= 0) << c.text;
    if (c.value >= 0) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// Mixes the layouts a line may have: a carriage return after the value, tabs, a comment after the
// entry, no newline at the end. The changes keep the order of the text, not of time: 20us stays
// last, after 1.5s.
TEST(Scenario, ReadsEntriesCommentsAndBlankLines) {
  const std::string text =
      "# pulsante sulla porta 2\n"
      "\n"
      "0 2 0\r\n"
      "  250ms\t2   0b00000001   # premuto\n"
      "1.5s 2 &h00\r"
      "   \t\n"
      "20us 3 7";
  const std::vector<InputChange> changes = parse_scenario(text, "prova.txt");
  ASSERT_EQ(changes.size(), 4U);
  EXPECT_EQ(changes[0].nanoseconds, 0U);
  EXPECT_EQ(changes[1].nanoseconds, 250'000'000U);
  EXPECT_EQ(changes[1].port, 2);
  EXPECT_EQ(changes[1].value, 1);
  EXPECT_EQ(changes[2].nanoseconds, 1'500'000'000U);
  EXPECT_EQ(changes[2].value, 0);
  EXPECT_EQ(changes[3].nanoseconds, 20'000U);
  EXPECT_EQ(changes[3].port, 3);
  EXPECT_EQ(changes[3].value, 7);
}

// The expected lines name scenario.txt although error_message is given prog.bas: the place carried
// by the error wins. A control byte is shown as the escape \x01, and "250 ms" is quoted joined.
TEST(Scenario, MalformedLineNamesFileAndLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"250ms",
       "scenario.txt:2: errore: mancano la porta e il valore: ogni riga è \"tempo porta valore\", "
       "per esempio \"250ms 2 1\""},
      {"250ms 2",
       "scenario.txt:2: errore: manca il valore: ogni riga è \"tempo porta valore\", "
       "per esempio \"250ms 2 1\""},
      {"250ms 2 1 4",
       "scenario.txt:2: errore: c'è altro dopo il valore: \"4\"; ogni riga è \"tempo porta "
       "valore\", per esempio \"250ms 2 1\""},
      {"250 ms 2 1", "scenario.txt:2: errore: tra il numero e l'unità del tempo non va lo spazio: \"250ms\""},
      {"0 x 1", "scenario.txt:2: errore: porta non valida: \"x\" (un numero da 0 a 255)"},
      {"1m 2 1",
       "scenario.txt:2: errore: tempo non valido: \"1m\" (si scrive per esempio 0, 250ms, 1.5s, "
       "20us)"},
      {"1,5s 2 1",
       "scenario.txt:2: errore: tempo non valido: \"1,5s\" (si scrive per esempio 0, 250ms, "
       "1.5s, 20us)"},
      {"0 256 1", "scenario.txt:2: errore: porta non valida: \"256\" (un numero da 0 a 255)"},
      {"0 2 0b102",
       "scenario.txt:2: errore: valore non valido: \"0b102\" (da 0 a 255, anche &h1f o "
       "0b00010001)"},
      {"0 2 \x01",
       "scenario.txt:2: errore: valore non valido: \"\\x01\" (da 0 a 255, anche &h1f o "
       "0b00010001)"},
      {"; commento", "scenario.txt:2: errore: un commento comincia con \"#\": \";\" non è un tempo"},
      {"x", "scenario.txt:2: errore: tempo non valido: \"x\" (si scrive per esempio 0, 250ms, 1.5s, 20us)"},
      {"10001s 2 1", "scenario.txt:2: errore: tempo troppo grande: \"10001s\" (al massimo 10000 s)"},
      {"18446744074s 2 1",
       "scenario.txt:2: errore: tempo troppo grande: \"18446744074s\" (al massimo 10000 s)"},
      {"0 2 0x100",
       "scenario.txt:2: errore: valore non valido: \"0x100\" (da 0 a 255, anche &h1f o "
       "0b00010001)"},
  };
  for (const Case& c : cases) {
    // The bad line stands between two good ones, so the 2 in the message comes from counting.
    const std::string text = std::string("0 1 1\n") + c.line + "\n0 1 2\n";
    try {
      parse_scenario(text, "scenario.txt");
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const CompileError& error) {
      EXPECT_EQ(error_message(error, "prog.bas"), c.message);
    }
  }
}

// The three bytes of the UTF-8 mark must go before the first field is read, or they would spoil
// the time "250ms".
TEST(Scenario, ByteOrderMarkAtTheStartIsSkipped) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::vector<InputChange> changes = parse_scenario(mark + "250ms 2 1\n", "prova.txt");
  ASSERT_EQ(changes.size(), 1U);
  EXPECT_EQ(changes[0].nanoseconds, 250'000'000U);
  EXPECT_EQ(changes[0].port, 2);
  EXPECT_EQ(changes[0].value, 1);
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      // The lines keep their numbers.
      {mark + "# pulsanti\n0 2 1\n0 2 x\n",
       "prova.txt:3: errore: valore non valido: \"x\" (da 0 a 255, anche &h1f o 0b00010001)"},
      // Only at the start: anywhere else it is part of the field.
      {"0 2 1\n" + mark + "0 2 1\n", "prova.txt:2: errore: tempo non valido: \"" + mark +
                                         "0\" (si scrive per esempio 0, 250ms, 1.5s, 20us)"},
  };
  for (const Case& c : cases) {
    try {
      parse_scenario(c.text, "prova.txt");
      ADD_FAILURE() << c.text;
    } catch (const CompileError& error) {
      EXPECT_EQ(error_message(error, "prog.bas"), c.message);
    }
  }
}

// Gives each test a folder named after the process and the test, removed even when an ASSERT cuts
// the test short.
class ScenarioFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("basz80_scenario_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A file of `size` bytes: a long comment, then the line "0 2 1".
  std::string scenario_file(std::size_t size) {
    const std::string path = (folder_ / ("scenario_" + std::to_string(size) + ".txt")).string();
    std::ofstream out(path, std::ios::binary);
    // The '#' is 1 byte and the tail after the x's 7, hence the 8 taken off; `size` must be at
    // least 8 or the subtraction wraps. The stream closes on return, so the caller finds the file
    // complete.
    out << '#' << std::string(size - 8, 'x') << "\n0 2 1\n";
    return path;
  }

  std::filesystem::path folder_;
};

// These errors belong to no line, so the message begins with the program's name. /dev/zero has no
// end: the reader has to stop by itself past the limit.
TEST_F(ScenarioFile, UnreadableFileIsAnErrorWithoutLine) {
  struct Case {
    std::string path;
    std::string message;
  };
  const std::string too_large = scenario_file(kLargestScenario + 1);
  const Case cases[] = {
      {"/nonexistent/scenario.txt",
       "basz80: errore: impossibile aprire \"/nonexistent/scenario.txt\": file inesistente"},
      {folder_.string(), "basz80: errore: impossibile leggere \"" + folder_.string() + "\": è una cartella"},
      {too_large, "basz80: errore: lo scenario \"" + too_large + "\" è troppo grande: al massimo 16 MiB"},
      {"/dev/zero", "basz80: errore: lo scenario \"/dev/zero\" è troppo grande: al massimo 16 MiB"},
  };
  for (const Case& c : cases) {
    try {
      read_scenario(c.path);
      ADD_FAILURE() << c.path;
    } catch (const CompileError& error) {
      EXPECT_EQ(error_message(error, "prog.bas"), c.message);
    }
  }
}

// The entry is in the last bytes of the file, so a read cut short would lose it.
TEST_F(ScenarioFile, UpToTheLimitIsReadWhole) {
  const std::vector<InputChange> changes = read_scenario(scenario_file(kLargestScenario));
  ASSERT_EQ(changes.size(), 1U);
  EXPECT_EQ(changes[0].port, 2);
  EXPECT_EQ(changes[0].value, 1);
}

// Both sides of the '=' are read as bytes, in decimal, hexadecimal or binary. The error quotes the
// whole text and does not say which side is wrong.
TEST(PortSetting, ParsesOrNamesTheText) {
  EXPECT_EQ(parse_port_setting("2=0b00000001"), std::make_pair(std::uint8_t{2}, std::uint8_t{1}));
  EXPECT_EQ(parse_port_setting("&h10=255"), std::make_pair(std::uint8_t{16}, std::uint8_t{255}));
  EXPECT_EQ(parse_port_setting("0x10=0ffh"), std::make_pair(std::uint8_t{16}, std::uint8_t{255}));
  EXPECT_EQ(parse_port_setting("$10=$0f"), std::make_pair(std::uint8_t{16}, std::uint8_t{15}));
  for (const char* bad : {"2", "2=", "=1", "2=256", "x=1", "2=1=1", "2=0x100", "2='a'", "2= 1"}) {
    try {
      parse_port_setting(bad);
      ADD_FAILURE() << bad;
    } catch (const CompileError& error) {
      EXPECT_EQ(error_message(error, "prog.bas"),
                std::string("basz80: errore: valore di ingresso non valido: \"") + bad +
                    "\" (si scrive PORTA=VALORE, numeri da 0 a 255, per esempio 2=0b00000001)");
    }
  }
}

// On port 2 the constant 5 gives way to the change at time 0, and of two changes at 1000 ns the
// one added later wins: T-state 4 reads 6, not 8. Without a constant a port reads 0 until its
// first change.
TEST(InputPorts, ValueInForceAtEachTState) {
  InputPorts inputs;
  inputs.set_constant(1, 9);
  inputs.set_constant(2, 5);
  // At 4 MHz: 1 us is 4 T-states; 0.3 us falls inside T-state 1 and takes effect from T-state 2.
  inputs.add({{0, 2, 7}, {1000, 2, 8}, {300, 3, 1}, {1000, 2, 6}, {2000, 4, 3}});
  // Needs the changes already added, and comes before the first read. A T-state at 4 MHz is 250 ns
  // and times round up: 300 ns is 1.2 T-states and becomes 2.
  inputs.prepare(4'000'000);
  EXPECT_EQ(inputs.read(0, 0), 0);
  EXPECT_EQ(inputs.read(1, 100), 9);
  EXPECT_EQ(inputs.read(2, 0), 7);
  EXPECT_EQ(inputs.read(2, 3), 7);
  EXPECT_EQ(inputs.read(2, 4), 6);
  EXPECT_EQ(inputs.read(3, 1), 0);
  EXPECT_EQ(inputs.read(3, 2), 1);
  EXPECT_EQ(inputs.read(4, 7), 0);
  EXPECT_EQ(inputs.read(4, 8), 3);
  EXPECT_TRUE(inputs.is_set(4));
  EXPECT_FALSE(inputs.is_set(5));
}

}  // namespace
}  // namespace basz80::board
