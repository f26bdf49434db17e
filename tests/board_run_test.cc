// Whole runs on the simulated board whose outputs cannot all be written: a full disk, a
// closed standard output, waveforms into a device that takes nothing, and a long run with
// waveforms in a small address space.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "executable_run.h"

extern char** environ;

namespace basz80::test {
namespace {

#if BASZ80_TEST_HAS_BOARD

const fs::path kExamples = BASZ80_EXAMPLES_DIR;

// An OUT every few dozen T-states, each a new value: a line of output each.
const char* const kFlood =
    "rambottom 32768\r\ndeclare x\r\nstart\r\nx = 0\r\nciclo:\r\nx = x + 1\r\noutput #1, x\r\ngoto ciclo\r\n";

// What a child run may use; zero for no limit.
struct Limits {
  int megabytes = 0;       ///< of address space
  int file_kilobytes = 0;  ///< the largest file the run may write, which it is told by EFBIG
};

class BoardRun : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    write_file(dir_ / "flood.bas", kFlood);
    fs::copy_file(kExamples / "semaforo.bas", dir_ / "semaforo.bas");
  }

  // Runs basz80 in the folder without a shell: standard output goes to `out`, or is
  // closed when `out` is null; the limits that are nonzero are set.
  RunResult run_child(const std::vector<std::string>& arguments, const char* out, Limits limits = {}) {
    std::vector<std::string> words = {BASZ80_EXE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings = {"NO_COLOR=1"};
    for (char** variable = environ; *variable != nullptr; ++variable) settings.push_back(*variable);
    std::vector<char*> envp;
    for (std::string& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    const std::string err_path = (dir_ / "stderr.txt").string();

    const pid_t pid = fork();
    if (pid == 0) {
      if (limits.megabytes > 0) {
        const auto bytes = static_cast<rlim_t>(limits.megabytes) << 20;
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
      }
      if (limits.file_kilobytes > 0) {
        const auto bytes = static_cast<rlim_t>(limits.file_kilobytes) << 10;
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
      }
      if (chdir(dir_.c_str()) != 0) _exit(127);
      const int in = open("/dev/null", O_RDONLY);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0) _exit(127);
      close(1);
      if (out != nullptr) {
        const int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || (fd != 1 && (dup2(fd, 1) < 0 || close(fd) != 0))) _exit(127);
      }
      if (in > 2) close(in);
      if (err > 2) close(err);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", read_file(err_path)};
    fs::remove(err_path);
    return result;
  }
};

struct Lost {
  const char* what;
  std::vector<std::string> arguments;
};

const std::vector<Lost> kLostRuns = {
    {"a flood of lines", {"--run", "flood"}},
    {"a flood of CSV rows", {"--run", "--csv", "flood"}},
    {"a few lines, lost when they are flushed at the end", {"--run", "semaforo"}},
    {"a few CSV rows", {"--run", "--csv", "semaforo"}},
    {"only the changes", {"--run", "--changes", "semaforo"}},
};

TEST_F(BoardRun, AFullDiskEndsTheRunWithOneMessage) {
  for (const Lost& row : kLostRuns) {
    SCOPED_TRACE(row.what);
    const RunResult r = run(row.arguments, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "basz80: errore: errore di scrittura su standard output: disco pieno\n");
  }
}

TEST_F(BoardRun, AClosedStandardOutputEndsTheRunWithOneMessage) {
  for (const Lost& row : kLostRuns) {
    SCOPED_TRACE(row.what);
    const RunResult r = run_child(row.arguments, nullptr);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "basz80: errore: errore di scrittura su standard output: file chiuso\n");
  }
}

TEST_F(BoardRun, LostLinesLeaveTheOlderWaveformsAsTheyWere) {
  write_file(dir_ / "f.vcd", "older");
  write_file(dir_ / "f.svg", "older");
  const RunResult r = run({"--run", "--vcd", "f.vcd", "--svg", "f.svg", "flood"}, "", "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "basz80: errore: errore di scrittura su standard output: disco pieno\n");
  EXPECT_EQ(read_file(dir_ / "f.vcd"), "older");
  EXPECT_EQ(read_file(dir_ / "f.svg"), "older");
}

TEST_F(BoardRun, WaveformsThatCannotBeWrittenAreNamed) {
  // semaforo's waveforms fail when the file is closed, the flood's while they are written.
  for (const char* name : {"semaforo", "flood"}) {
    for (const char* option : {"--vcd", "--svg"}) {
      SCOPED_TRACE(std::string(name) + " " + option);
      const RunResult r = run({"--run", "--time", "1", option, "/dev/full", name}, "", "/dev/null");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "basz80: errore: errore di scrittura su \"/dev/full\": disco pieno\n");
    }
  }
}

TEST_F(BoardRun, ATemporaryFileThatCannotGrowEndsTheRun) {
  // The changes pass to the temporary file a few thousand at a time: 64 KiB is soon full.
  write_file(dir_ / "f.vcd", "older");
  const RunResult r = run_child({"--run", "--vcd", "f.vcd", "flood"}, "/dev/null", {.file_kilobytes = 64});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "basz80: errore: errore di scrittura sul file temporaneo delle forme d'onda: file troppo grande\n");
  EXPECT_EQ(read_file(dir_ / "f.vcd"), "older");
}

TEST_F(BoardRun, ALongRunWithWaveformsFitsInASmallAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a memory limit does not leave room for the sanitizer's shadow memory";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "a memory limit does not leave room for the sanitizer's shadow memory";
#endif
#endif
  // Twenty seconds of the flood: 1.1 million changes, a VCD of 35 MB, which the run held
  // in memory twice over before.
  const RunResult r =
      run_child({"--run", "--csv", "--time", "20", "--vcd", "f.vcd", "--svg", "f.svg", "flood"}, "out.csv",
                {.megabytes = 32});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "tempo limite raggiunto dopo 20.000 s di tempo simulato, 80000010 cicli di clock\n");
  // Every OUT changes port 1: the VCD holds one change of uscita_1 (id "!") per CSV row.
  const std::string csv = read_file(dir_ / "out.csv");
  const std::string vcd = read_file(dir_ / "f.vcd");
  std::size_t rows = 0;
  for (char c : csv) rows += c == '\n' ? 1 : 0;
  std::size_t changes = 0;
  const std::string definitions_end = "$dumpvars\nbxxxxxxxx !\n";
  ASSERT_NE(vcd.find(definitions_end), std::string::npos);
  for (std::size_t at = vcd.find(" !\n", vcd.find(definitions_end) + definitions_end.size());
       at != std::string::npos; at = vcd.find(" !\n", at + 1))
    ++changes;
  EXPECT_GT(rows, 1'000'000U);
  EXPECT_EQ(changes, rows - 1);  // the CSV header
  // The last row's time is the last change's, and the dump ends at the end of the run.
  const std::size_t last_row = csv.rfind('\n', csv.size() - 2) + 1;
  const std::uint64_t last_tstate = std::stoull(csv.substr(last_row));
  const std::string last_time = "#" + std::to_string(last_tstate * 250) + "\nb";
  EXPECT_NE(vcd.rfind(last_time), std::string::npos) << last_time;
  EXPECT_TRUE(vcd.ends_with("\n#20000002500\n")) << vcd.substr(vcd.size() - 100);
  EXPECT_EQ(std::system(("xmllint --noout '" + (dir_ / "f.svg").string() + "'").c_str()), 0);
}

#endif

}  // namespace
}  // namespace basz80::test
