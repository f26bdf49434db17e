// Whole runs around the child process pasmo: a signal while it runs, where it is looked
// for on PATH, and a pasmo that writes without end on its standard output. Scripts stand
// in for pasmo and end by running the real one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_processes.h"
#include "executable_run.h"

namespace basz80::test {
namespace {

const fs::path kExamples = BASZ80_EXAMPLES_DIR;
const std::string kMissingPasmo =
    "basz80: errore: non trovo l'assemblatore pasmo, che serve per scrivere il file da caricare sulla "
    "scheda: installalo con \"sudo apt-get install pasmo\" (il pacchetto Debian pasmo), oppure scrivi il "
    "suo percorso nella variabile d'ambiente BASZ80_PASMO";

class ProcessSignals : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    fs::copy_file(kExamples / "blink.bas", dir_ / "blink.bas");
    tmp_ = dir_ / "tmp";
    fs::create_directories(tmp_);
  }

  // An executable script in the folder.
  void write_script(const std::string& name, const std::string& text) {
    write_file(dir_ / name, "#!/bin/sh\n" + text);
    fs::permissions(dir_ / name, fs::perms::owner_all);
  }

  // Starts basz80 in the folder with `arguments`, its temporary files in tmp/, and each
  // of `environment` applied: "NAME=VALUE" sets a variable, "NAME" removes it. Standard
  // input reads nothing, the output goes to out.txt and err.txt. `megabytes` above 0
  // limits its address space.
  pid_t start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
              int megabytes = 0) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir_.c_str()) != 0) _exit(127);
    setenv("TMPDIR", tmp_.c_str(), 1);
    setenv("NO_COLOR", "1", 1);
    for (const std::string& setting : environment) {
      const std::size_t equals = setting.find('=');
      if (equals == std::string::npos)
        unsetenv(setting.c_str());
      else
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, SIG_DFL);
    if (megabytes > 0) {
      const rlimit limit{static_cast<rlim_t>(megabytes) << 20, static_cast<rlim_t>(megabytes) << 20};
      setrlimit(RLIMIT_AS, &limit);
    }
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::vector<char*> argv{const_cast<char*>(BASZ80_EXE)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(BASZ80_EXE, argv.data());
    _exit(127);
  }

  // The status of the run, killed after a minute so that a failure cannot hang the suite.
  static int wait_for(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the run did not end";
    return status;
  }

  std::vector<std::string> temporary_names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(tmp_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path tmp_;  // TMPDIR of the runs
};

TEST_F(ProcessSignals, ASignalWhilePasmoRunsEndsItsProcessesAndTheRunByTheSignal) {
  // A pasmo that takes its time in a process of its own, then assembles.
  write_script("pasmo-lento", "echo $$ > pasmo.pid\nsleep 30\nexec '" BASZ80_TEST_PASMO "' \"$@\"\n");
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    fs::remove(dir_ / "pasmo.pid");
    const pid_t pid = start({"-w", "--bin", "blink"}, {"BASZ80_PASMO=" + (dir_ / "pasmo-lento").string()});
    // The script and its sleep, once the sleep has started.
    std::vector<pid_t> started;
    for (int i = 0; i < 2000 && started.size() < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      started = read_pids(dir_ / "pasmo.pid");
      if (started.empty()) continue;
      const std::vector<pid_t> sleeping = children_of(started.front());
      started.insert(started.end(), sleeping.begin(), sleeping.end());
    }
    const std::vector<std::string> during = temporary_names();
    kill(pid, signal_number);
    const int status = wait_for(pid);
    ASSERT_EQ(started.size(), 2U) << "the script did not start its sleep";
    ASSERT_EQ(during.size(), 1U);
    EXPECT_EQ(during.front().rfind("basz80-", 0), 0U);

    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(temporary_names(), std::vector<std::string>{});
    for (const pid_t process : started) {
      EXPECT_TRUE(ends(process)) << process;
      kill(process, SIGKILL);  // when it did not, so that it does not outlive the test
    }
    EXPECT_EQ(read_file(dir_ / "err.txt"), "");
    EXPECT_FALSE(fs::exists(dir_ / "blink.bin"));
    EXPECT_TRUE(fs::exists(dir_ / "blink.msa"));
  }
}

TEST_F(ProcessSignals, ASignalStopsTheBoardAfterItsSummaryLine) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    // Hours of work at a gigahertz: only the signal ends it.
    const pid_t board = start({"-w", "--run", "--time", "10000", "--clock", "1000", "blink"}, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(board, signal_number);
    const int status = wait_for(board);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 128 + signal_number);
    const std::string out = read_file(dir_ / "out.txt");
    EXPECT_NE(out.find("\ninterrotto dall'utente dopo "), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(read_file(dir_ / "err.txt"), "");
    EXPECT_EQ(temporary_names(), std::vector<std::string>{});
  }
}

TEST_F(ProcessSignals, TheCurrentFolderIsSearchedOnlyWhenPathNamesIt) {
  // A pasmo in the current folder, which says when it runs.
  write_script("pasmo", "echo > eseguito\nexec '" BASZ80_TEST_PASMO "' \"$@\"\n");
  struct Row {
    const char* path;  // as start() takes it
    bool runs;
    const char* message;  // after the missing pasmo's text
  };
  const Row rows[] = {
      {"PATH=", false, " (la variabile PATH è vuota)"},
      {"PATH", false, " (la variabile PATH è vuota)"},
      {"PATH=::", false, " (la variabile PATH è vuota)"},
      {"PATH=/nonexistent::/nonexistent:", false, ""},
      {"PATH=/nonexistent:.", true, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    fs::remove(dir_ / "eseguito");
    fs::remove(dir_ / "blink.bin");
    const int status = wait_for(start({"-w", "--bin", "blink"}, {row.path, "BASZ80_PASMO"}));
    EXPECT_EQ(fs::exists(dir_ / "eseguito"), row.runs);
    EXPECT_EQ(fs::exists(dir_ / "blink.bin"), row.runs);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, row.runs ? 0 : 1);
    EXPECT_EQ(read_file(dir_ / "err.txt"), row.runs ? "" : kMissingPasmo + row.message + "\n");
  }
}

TEST_F(ProcessSignals, APasmoWritingWithoutEndOnItsOutputStillAssembles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a memory limit does not leave room for the sanitizer's shadow memory";
#else
  // 300 MB on standard output, with the run's address space limited to 64 MB: none of
  // it may be kept, in memory or in a file.
  write_script("pasmo-loquace", "head -c 300000000 /dev/zero\nexec '" BASZ80_TEST_PASMO "' \"$@\"\n");
  const int status =
      wait_for(start({"-w", "--bin", "blink"}, {"BASZ80_PASMO=" + (dir_ / "pasmo-loquace").string()}, 64));
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  EXPECT_EQ(read_file(dir_ / "err.txt"), "");
  EXPECT_GT(fs::file_size(dir_ / "blink.bin"), 0U);
  EXPECT_EQ(temporary_names(), std::vector<std::string>{});
#endif
}

}  // namespace
}  // namespace basz80::test
