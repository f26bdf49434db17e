// Whole runs with --board: each profile's listing ORG, what `end` compiles to, the clock
// in the run's summary and the limits of the layout check.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "executable_run.h"

namespace basz80::test {
namespace {

const char* const kProgram = "rambottom &h9000\r\nramtop &hfb00\r\ndeclare a\r\nstart\r\na = 5\r\nend\r\n";

class Profiles : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    write_file(dir_ / "p.bas", kProgram);
  }
  std::string first_line(const std::string& file) {
    const std::string text = read_file(dir_ / file);
    return text.substr(0, text.find("\r\n"));
  }
};

struct ProfileRow {
  const char* board;
  const char* org_line;  ///< the listing's first line
  const char* end_line;  ///< what `end` became
  const char* summary;   ///< the run's summary line
};

const ProfileRow kProfileRows[] = {
    {"rom", "              ORG 0", "              HALT",
     "programma terminato (HALT) dopo 0.000 s di tempo simulato, 34 cicli di clock (scheda rom a 4 MHz)\n"},
    {"rc2014-scm", "              ORG 32768", "              RST 0",
     "programma tornato al monitor dopo 0.000 s di tempo simulato, 45 cicli di clock (scheda rc2014-scm a "
     "7.3728 MHz)\n"},
    {"z80-mbc2", "              ORG 0", "              HALT",
     "programma terminato (HALT) dopo 0.000 s di tempo simulato, 34 cicli di clock (scheda z80-mbc2 a 4 "
     "MHz)\n"},
};

TEST_F(Profiles, EachProfileSetsTheOrgTheEndAndTheClock) {
  for (const ProfileRow& row : kProfileRows) {
    SCOPED_TRACE(row.board);
#if BASZ80_TEST_HAS_BOARD
    const RunResult run = this->run({"--board", row.board, "--run", "p"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, row.summary);
#else
    const RunResult run = this->run({"--board", row.board, "--hex", "p"});
    EXPECT_EQ(run.status, 0) << run.err;
#endif
    EXPECT_EQ(first_line("p.msa"), row.org_line);
    EXPECT_NE(read_file(dir_ / "p.msa").find(std::string(row.end_line) + "\r\n"), std::string::npos);
  }
}

TEST_F(Profiles, TheListingAloneTakesTheProfilesOrgAndEnd) {
  const RunResult run = this->run({"--board", "rc2014-scm", "p"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(first_line("p.msa"), "              .org 32768");
  EXPECT_NE(read_file(dir_ / "p.msa").find("              RST 0\r\n"), std::string::npos);
}

TEST_F(Profiles, AWarningAboutEndNamesWhatEndCompilesTo) {
  write_file(dir_ / "e.bas", "rambottom 32768\nstart\nfor i = 1 to 3\nend for\n");
  for (const auto& [board, instruction] : {std::pair{"rc2014-scm", "RST 0"}, std::pair{"rom", "HALT"}}) {
    const RunResult run = this->run({"--board", board, "e"});
    EXPECT_NE(run.err.find(std::string("che ferma il programma (") + instruction + ")"), std::string::npos)
        << run.err;
  }
}

TEST_F(Profiles, OrgAndClockOnTheCommandLineWin) {
#if BASZ80_TEST_HAS_BOARD
  const RunResult run = this->run({"--board", "rc2014-scm", "--clock", "4", "--org", "0xA000", "--run", "p"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out,
      "programma tornato al monitor dopo 0.000 s di tempo simulato, 45 cicli di clock (scheda rc2014-scm a "
      "4 MHz)\n");
  EXPECT_EQ(first_line("p.msa"), "              ORG 40960");
#endif
}

TEST_F(Profiles, WithoutABoardEndStaysHaltAndTheSummaryAsItWas) {
#if BASZ80_TEST_HAS_BOARD
  const RunResult run = this->run({"--run", "p"});
  EXPECT_EQ(run.out, "programma terminato (HALT) dopo 0.000 s di tempo simulato, 34 cicli di clock\n");
#endif
  const RunResult listing = this->run({"p"});
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(read_file(dir_ / "p.msa").find("HALT"), std::string::npos);
  EXPECT_EQ(read_file(dir_ / "p.msa").find("ORG"), std::string::npos);
}

struct LayoutRow {
  const char* board;
  const char* source;
  const char* org;  ///< "" for the profile's
  int status;
  const char* err;
};

const LayoutRow kLayoutRows[] = {
    // Variables and stack outside the RAM SCM leaves to a program (8000h-FBFFh).
    {"rc2014-scm", "rambottom 256\r\nramtop &hff00\r\ndeclare a\r\nstart\r\na = 5\r\nend\r\n", "", 0,
     "l.bas:1: avviso: la variabile a è all'indirizzo 256 (100h), fuori dalla RAM della scheda rc2014-scm "
     "(da "
     "32768 (8000h) a 64511 (FBFFh)); sposta rambottom nella RAM [-Wmemoria]\n"
     "l.bas:4: avviso: con ramtop 65280 (FF00h) alla riga 2, lo stack scrive il suo primo byte in 65279 "
     "(FEFFh), fuori dalla RAM della scheda rc2014-scm (da 32768 (8000h) a 64511 (FBFFh)); sposta ramtop "
     "nella RAM [-Wmemoria]\n"
     "l.bas: 2 avvisi\n"},
    // Code where the monitor cannot load it.
    {"rc2014-scm", kProgram, "0x100", 1,
     "basz80: errore: il codice va da 256 (100h) a 264 (108h), fuori dalla RAM della scheda rc2014-scm (da "
     "32768 (8000h) a 64511 (FBFFh)): il programma si carica solo lì; togli --org o indica un indirizzo "
     "nella "
     "RAM, o accorcia il programma\n"},
    // iLoad lives from FCF0h up.
    {"z80-mbc2", kProgram, "0xFD00", 1,
     "basz80: errore: il codice va da 64768 (FD00h) a 64776 (FD08h), fuori dalla RAM della scheda z80-mbc2 "
     "(da 0 (0h) a 64751 (FCEFh)): il programma si carica solo lì; togli --org o indica un indirizzo nella "
     "RAM, o accorcia il programma\n"},
    // The plain ROM board knows no RAM: only the classic checks.
    {"rom", "rambottom 40000\r\nramtop &hff00\r\ndeclare a\r\nstart\r\na = 5\r\nend\r\n", "", 0, ""},
};

TEST_F(Profiles, TheLayoutCheckUsesTheProfilesRam) {
  for (const LayoutRow& row : kLayoutRows) {
    SCOPED_TRACE(row.board);
    write_file(dir_ / "l.bas", row.source);
    std::vector<std::string> arguments = {"--board", row.board, "--hex", "l"};
    if (*row.org != '\0') arguments.insert(arguments.begin(), {"--org", row.org});
    const RunResult run = this->run(arguments);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.err, row.err);
  }
}

TEST_F(Profiles, BoardAloneListsTheProfilesAndAnUnknownOneIsNamed) {
  const RunResult list = this->run({"--board"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out.substr(0, list.out.find('\n')), "Schede (--board NOME):");
  EXPECT_NE(list.out.find("\n  rc2014-scm  RC2014 con Small Computer Monitor"), std::string::npos);
  EXPECT_NE(list.out.find("7.3728 MHz\n"), std::string::npos);
  const RunResult unknown = this->run({"--board", "zx81", "p"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(
      unknown.err,
      "basz80: errore: scheda \"zx81\" sconosciuta per --board (le schede sono rom, rc2014-scm, z80-mbc2) "
      "(uso: basz80 [opzioni] [--] NOME)\n");
}

TEST_F(Profiles, SerialWantsARunOnABoardWithASerialChip) {
  const struct {
    std::vector<std::string> arguments;
    const char* err;
  } rows[] = {
      {{"--board", "rc2014-scm", "--serial", "s.txt", "p"},
       "basz80: errore: --serial vale solo con --run (uso: basz80 [opzioni] [--] NOME)\n"},
      {{"--board", "z80-mbc2", "--run", "--serial", "s.txt", "p"},
       "basz80: errore: --serial vuole una scheda con la porta seriale simulata: --board rc2014-scm (uso: "
       "basz80 "
       "[opzioni] [--] NOME)\n"},
      {{"--board", "rc2014-scm", "--run", "--upload", "/dev/ttyUSB0", "p"},
       "basz80: errore: --upload e --run non vanno insieme: il programma va sulla scheda vera o su quella "
       "simulata (uso: basz80 [opzioni] [--] NOME)\n"},
  };
  for (const auto& row : rows) {
    const RunResult run = this->run(row.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, row.err);
  }
}

}  // namespace
}  // namespace basz80::test
