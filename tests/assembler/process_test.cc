// The child process runner and the private folder, on ordinary system programs.
#include "assembler/process.h"

#include <gtest/gtest.h>

#include <fstream>

namespace basz80 {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

TEST(Process, CapturesBothStreamsAndTheExitStatus) {
  TempDir dir;
  const ProcessResult result =
      run_process("/bin/sh", {"-c", "echo fuori; echo dentro >&2; exit 3"}, dir.path(), milliseconds(10000));
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "fuori\n");
  EXPECT_EQ(result.err, "dentro\n");
}

TEST(Process, ArgumentsReachTheProgramUntouchedByAnyShell) {
  TempDir dir;
  const ProcessResult result =
      run_process("/bin/echo", {"a b", "$HOME", "*", "'q'"}, dir.path(), milliseconds(10000));
  EXPECT_EQ(result.out, "a b $HOME * 'q'\n");
}

TEST(Process, StopsAProgramThatRunsPastItsLimit) {
  TempDir dir;
  const ProcessResult result = run_process("/bin/sleep", {"30"}, dir.path(), milliseconds(100));
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.exit_code, -1);
}

TEST(Process, AMissingProgramIsNotStarted) {
  TempDir dir;
  EXPECT_FALSE(run_process(dir.path() / "nessuno", {}, dir.path(), milliseconds(10000)).started);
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
