// Running a program as a child process, without a shell, and the private folder its
// files live in. The only platform-specific code of the assembler step.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace basz80 {

/// What a finished (or stopped) child process left behind.
struct ProcessResult {
  bool started = false;    ///< false when the program could not be started at all
  bool timed_out = false;  ///< stopped because it ran past the time limit
  int exit_code = -1;      ///< the exit status when it ended by itself, else -1
  std::string out;         ///< everything it wrote on standard output
  std::string err;         ///< everything it wrote on standard error
};

/// Runs `program` (a path) with `args` (argv[1..]) and no shell, its output captured in
/// files under `work_dir`; kills it once `limit` has passed.
ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::filesystem::path& work_dir, std::chrono::milliseconds limit);

/// True when `path` names a regular file this process may execute.
bool is_executable_file(const std::filesystem::path& path);

/// A new folder only this process can use, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();  ///< throws CompileError when no folder can be made
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace basz80
