// Whole runs on the simulated board whose lines cannot all be written: a full disk, a
// closed standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

class BoardRun : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    write_file(dir_ / "flood.bas", kFlood);
    fs::copy_file(kExamples / "semaforo.bas", dir_ / "semaforo.bas");
  }

  // Runs basz80 in the folder without a shell, standard output to `out`, or closed when
  // `out` is null.
  RunResult run_child(const std::vector<std::string>& arguments, const char* out) {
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

#endif

}  // namespace
}  // namespace basz80::test
