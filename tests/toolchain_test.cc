// Whole runs from a BASIC source to what the board loads (--hex, --bin, --map, --org)
// and to the simulated board (--run), with the real pasmo and libz80ex.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "executable_run.h"

namespace basz80::test {
namespace {

const fs::path kExamples = BASZ80_EXAMPLES_DIR;
const char* const kExampleNames[] = {"asm", "blink", "buttons", "contatore", "semaforo"};

// The bytes an Intel HEX text stands for, from its lowest address; empty, with a test
// failure, when a record is malformed.
struct HexImage {
  std::uint32_t first = 0;
  std::string bytes;
};

HexImage parse_hex(const std::string& text) {
  HexImage image;
  bool any = false;
  bool ended = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", at);
    const std::string record = text.substr(at, end - at);
    auto byte_at = [&record](std::size_t i) {
      return static_cast<unsigned>(std::stoul(record.substr(i, 2), nullptr, 16));
    };
    at = text.find_first_not_of("\r\n", end);
    if (at == std::string::npos) at = text.size();
    EXPECT_FALSE(ended) << "a record after the end record";
    EXPECT_EQ(record.front(), ':');
    const unsigned count = byte_at(1);
    const unsigned address = byte_at(3) << 8 | byte_at(5);
    const unsigned type = byte_at(7);
    EXPECT_EQ(record.size(), 11 + 2 * count);
    unsigned sum = 0;
    for (std::size_t i = 1; i + 1 < record.size(); i += 2) sum += byte_at(i);
    EXPECT_EQ(sum & 0xFF, 0U) << "checksum of " << record;
    if (type == 1) {
      ended = true;
      continue;
    }
    EXPECT_EQ(type, 0U) << "only data records and the end record";
    if (!any) image.first = address;
    any = true;
    EXPECT_EQ(address, image.first + image.bytes.size()) << "records follow each other";
    for (unsigned k = 0; k < count; ++k) image.bytes.push_back(static_cast<char>(byte_at(9 + 2 * k)));
  }
  EXPECT_TRUE(ended);
  return image;
}

class Toolchain : public ScratchFolderTest {
 protected:
  void copy_example(const std::string& name) {
    fs::copy_file(kExamples / (name + ".bas"), dir_ / (name + ".bas"), fs::copy_options::overwrite_existing);
  }
  // What pasmo itself makes of `listing` (CR LF lines), as a binary.
  std::string pasmo_binary(const std::string& listing) {
    write_file(dir_ / "direct.asm", listing);
    const std::string command =
        "cd '" + dir_.string() + "' && '" BASZ80_TEST_PASMO "' direct.asm direct.bin > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return read_file(dir_ / "direct.bin");
  }
};

TEST_F(Toolchain, ExamplesGiveWhatPasmoGivesForTheirListing) {
  for (const char* name : kExampleNames) {
    SCOPED_TRACE(name);
    copy_example(name);
    const RunResult bin = run({"-w", "--bin", name});
    ASSERT_EQ(bin.status, 0) << bin.err;
    const std::string listing = read_file(dir_ / (std::string(name) + ".msa"));
    EXPECT_EQ(listing, "              ORG 0\r\n" + read_file(kExamples / (std::string(name) + ".pasmo.msa")));
    const std::string image = read_file(dir_ / (std::string(name) + ".bin"));
    EXPECT_EQ(image, pasmo_binary(listing));
    const RunResult hex = run({"-w", "--hex", name});
    ASSERT_EQ(hex.status, 0) << hex.err;
    const HexImage parsed = parse_hex(read_file(dir_ / (std::string(name) + ".hex")));
    EXPECT_EQ(parsed.first, 0U);
    EXPECT_TRUE(parsed.bytes == image);
  }
}

TEST_F(Toolchain, OrgMovesEveryAddress) {
  copy_example("blink");
  for (const char* org : {"0x8000", "&h8000", "8000h", "32768"}) {
    SCOPED_TRACE(org);
    const RunResult r = run({"--hex", "--bin", "--org", org, "blink"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const HexImage parsed = parse_hex(read_file(dir_ / "blink.hex"));
    EXPECT_EQ(parsed.first, 0x8000U);
    EXPECT_TRUE(parsed.bytes == read_file(dir_ / "blink.bin"));
    // LD SP,FFFFh; LD A,0; LD (C000h),A: the first jump targets move, the variables do not.
    EXPECT_EQ(parsed.bytes.substr(0, 8), std::string("\x31\xFF\xFF\x3E\x00\x32\x00\xC0", 8));
  }
  EXPECT_EQ(read_file(dir_ / "blink.msa").substr(0, 24), "              ORG 32768\r");
}

struct Rejected {
  const char* what;
  const char* source;
  const char* message;
};

TEST_F(Toolchain, RejectedProgramsNameTheBasicLineAndLeaveNoImage) {
  const std::vector<Rejected> rows = {
      {"a relation the dialect lacks",
       "rambottom 32768\r\ndeclare a\r\ndeclare b\r\nstart\r\nif a >= b\r\nendif\r\nend\r\n",
       "r.bas:5: errore: l'assemblatore rifiuta \"LD A,= b\": Value expected but '='found\n"},
      {"a second operator", "rambottom 32768\r\ndeclare a\r\nstart\r\na = a + b + c\r\nend\r\n",
       "r.bas:4: errore: l'assemblatore rifiuta \"LD B,b + c\": End line expected but '+'found\n"},
      {"an asm line with a bad operand", "rambottom 32768\r\nstart\r\nasm\r\nld a,(x y)\r\nendasm\r\nend\r\n",
       "r.bas:4: errore: l'assemblatore rifiuta \"ld a,(x y)\": Expected ')' but 'y' found\n"},
      {"an undefined label", "rambottom 32768\r\nstart\r\ngoto nowhere\r\n",
       "r.bas:3: errore: l'assemblatore rifiuta \"JP nowhere\": Symbol 'nowhere' is undefined\n"},
  };
  for (const Rejected& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(dir_ / "r.bas", row.source);
    write_file(dir_ / "r.hex", "an older image");
    const RunResult r = run({"-w", "--hex", "r"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, row.message);
    EXPECT_FALSE(fs::exists(dir_ / "r.hex"));
    EXPECT_TRUE(fs::exists(dir_ / "r.msa"));
  }
}

TEST_F(Toolchain, ASourceThatFailsLeavesNoOlderImage) {
  write_file(dir_ / "r.bas", "rambottom 32768\r\nstart\r\noutput #1 x\r\n");
  write_file(dir_ / "r.hex", "an older image");
  write_file(dir_ / "r.bin", "an older image");
  const RunResult r = run({"--hex", "--bin", "r"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "r.bas:3: errore: manca \",\" nell'istruzione output\n");
  EXPECT_FALSE(fs::exists(dir_ / "r.hex"));
  EXPECT_FALSE(fs::exists(dir_ / "r.bin"));
}

TEST_F(Toolchain, LayoutsThatCannotWorkAreErrors) {
  const std::vector<Rejected> rows = {
      {"no rambottom", "declare a\r\nstart\r\na = 1\r\nend\r\n",
       "r.bas:1: errore: senza rambottom le variabili vanno da 0 (0h) a 0 (0h), sovrapposte al codice del "
       "programma (da 0 (0h) a 8 (8h)): il programma si sovrascriverebbe; la variabile a (riga 1) è "
       "all'indirizzo 0 (0h), nel codice della riga 2; indica con rambottom un indirizzo fuori dal codice\n"},
      {"rambottom inside the code", "rambottom 5\r\ndeclare a\r\nstart\r\na = 1\r\nend\r\n",
       "r.bas:1: errore: con rambottom 5 (5h) le variabili vanno da 5 (5h) a 5 (5h), sovrapposte al codice "
       "del "
       "programma (da 0 (0h) a 8 (8h)): il programma si sovrascriverebbe; la variabile a (riga 2) è "
       "all'indirizzo 5 (5h), nel codice della riga 4; sposta rambottom fuori dal codice\n"},
      {"ramtop inside the variables",
       "rambottom 32768\r\nramtop 32769\r\ndeclare a\r\ndeclare b\r\nstart\r\na = 1\r\nend\r\n",
       "r.bas:5: errore: con ramtop 32769 (8001h) alla riga 2, lo stack scrive il suo primo byte in 32768 "
       "(8000h), sulla variabile a (riga 3): le chiamate cancellerebbero le variabili; sposta ramtop sopra "
       "l'ultima variabile, che è in 32769 (8001h)\n"},
  };
  for (const Rejected& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(dir_ / "r.bas", row.source);
    const RunResult r = run({"-w", "--bin", "r"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, row.message);
    EXPECT_FALSE(fs::exists(dir_ / "r.bin"));
  }
  copy_example("blink");
  const RunResult high = run({"--bin", "--org", "0xFFF0", "blink"});
  EXPECT_EQ(high.status, 1);
  EXPECT_EQ(
      high.err,
      "blink.bas:14: errore: il codice della riga 14 va oltre l'ultimo indirizzo della memoria, 65535 "
      "(FFFFh): il programma parte da 65520 (FFF0h) e finirebbe a 65572 (10024h); abbassa l'indirizzo di "
      "partenza o accorcia il programma\n");
}

TEST_F(Toolchain, WithoutPasmoTheMessageSaysWhatToInstall) {
  copy_example("blink");
  const std::string command = "cd '" + dir_.string() +
                              "' && PATH=/nonexistent BASZ80_PASMO= '" BASZ80_EXE
                              "' --bin blink > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(
      read_file(dir_ / "err.txt"),
      "basz80: errore: non trovo l'assemblatore pasmo, che serve per scrivere il file da caricare sulla "
      "scheda: installalo con \"sudo apt-get install pasmo\" (il pacchetto Debian pasmo), oppure scrivi il "
      "suo percorso nella variabile d'ambiente BASZ80_PASMO\n");
  EXPECT_TRUE(fs::exists(dir_ / "blink.msa"));
  EXPECT_FALSE(fs::exists(dir_ / "blink.bin"));
}

TEST_F(Toolchain, OptionsThatDoNotGoTogether) {
  copy_example("blink");
  const RunResult classic = run({"--hex", "--syntax=classic", "blink"});
  EXPECT_EQ(classic.status, 1);
  EXPECT_EQ(
      classic.err,
      "basz80: errore: --syntax=classic non va con --hex, --bin, --map o --run: l'assemblatore pasmo vuole "
      "il listato nella sua sintassi (uso: basz80 [opzioni] [--] NOME)\n");
  const RunResult alone = run({"--time", "3", "blink"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.err,
            "basz80: errore: --clock, --time, --in, --input, --vcd, --svg, --changes, --csv, --realtime e "
            "--keep-going valgono solo con --run (uso: basz80 [opzioni] [--] NOME)\n");
  for (const char* address : {"70000", "0x10000000000008000", "99999999999999999999"}) {
    const RunResult org = run({"--org", address, "blink"});
    EXPECT_EQ(org.status, 1);
    EXPECT_NE(org.err.find("indirizzo \"" + std::string(address) + "\" non valido per --org"),
              std::string::npos)
        << org.err;
    EXPECT_FALSE(fs::exists(dir_ / "blink.msa"));
  }
}

TEST_F(Toolchain, TheMapNamesLinesVariablesAndRoutines) {
  copy_example("blink");
  const RunResult r = run({"--map", "blink"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string map = read_file(dir_ / "blink.map");
  for (const char* part : {"riga 12", "_wait", "stato     C000h   49152   riga 9", "led       = 1",
                           "ciclo     0008h   8       riga 12"})
    EXPECT_NE(map.find(part), std::string::npos) << part << "\n" << map;
}

#if BASZ80_TEST_HAS_BOARD
TEST_F(Toolchain, RunPrintsEachOutputAtItsTime) {
  copy_example("semaforo");
  const RunResult r = run({"--run", "semaforo"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> first = {
      "    0.000 s  porta   1  valore   4  04h  00000100  00000100",
      "    0.837 s  porta   1  valore   2  02h  00000010  00000010",
      "    1.086 s  porta   1  valore   1  01h  00000001  00000001",
  };
  std::size_t at = 0;
  for (const std::string& line : first) {
    EXPECT_EQ(r.out.substr(at, line.size()), line);
    at = r.out.find('\n', at) + 1;
  }
  EXPECT_TRUE(
      r.out.ends_with("programma terminato (HALT) dopo 4.580 s di tempo simulato, 18321945 cicli di "
                      "clock\n"))
      << r.out;
  const RunResult csv = run({"--run", "--csv", "semaforo"});
  EXPECT_EQ(csv.out.substr(0, 53), "tstates,seconds,port,value\n125,0.000031250,1,4\n335104");
  EXPECT_NE(csv.err.find("programma terminato (HALT)"), std::string::npos);
}

TEST_F(Toolchain, TheButtonsExampleFollowsAScenario) {
  copy_example("buttons");
  write_file(dir_ / "pulsanti.txt", "# premuto = bit a 0\n0 0 &hFF\n10ms 0 0b11111110\n60ms 0 255\n");
  const RunResult r =
      run({"-w", "--run", "--changes", "--input", "pulsanti.txt", "--time", "0.2", "buttons"});
  EXPECT_EQ(r.status, 0) << r.err;
  // MARCIA is pressed from 10 ms to 60 ms: the motor starts at the reading after 10 ms
  // and keeps going; its lamp lights while the button is held.
  EXPECT_NE(r.out.find("    0.038 s  porta   1  valore   1  01h  00000001  00000001\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    0.038 s  porta   2  valore   1  01h  00000001  00000001\n"), std::string::npos);
  write_file(dir_ / "rotto.txt", "0 0 1\nx 0 1\n");
  const RunResult bad = run({"--run", "--input", "rotto.txt", "buttons"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("rotto.txt:2: errore: "), std::string::npos) << bad.err;
}

TEST_F(Toolchain, FaultsEndTheRunOnTheirBasicLine) {
  const std::vector<Rejected> rows = {
      {"a write into the program", "rambottom 32768\r\nstart\r\ninput #1, 5\r\nend\r\n",
       "r.bas:3: errore: scrittura sul codice all'indirizzo 0005h\n"},
      {"a jump out of the program", "rambottom 32768\r\nstart\r\ngoto 5000\r\nend\r\n",
       "r.bas:3: errore: il programma è uscito dal codice e ora esegue l'indirizzo 1388h\n"},
      {"a stack into the variables",
       "rambottom 32768\r\nramtop 32800\r\ndeclare a\r\nstart\r\ngosub giu\r\nend\r\nsub giu\r\ngosub "
       "giu\r\nendsub\r\n",
       "r.bas:8: errore: lo stack è sceso fino alla variabile \"a\" (indirizzo 8000h)\n"},
  };
  for (const Rejected& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(dir_ / "r.bas", row.source);
    const RunResult r = run({"-w", "--run", "r"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, row.message);
  }
  write_file(dir_ / "r.bas", "rambottom 32768\r\ndeclare conta\r\nstart\r\noutput #1, conta\r\nend\r\n");
  const RunResult read = run({"--run", "r"});
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(
      read.err,
      "r.bas:4: avviso: la variabile \"conta\" è letta prima di ricevere un valore: all'accensione la RAM "
      "contiene valori a caso\n"
      "r.bas: 1 avviso\n");
}

TEST_F(Toolchain, WaveformsAreWrittenWhole) {
  copy_example("semaforo");
  const RunResult r = run({"--run", "--vcd", "s.vcd", "--svg", "s.svg", "semaforo"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string vcd = read_file(dir_ / "s.vcd");
  EXPECT_TRUE(vcd.starts_with("$version basz80 $end\n$timescale 1 ns $end\n")) << vcd.substr(0, 80);
  EXPECT_NE(vcd.find("uscita_1_bit2"), std::string::npos);
  const std::string svg = read_file(dir_ / "s.svg");
  EXPECT_NE(svg.find("porta 1 bit 2"), std::string::npos);
  EXPECT_EQ(std::system(("xmllint --noout '" + (dir_ / "s.svg").string() + "'").c_str()), 0);
}
#endif

}  // namespace
}  // namespace basz80::test
