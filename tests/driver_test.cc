// Whole runs of the basz80 executable in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "executable_run.h"

namespace fs = std::filesystem;

namespace {

using RunResult = basz80::test::RunResult;
using basz80::test::read_file;
using basz80::test::write_file;

class DriverTest : public basz80::test::ScratchFolderTest {};

// The names in `dir`, sorted.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Starts basz80 in `dir` with `arguments`; standard input from /dev/null, the other
// streams to files in the folder.
pid_t start(const fs::path& dir, const std::vector<std::string>& arguments) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("child.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 2);
    std::vector<char*> argv{const_cast<char*>(BASZ80_EXE)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(BASZ80_EXE, argv.data());
    _exit(127);
  }
  return pid;
}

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
            "basz80: errore: opzione sconosciuta \"--colour\" (uso: basz80 [opzioni] [--] NOME)\n");
  write_file(dir_ / "-x.bas", "end\r\n");
  EXPECT_EQ(run({"--", "-x"}).status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "-x.msa"));
}

TEST_F(DriverTest, WarningsGoToStandardErrorAndWerrorFailsAfterTheListing) {
  write_file(dir_ / "prog.bas", "prnt a\r\nend\r\n");
  const std::string warning =
      "prog.bas:1: avviso: riga ignorata, non produce codice: parola chiave sconosciuta \"prnt\" "
      "[-Wsconosciuta]\n";
  // The last line counts them, so that they are not lost above a long output.
  const RunResult plain = run({"prog"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, warning + "prog.bas: 1 avviso\n");
  const RunResult warned = run({"-W", "prog"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, warning + "prog.bas: 1 avviso\n");
  const RunResult strict = run({"-Werror", "prog"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(read_file(dir_ / "prog.msa"), "              HALT\r\n" + kEndDirective);
}

// Messages are written some 64 KiB at a time while the compile runs: far more than that
// comes out whole and in order, the count last, or the error last when the compile fails.
TEST_F(DriverTest, ManyWarningsComeOutWholeAndInOrder) {
  constexpr int kLines = 3000;
  std::string source;
  std::string expected;
  for (int i = 1; i <= kLines; ++i) {
    source += "prnt a" + std::to_string(i) + "\r\n";
    expected += "prog.bas:" + std::to_string(i) +
                ": avviso: riga ignorata, non produce codice: parola chiave sconosciuta \"prnt\" "
                "[-Wsconosciuta]\n";
  }
  ASSERT_GT(expected.size(), 3U << 16);
  write_file(dir_ / "prog.bas", source + "end\r\n");
  const RunResult warned = run({"prog"});
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, expected + "prog.bas: " + std::to_string(kLines) + " avvisi\n");
  write_file(dir_ / "prog.bas", source + "output #1 a\r\n");
  const RunResult failed = run({"prog"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err.substr(0, expected.size()), expected);
  EXPECT_EQ(failed.err.substr(expected.size()),
            "prog.bas:" + std::to_string(kLines + 1) + ": errore: manca \",\" nell'istruzione output\n");
}

TEST_F(DriverTest, NameWithANulByteIsRefusedBeforeAnyFileIsOpened) {
  write_file(dir_ / "notes", "important\n");
  const RunResult r = run({}, std::string("notes\0\n", 7));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "basz80: errore: nome del programma non valido \"notes\\x00\": contiene un byte nullo\n");
  EXPECT_EQ(read_file(dir_ / "notes"), "important\n");
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"notes"}));
}

TEST_F(DriverTest, ListingThatIsTheSourceIsRefusedAndNothingIsWritten) {
  const std::string source = "declare a\r\na = 5\r\n";
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    fs::remove_all(dir_ / "p.bas");
    fs::remove_all(dir_ / "p.msa");
    write_file(dir_ / "p.bas", source);
    if (symbolic)
      fs::create_symlink("p.bas", dir_ / "p.msa");
    else
      fs::create_hard_link(dir_ / "p.bas", dir_ / "p.msa");
    const RunResult r = run({"p"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "basz80: errore: il listato \"p.msa\" è il sorgente stesso: nessun file è stato scritto\n");
    EXPECT_EQ(read_file(dir_ / "p.bas"), source);
    EXPECT_EQ(read_file(dir_ / "p.msa"), source);
  }
  const RunResult o = run({"-o", "p.bas", "p"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(read_file(dir_ / "p.bas"), source);
}

// A source of `lines` statements, large enough that runs overlap.
std::string long_source(int lines) {
  std::string source = "declare a\r\n";
  for (int i = 0; i < lines; ++i) source += "a = a + 1\r\n";
  return source;
}

TEST_F(DriverTest, TwoRunsOnOneNameLeaveExactlyOneOfTheTwoListings) {
  write_file(dir_ / "c.bas", long_source(300000));
  ASSERT_EQ(run({"c"}).status, 0);
  const std::string plain = read_file(dir_ / "c.msa");
  ASSERT_EQ(run({"--annotate", "c"}).status, 0);
  const std::string annotated = read_file(dir_ / "c.msa");
  for (int round = 0; round < 3; ++round) {
    const pid_t first = start(dir_, {"--annotate", "c"});
    const pid_t second = start(dir_, {"c"});
    int first_status = 0;
    int second_status = 0;
    waitpid(first, &first_status, 0);
    waitpid(second, &second_status, 0);
    EXPECT_EQ(first_status, 0);
    EXPECT_EQ(second_status, 0);
    const std::string listing = read_file(dir_ / "c.msa");
    EXPECT_TRUE(listing == plain || listing == annotated) << listing.size();
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{"c.bas", "c.msa", "child.err"}));
  }
}

// The threads of process `pid`.
std::size_t threads_of(pid_t pid) {
  std::error_code ec;
  const fs::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
  return ec ? 0 : static_cast<std::size_t>(std::distance(tasks, fs::directory_iterator()));
}

TEST_F(DriverTest, RunKilledBySignalLeavesTheOldListingAndNoTemporaryFile) {
  // 1000 statements stay in the listing's buffer; 100000 make 8 MB, of which the blocks
  // past the first are on their way through the writing thread when the signal comes.
  for (const int statements : {1000, 100000}) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::to_string(statements) + " statements, signal " + std::to_string(signal_number));
      fs::remove(dir_ / "p.bas");
      ASSERT_EQ(mkfifo((dir_ / "p.bas").c_str(), 0600), 0);
      write_file(dir_ / "p.msa", "old listing\r\n");
      const pid_t pid = start(dir_, {"p"});
      // The run blocks reading the source while its temporary listing exists.
      const int fifo = open((dir_ / "p.bas").c_str(), O_WRONLY);
      ASSERT_GE(fifo, 0);
      const std::string lines = long_source(statements);
      ASSERT_EQ(write(fifo, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
      // p.bas, p.msa, child.err and the temporary listing, and for the long source the
      // writing thread; a bound so that a run without them fails instead of waiting for ever.
      const std::size_t threads = statements > 1000 ? 2 : 1;
      for (int i = 0; i < 20000 && (names_in(dir_).size() < 4 || threads_of(pid) < threads); ++i)
        usleep(1000);
      ASSERT_EQ(names_in(dir_).size(), 4U) << "no temporary listing";
      ASSERT_EQ(threads_of(pid), threads);
      kill(pid, signal_number);
      int status = 0;
      waitpid(pid, &status, 0);
      close(fifo);
      EXPECT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), signal_number);
      EXPECT_EQ(read_file(dir_ / "p.msa"), "old listing\r\n");
      EXPECT_EQ(names_in(dir_), (std::set<std::string>{"child.err", "p.bas", "p.msa"}));
    }
  }
}

// Runs basz80 on NAME in the folder with the address space, or what `resource` names,
// limited to `megabytes`; returns the exit status, or -1 when it did not exit. SIGXFSZ
// is ignored, so that a write past a file size limit fails instead.
[[maybe_unused]] int run_limited(const fs::path& dir, const char* name, int megabytes,
                                 int resource = RLIMIT_AS) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{static_cast<rlim_t>(megabytes) << 20, static_cast<rlim_t>(megabytes) << 20};
    setrlimit(resource, &limit);
    signal(SIGXFSZ, SIG_IGN);
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int err = open("child.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    execl(BASZ80_EXE, BASZ80_EXE, "-w", name, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DriverTest, OutOfMemoryGivesOneMessageAndKeepsTheCompletedLines) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a memory limit does not leave room for the sanitizer's shadow memory";
#else
  std::string source;
  for (int i = 0; i < 20000; ++i) source += "declare v" + std::string(1000, 'x') + std::to_string(i) + "\r\n";
  write_file(dir_ / "big.bas", source);
  EXPECT_EQ(run_limited(dir_, "big", 16), 1);
  const std::string err = read_file(dir_ / "child.err");
  EXPECT_TRUE(std::regex_match(err, std::regex("big\\.bas:[0-9]+: errore: memoria insufficiente\n"))) << err;
  const std::string listing = read_file(dir_ / "big.msa");
  EXPECT_FALSE(listing.empty());
  EXPECT_TRUE(listing.ends_with(" \r\n"));  // whole allocation lines only
#endif
}

TEST_F(DriverTest, AListingThatCannotGrowFailsOnTheThreadAndLeavesTheOldOne) {
  // 8 MB of listing against files of at most 2 MB: the write that fails is the writing
  // thread's, and the run reports it as its own.
  write_file(dir_ / "f.bas", long_source(100000));
  write_file(dir_ / "f.msa", "old listing\r\n");
  EXPECT_EQ(run_limited(dir_, "f", 2, RLIMIT_FSIZE), 1);
  EXPECT_EQ(read_file(dir_ / "child.err"),
            "basz80: errore: errore di scrittura su \"f.msa\": file troppo grande\n");
  EXPECT_EQ(read_file(dir_ / "f.msa"), "old listing\r\n");
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"child.err", "f.bas", "f.msa"}));
}

TEST_F(DriverTest, ReadErrorNamesTheFileAndTheLine) {
  fs::create_symlink("/proc/self/mem", dir_ / "r.bas");
  const RunResult r = run({"r"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "r.bas:1: errore: errore di lettura del sorgente: errore del dispositivo\n");
}

TEST_F(DriverTest, MessagesShowControlBytesEscaped) {
  write_file(dir_ / "lf.bas", "sub s\x1b[31m\r\n");
  const RunResult r = run({"-w", "lf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lf.bas:1: errore: sub \"s\\x1b[31m\" non chiusa da endsub alla fine del sorgente\n");
  const RunResult warned = run({"lf"});
  EXPECT_EQ(
      warned.err,
      "lf.bas:1: avviso: carattere di controllo invisibile U+001B nella riga: l'assemblatore non lo accetta; "
      "cancellarlo [-Wcaratteri]\n"
      "lf.bas:1: errore: sub \"s\\x1b[31m\" non chiusa da endsub alla fine del sorgente\n");
}

TEST_F(DriverTest, WriteErrorOnStandardOutputFails) {
  for (const char* option : {"--help", "--version"}) {
    const RunResult r = run({option}, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "basz80: errore: errore di scrittura su standard output: disco pieno\n");
  }
}

TEST_F(DriverTest, KeywordSummaryOnATerminalGivesTheColoursBack) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(127);
    unsetenv("NO_COLOR");
    execl(BASZ80_EXE, BASZ80_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  ASSERT_EQ(write(master, "\n", 1), 1);
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, got);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_EQ(WEXITSTATUS(status), 1);  // no ".bas"
  const std::size_t summary = out.find("\x1b[92;40m");
  ASSERT_NE(summary, std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[97;40m", summary), std::string::npos);
  EXPECT_TRUE(out.ends_with("\x1b[0m")) << out;
}

struct NameCase {
  const char* what;
  std::vector<std::string> files;  // sources that exist, each holding "end"
  std::vector<std::string> arguments;
  std::string input;    // at the prompt, when there are no arguments
  std::string listing;  // the listing written, or "" when the run fails
  std::string err;
};

TEST_F(DriverTest, NamesAreResolvedAsTypedThenFolded) {
  const std::vector<NameCase> cases = {
      {"capitals in a folder",
       {"Progetti/Semaforo.bas"},
       {"Progetti/Semaforo"},
       "",
       "Progetti/Semaforo.msa",
       ""},
      {"capitals at the prompt",
       {"Progetti/Semaforo.bas"},
       {},
       "Progetti/Semaforo\n",
       "Progetti/Semaforo.msa",
       ""},
      {".bas typed", {"prog.bas"}, {"prog.bas"}, "", "prog.msa", ""},
      {".BAS typed", {"PROG.BAS"}, {"PROG.BAS"}, "", "PROG.msa", ""},
      {".Bas typed in a folder", {"Progetti/Luci.Bas"}, {"Progetti/Luci.Bas"}, "", "Progetti/Luci.msa", ""},
      {"as typed before folded", {"Prog.bas", "prog.bas"}, {"Prog"}, "", "Prog.msa", ""},
      {"classic fallback", {"prog.bas"}, {"PROG"}, "", "prog.msa", ""},
      {"classic fallback for .bas", {"prog.bas.bas"}, {"Prog.bas"}, "", "prog.bas.msa", ""},
      {"option after the name", {"prog.bas"}, {"prog", "-W"}, "", "prog.msa", ""},
      {"-o", {"prog.bas"}, {"prog", "-o", "Uscita.asm"}, "", "Uscita.asm", ""},
      {"-o into a folder",
       {"Progetti/Semaforo.bas"},
       {"-oProgetti/s.z80", "Progetti/Semaforo"},
       "",
       "Progetti/s.z80",
       ""},
      {"missing, named as typed",
       {},
       {"Progetti/semaforo"},
       "",
       "",
       "basz80: errore: impossibile aprire \"Progetti/semaforo.bas\": file inesistente\n"},
      {"missing .bas, named as typed",
       {},
       {"Prog.BAS"},
       "",
       "",
       "basz80: errore: impossibile aprire \"Prog.BAS\": file inesistente\n"},
  };
  for (const NameCase& row : cases) {
    SCOPED_TRACE(row.what);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    for (const std::string& file : row.files) {
      fs::create_directories((dir_ / file).parent_path());
      write_file(dir_ / file, "end\r\n");
    }
    const RunResult r = run(row.arguments, row.input);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.status, row.listing.empty() ? 1 : 0);
    std::set<std::string> written;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_))
      if (entry.is_regular_file()) written.insert(fs::relative(entry.path(), dir_).string());
    std::set<std::string> expected(row.files.begin(), row.files.end());
    if (!row.listing.empty()) expected.insert(row.listing);
    EXPECT_EQ(written, expected);
    if (!row.listing.empty()) {
      EXPECT_EQ(read_file(dir_ / row.listing), "              HALT\r\n" + kEndDirective);
    }
  }
}

TEST_F(DriverTest, LargeSubroutineSectionCompilesInAFewMegabytes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a memory limit does not leave room for the sanitizer's shadow memory";
#else
  const int statements = 600000;            // a listing of 56 MB, held in memory before
  std::string source = "declare a\r\ngosub s\r\nend\r\nsub s\r\n";
  for (int i = 0; i < statements; ++i) source += "a = a + 1\r\n";
  write_file(dir_ / "s.bas", source + "endsub\r\n");
  EXPECT_EQ(run_limited(dir_, "s", 24), 0);
  EXPECT_EQ(read_file(dir_ / "child.err"), "");
  std::string expected =
      "; variabile > a < allocata in  0 \r\n              CALL s\r\n              HALT\r\n"
      "; subroutines usate nel programma\r\ns:\r\n";
  for (int i = 0; i < statements; ++i)
    expected +=
        "              LD B,1\r\n              LD A,(0)\r\n              ADD A,B\r\n              LD "
        "(0),A\r\n";
  expected += "              RET\r\n" + kEndDirective;
  EXPECT_TRUE(read_file(dir_ / "s.msa") == expected);                                 // not printed: 56 MB
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"child.err", "s.bas", "s.msa"}));  // no scratch file
#endif
}

TEST_F(DriverTest, ListingIntoAMissingFolderOrADevice) {
  write_file(dir_ / "p.bas", "end\r\n");
  const RunResult missing = run({"-o", "nodir/p.msa", "p"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "basz80: errore: impossibile creare \"nodir/p.msa\": cartella inesistente\n");
  const RunResult device = run({"-o", "/dev/null", "p"});
  EXPECT_EQ(device.status, 0);
  EXPECT_EQ(device.err, "");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));  // written to, not replaced
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"p.bas"}));
}

}  // namespace
