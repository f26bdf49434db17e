// Whole runs of the basz80 executable in a temporary folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("basz80_driver_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs basz80 with `arguments` in the folder, `input` on standard input.
  RunResult run(const std::vector<std::string>& arguments, const std::string& input = "") {
    write_file(dir_ / "stdin.txt", input);
    std::string command = "cd '" + dir_.string() + "' && NO_COLOR=1 '" BASZ80_EXE "'";
    for (const std::string& a : arguments) command += " '" + a + "'";
    command += " < stdin.txt > stdout.txt 2> stderr.txt";
    const int raw = std::system(command.c_str());
    RunResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir_ / "stdout.txt"),
                     read_file(dir_ / "stderr.txt")};
    fs::remove(dir_ / "stdin.txt");
    fs::remove(dir_ / "stdout.txt");
    fs::remove(dir_ / "stderr.txt");
    return result;
  }
  fs::path dir_;
};

const std::string kEndDirective = "\r\n              .end\r\n\r\n";
const std::string kBanner = "\nCompilatore  Integer BASIC per Z80\nVersione 0.82 beta 8 Bit\n";
const std::string kPrompt = "File da compilare [.bas] ";

TEST_F(DriverTest, NameOnTheCommandLineCompilesSilently) {
  write_file(dir_ / "prog.bas", "rambottom 200\r\ndeclare a\r\na = 5\r\n");
  const RunResult r = run({"prog"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir_ / "prog.msa"),
            "; rambottom = 200\r\n"
            "; variabile > a < allocata in  200 \r\n"
            "              LD A,5\r\n"
            "              LD (200),A\r\n" +
                kEndDirective);
}

TEST_F(DriverTest, TypicalRunThroughTheExecutable) {
  fs::copy_file(fs::path(BASZ80_GOLDEN_DIR) / "typical.bas", dir_ / "prog.bas");
  const RunResult r = run({"prog"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(read_file(dir_ / "prog.msa"), read_file(fs::path(BASZ80_GOLDEN_DIR) / "typical.msa"));
}

TEST_F(DriverTest, EmptySourceGivesTheThreeLineListing) {
  write_file(dir_ / "empty.bas", "");
  EXPECT_EQ(run({"empty"}).status, 0);
  EXPECT_EQ(read_file(dir_ / "empty.msa"), kEndDirective);
}

TEST_F(DriverTest, ArgumentsJoinIntoOneLowerCaseName) {
  write_file(dir_ / "my prog.bas", "end\r\n");
  write_file(dir_ / "my prog.msa", "old listing, replaced\r\n");
  EXPECT_EQ(run({"My", "PROG"}).status, 0);
  EXPECT_EQ(read_file(dir_ / "my prog.msa"), "              HALT\r\n" + kEndDirective);
}

TEST_F(DriverTest, ExtensionIsAlwaysAppended) {
  write_file(dir_ / "prog.bas.bas", "end\r\n");
  EXPECT_EQ(run({"prog.bas"}).status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "prog.bas.msa"));
}

TEST_F(DriverTest, MissingSourceFailsWithoutCreatingTheListing) {
  const RunResult r = run({"nope"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "basz80: errore: impossibile aprire \"nope.bas\": file inesistente\n");
  EXPECT_FALSE(fs::exists(dir_ / "nope.msa"));
}

TEST_F(DriverTest, FailureKeepsCompletedLinesAndNamesTheLine) {
  write_file(dir_ / "prog.bas", "gosub beep\r\noutput #1 a\r\nend\r\n");
  const RunResult r = run({"prog"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "prog.bas:2: errore: manca \",\" nell'istruzione output\n");
  EXPECT_EQ(read_file(dir_ / "prog.msa"), "              CALL beep\r\n");
}

TEST_F(DriverTest, UnclosedSubFailsAtTheEndWithTheMainProgramOnly) {
  write_file(dir_ / "prog.bas", "gosub beep\r\nend\r\nsub beep\r\nwait 1\r\n");
  const RunResult r = run({"prog"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "prog.bas:3: errore: sub \"beep\" non chiusa da endsub alla fine del sorgente\n");
  EXPECT_EQ(read_file(dir_ / "prog.msa"), "              CALL beep\r\n              HALT\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no scratch file
}

TEST_F(DriverTest, PromptReadsTheName) {
  write_file(dir_ / "prog.bas", "end\r\n");
  const RunResult r = run({}, "  Prog  \n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(kBanner, 0), 0U) << r.out;
  EXPECT_NE(r.out.find("\n\n" + kPrompt + "\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "prog.msa"));
}

TEST_F(DriverTest, PromptRefusesTwoFieldsAndAsksAgain) {
  write_file(dir_ / "a,b.bas", "end\r\n");
  const RunResult r = run({}, "a,b\n\"a,b\"\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(kPrompt + "\n\nCominciare da capo\n" + kPrompt + "\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "a,b.msa"));
}

TEST_F(DriverTest, EmptyNameShowsTheKeywordSummaryThenLooksForDotBas) {
  const RunResult r = run({}, "   \n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(kPrompt + "\nParole chiave RISERVATE nella presente implementazione:\n\n"
                                 "Ramtop, Rambottom: definizione dell'area di RAM del sistema.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n           AND, OR, XOR: operatori logici.\n\n"), std::string::npos);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);  // not a terminal: no colours
  EXPECT_EQ(r.err, "basz80: errore: impossibile aprire \".bas\": file inesistente\n");
}

TEST_F(DriverTest, ClosedInputAtThePromptFails) {
  const RunResult r = run({}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "basz80: errore: input terminato prima del nome del programma\n");
}

TEST_F(DriverTest, Options) {
  EXPECT_EQ(run({"--version"}).out, "basz80 " BASZ80_VERSION "\n");
  const RunResult help = run({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("uso: basz80 [opzioni] [--] NOME\n", 0), 0U);
  const RunResult unknown = run({"--colour", "prog"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err,
            "basz80: errore: opzione sconosciuta \"--colour\"\nuso: basz80 [opzioni] [--] NOME\n");
  write_file(dir_ / "-x.bas", "end\r\n");
  EXPECT_EQ(run({"--", "-x"}).status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "-x.msa"));
}

TEST_F(DriverTest, WarningsGoToStandardErrorAndWerrorFailsAfterTheListing) {
  write_file(dir_ / "prog.bas", "prnt a\r\nend\r\n");
  const std::string warning =
      "prog.bas:1: avviso: riga ignorata, non produce codice: parola chiave sconosciuta \"prnt\" "
      "[-Wsconosciuta]\n";
  const RunResult plain = run({"prog"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, warning);
  const RunResult warned = run({"-W", "prog"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, warning);
  const RunResult strict = run({"-Werror", "prog"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(read_file(dir_ / "prog.msa"), "              HALT\r\n" + kEndDirective);
}

}  // namespace
