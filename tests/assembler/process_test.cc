// The child process runner and the private folder, on ordinary system programs and on
// scripts standing in for pasmo.
#include "assembler/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "asm_helpers.h"
#include "child_processes.h"
#include "text/interrupts.h"

namespace basz80 {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

ProcessResult run_shell(const std::string& script) {
  return run_process("/bin/sh", {"-c", script}, milliseconds(10000));
}

// An executable script at `path`.
void write_script(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << text;
  fs::permissions(path, fs::perms::owner_all);
}

TEST(Process, ReadsStandardErrorAndTheExitStatus) {
  const ProcessResult result = run_shell("echo fuori; echo dentro >&2; exit 3");
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.err, "dentro\n");
  EXPECT_FALSE(result.err_cut);
}

TEST(Process, InputAndOutputAreTheNullDevice) {
  // Written to the null device, not kept: so much would not fit in a test's memory twice over.
  const ProcessResult result = run_shell(
      "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); echo $in $out >&2; head -c 300000000 "
      "/dev/zero");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "/dev/null /dev/null\n");
}

TEST(Process, ArgumentsReachTheProgramUntouchedByAnyShell) {
  const ProcessResult result = run_process(
      "/bin/sh", {"-c", "printf '[%s]' \"$@\" >&2", "sh", "a b", "$HOME", "*", "'q'"}, milliseconds(10000));
  EXPECT_EQ(result.err, "[a b][$HOME][*]['q']");
}

TEST(Process, StandardErrorIsKeptUpTo64KiB) {
  struct Row {
    int written;
    std::size_t kept;
    bool cut;
  };
  const Row rows[] = {
      {0, 0, false}, {10, 10, false}, {65536, 65536, false}, {65537, 65536, true}, {3000000, 65536, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.written);
    const ProcessResult result =
        run_shell("head -c " + std::to_string(row.written) + " /dev/zero | tr '\\0' x >&2; exit 1");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, std::string(row.kept, 'x'));
    EXPECT_EQ(result.err_cut, row.cut);
  }
}

TEST(Process, TheTimeLimitEndsTheWholeProcessGroup) {
  // A pasmo that starts a process of its own and waits for it.
  TempDir dir;
  const fs::path pids = dir.path() / "pids";
  write_script(dir.path() / "pasmo", "echo $$ > '" + pids.string() + "'\nsleep 30 &\necho $! >> '" +
                                         pids.string() + "'\nwait\nexec '" BASZ80_TEST_PASMO "' \"$@\"\n");
  AssemblerSettings settings;
  settings.pasmo_variable = (dir.path() / "pasmo").string();
  settings.time_limit = milliseconds(1000);
  try {
    assemble(testing::numbered_listing("  ORG 0\r\n  NOP\r\n"), {}, Addresses::per_line, settings);
    ADD_FAILURE() << "assembled";
  } catch (const CompileError& error) {
    EXPECT_STREQ(error.what(), "l'assemblatore non ha finito entro 1 secondo ed è stato fermato");
  }
  const std::vector<pid_t> started = test::read_pids(pids);
  ASSERT_EQ(started.size(), 2U);
  for (const pid_t pid : started) EXPECT_TRUE(test::ends(pid)) << pid;
}

TEST(Process, AMissingProgramIsNotStarted) {
  TempDir dir;
  EXPECT_FALSE(run_process(dir.path() / "nessuno", {}, milliseconds(10000)).started);
}

// A signal while the child runs: the runner kills the child's group and throws, and
// the run then ends by the signal.
TEST(ProcessDeathTest, ASignalEndsTheChildsGroupAndThenTheRun) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    const std::string pids = (dir.path() / "pids").string();
    const std::string script = "echo $$ > '" + pids + "'; sleep 30 & echo $! >> '" + pids + "'; kill -" +
                               std::to_string(signal_number) + " $PPID; wait";
    // Checked before the run ends, since the death test waits for every process that
    // holds its pipe, the sleep among them.
    EXPECT_EXIT(
        {
          try {
            run_process("/bin/sh", {"-c", script}, milliseconds(60000));
          } catch (const Interrupted& interrupted) {
            const std::vector<pid_t> started = test::read_pids(pids);
            if (started.size() != 2) std::_Exit(2);
            for (const pid_t pid : started)
              if (!test::ends(pid)) std::_Exit(3);
            if (interrupted.signal_number() == signal_number) end_by_signal(signal_number);
          }
          std::_Exit(1);
        },
        ::testing::KilledBySignal(signal_number), "");
  }
}

TEST(TempDir, IsPrivateAndRemovedWithItsFiles) {
  fs::path kept;
  {
    TempDir dir;
    kept = dir.path();
    EXPECT_TRUE(fs::is_directory(kept));
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_all);
    std::ofstream(kept / "file.txt") << "x";
  }
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace basz80
