// The 6850 ACIA of the rc2014-scm profile: a program that sends "CIAO" and echoes what it
// receives, its bytes timed against the baud rate's arithmetic, and the serial scenario.
#include "board/acia.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/inputs.h"
#include "board/serial_input.h"
#include "executable_run.h"

namespace basz80::test {
namespace {

using board::Acia;
using board::SerialByte;

// At 7.3728 MHz and 115200 baud a bit is 64 T-states, a byte of ten bits 640.
constexpr std::uint64_t kClock = 7'372'800;
constexpr std::uint64_t kByte = 640;

// Sends "CIAO\r\n", waiting for the transmit register each time, then echoes every byte.
const char* const kEchoAsm =
    "  ld a,3\n  out (80h),a\n  ld a,96h\n  out (80h),a\n  ld hl,testo\n"
    "invia:\n  ld a,(hl)\n  or a\n  jr z,eco\n  call manda\n  inc hl\n  jr invia\n"
    "eco:\n  in a,(80h)\n  and 1\n  jr z,eco\n  in a,(81h)\n  call manda\n  jr eco\n"
    "manda:\n  ld b,a\nattesa:\n  in a,(80h)\n  and 2\n  jr z,attesa\n  ld a,b\n  out (81h),a\n  ret\n"
    "testo:\n  db \"CIAO\",13,10,0\n";

class AciaRun : public ScratchFolderTest {
 protected:
  // The echo program assembled by pasmo at 8000h.
  std::string assemble() {
    write_file(dir_ / "eco.asm", std::string("  org 8000h\n") + kEchoAsm);
    const std::string command = "cd '" + dir_.string() + "' && '" BASZ80_TEST_PASMO "' eco.asm eco.bin";
    EXPECT_EQ(std::system(command.c_str()), 0) << "pasmo (Debian pasmo) missing or failing";
    return read_file(dir_ / "eco.bin");
  }
};

TEST_F(AciaRun, CiaoGoesOutAtTheBaudRateAndTheEchoFollowsWhatArrives) {
  const std::string image = assemble();
  AddressMap map;
  map.org = 0x8000;
  map.code_end = 0x8000 + static_cast<std::uint32_t>(image.size());
  map.code.push_back({map.org, map.code_end, 1, ""});
  board::BoardConfig config;
  config.clock_mhz = 7.3728;
  config.time_limit_seconds = 0.02;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  board::Board board(map, std::span<const std::uint8_t>(bytes, image.size()), config);
  Acia acia(0x80, 0x81, 115200, board.clock_hz());
  ASSERT_EQ(acia.byte_tstates(), kByte);
  board.add_device(acia);
  // "ok" typed at 10 ms: 73728 T-states.
  acia.arrive(73'728, {'o', 'k'});
  struct Outs : board::BoardListener {
    std::vector<board::PortEvent> data;
    void output(const board::PortEvent& e) override {
      if (e.port == 0x81) data.push_back(e);
    }
  } outs;
  board.add_listener(outs);
  const board::RunResult result = board.run();
  acia.advance_to(result.tstates);

  const std::vector<SerialByte>& sent = acia.sent();
  ASSERT_EQ(sent.size(), 8U);
  std::string text;
  for (const SerialByte& b : sent) text.push_back(static_cast<char>(b.value));
  EXPECT_EQ(text, "CIAO\r\nok");
  // The first byte's stop bit ends one byte time after its OUT; the program keeps the
  // transmit register full, so the others follow back to back.
  ASSERT_FALSE(outs.data.empty());
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(sent[k].tstate, outs.data[0].tstate + (k + 1) * kByte) << k;
  // "o" is in the receive register at 73728 + 640, "k" at 73728 + 1280; each echo goes out
  // one byte time after the program's OUT, which comes after the byte arrived.
  EXPECT_GT(outs.data[6].tstate, 73'728 + kByte);
  EXPECT_EQ(sent[6].tstate, outs.data[6].tstate + kByte);
  EXPECT_GT(outs.data[7].tstate, 73'728 + 2 * kByte);
  EXPECT_EQ(sent[7].tstate, outs.data[7].tstate + kByte);
  EXPECT_EQ(acia.overruns(), 0U);
}

TEST(Acia, ByteTimesFollowTheClockAndTheBaudRate) {
  EXPECT_EQ(Acia(0x80, 0x81, 115200, kClock).byte_tstates(), 640U);
  EXPECT_EQ(Acia(0x80, 0x81, 57600, 3'686'400).byte_tstates(), 640U);
  // 4 MHz at 9600 baud: 4166.67 T-states, rounded up.
  EXPECT_EQ(Acia(0x80, 0x81, 9600, 4'000'000).byte_tstates(), 4167U);
}

TEST(Acia, AByteNotReadInTimeIsLostAndTheStatusSaysSo) {
  Acia acia(0x80, 0x81, 115200, kClock);
  EXPECT_EQ(acia.read(0x80, 0), Acia::kTransmitEmpty);
  acia.arrive(0, {'a', 'b', 'c'});
  EXPECT_EQ(acia.read(0x80, kByte - 1), Acia::kTransmitEmpty);
  EXPECT_EQ(acia.read(0x80, kByte), Acia::kTransmitEmpty | Acia::kReceiveFull);
  EXPECT_EQ(acia.read(0x80, 2 * kByte), Acia::kTransmitEmpty | Acia::kReceiveFull | Acia::kOverrun);
  EXPECT_EQ(acia.read(0x81, 2 * kByte), 'a');
  EXPECT_EQ(acia.read(0x80, 3 * kByte), Acia::kTransmitEmpty | Acia::kReceiveFull);
  EXPECT_EQ(acia.read(0x81, 3 * kByte), 'c');
  EXPECT_EQ(acia.overruns(), 1U);
}

TEST(Acia, ASecondByteWaitsInTheTransmitRegister) {
  Acia acia(0x80, 0x81, 115200, kClock);
  acia.write(0x81, 'x', 100);
  EXPECT_EQ(acia.read(0x80, 101), Acia::kTransmitEmpty);
  acia.write(0x81, 'y', 200);
  EXPECT_EQ(acia.read(0x80, 201), 0);
  EXPECT_EQ(acia.read(0x80, 100 + kByte), Acia::kTransmitEmpty);
  EXPECT_EQ(acia.sent(), (std::vector<SerialByte>{{100 + kByte, 'x'}, {100 + 2 * kByte, 'y'}}));
}

TEST(SerialScenario, TextsAsTheyStandOrQuotedWithEscapes) {
  const std::vector<board::SerialText> texts = board::parse_serial_scenario(
      "\xEF\xBB\xBF# typed\r\n10ms ciao  \r\n\r\n1.5s \"ok\\r\\n\\x1b\\\"\"\n", "s.txt");
  ASSERT_EQ(texts.size(), 2U);
  EXPECT_EQ(texts[0].nanoseconds, 10'000'000U);
  EXPECT_EQ(texts[0].bytes, (std::vector<std::uint8_t>{'c', 'i', 'a', 'o'}));
  EXPECT_EQ(texts[1].nanoseconds, 1'500'000'000U);
  EXPECT_EQ(texts[1].bytes, (std::vector<std::uint8_t>{'o', 'k', '\r', '\n', 0x1B, '"'}));
}

TEST(SerialScenario, AWrongLineIsNamedWithItsFault) {
  const struct {
    const char* text;
    const char* message;
  } rows[] = {
      {"dieci ciao\n",
       "s.txt:1: errore: tempo non valido: \"dieci\" (si scrive tempo e testo, come 250ms ciao o 1s "
       "\"ciao\\r\")"},
      {"1s\n", "s.txt:1: errore: manca il testo: si scrive tempo e testo, come 250ms ciao o 1s \"ciao\\r\""},
      {"1s \"ciao\n", "s.txt:1: errore: mancano le virgolette di chiusura"},
      {"1s \"\\q\"\n",
       "s.txt:1: errore: sequenza \"\\q\" sconosciuta (si usano \\r \\n \\t \\\\ \\\" \\xHH)"},
      {"2s a\n1s b\n", "s.txt:2: errore: il tempo \"1s\" viene prima di quello della riga precedente"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    try {
      board::parse_serial_scenario(row.text, "s.txt");
      ADD_FAILURE() << "no error";
    } catch (const CompileError& error) {
      EXPECT_EQ(format_diagnostic(diagnostic_of(error, "prog.bas", kNoLine)), row.message);
    }
  }
}

TEST_F(AciaRun, TheRunShowsWhatTheProgramSendsAsText) {
  std::string source = "rambottom &h9000\r\nramtop &hfb00\r\nstart\r\nasm\r\n";
  source += kEchoAsm;
  source += "endasm\r\n";
  write_file(dir_ / "eco.bas", source);
  write_file(dir_ / "s.txt", "10ms \"ok\\r\\n\"\n20ms ciao\n");
  const RunResult run = this->run(
      {"--board", "rc2014-scm", "--run", "--time", "0.05", "--serial", "s.txt", "--vcd", "e.vcd", "eco"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out,
      "    0.000 s  seriale  \"CIAO\"\n"
      "    0.010 s  seriale  \"ok\"\n"
      "    0.020 s  seriale  \"ciao\"\n"
      "tempo limite raggiunto dopo 0.050 s di tempo simulato, 368644 cicli di clock (scheda rc2014-scm a "
      "7.3728 MHz)\n");
  // The waveforms hold the bytes on the data port both ways: "o" (01101111) in and out.
  const std::string vcd = read_file(dir_ / "e.vcd");
  EXPECT_NE(vcd.find("$var wire 8 4 ingresso_129 [7:0] $end"), std::string::npos);
  EXPECT_NE(vcd.find("b01101111 4\n"), std::string::npos);
  EXPECT_NE(vcd.find("b01101111 *\n"), std::string::npos);
}

// With --realtime the keys typed at the terminal arrive on the serial line: the echo
// program sends them back. The terminal is a pseudo-terminal the test types into once
// "CIAO" has been shown.
TEST_F(AciaRun, InRealTimeTheKeyboardTypesIntoTheSerialLine) {
  std::string source = "rambottom &h9000\r\nramtop &hfb00\r\nstart\r\nasm\r\n";
  source += kEchoAsm;
  source += "endasm\r\n";
  write_file(dir_ / "eco.bas", source);
  const std::string bas = (dir_ / "eco").string();
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("NO_COLOR", "1", 1);
    execl(BASZ80_EXE, "basz80", "--board", "rc2014-scm", "--run", "--realtime", "--time", "2", bas.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  bool typed = false;
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buffer[512];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
    if (!typed && shown.find("\"CIAO\"") != std::string::npos) {
      typed = true;
      ASSERT_EQ(write(terminal, "ok\r\n", 4), 4);
    }
  }
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find("seriale  \"ok\""), std::string::npos) << shown;
}

}  // namespace
}  // namespace basz80::test
