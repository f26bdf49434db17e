// Running a program as a child process, without a shell, and the private folder its
// files live in. The only platform-specific code of the assembler step:
// process_posix.cc and process_win32.cc.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace basz80 {

/// How much of the child's standard error is kept.
inline constexpr std::size_t kErrorOutputLimit = 64 * 1024;

/// What a finished (or stopped) child process left behind.
struct ProcessResult {
  bool started = false;    ///< false when the program could not be started at all
  bool timed_out = false;  ///< stopped because it ran past the time limit
  int exit_code = -1;      ///< the exit status when it ended by itself, else -1
  std::string err;         ///< the first kErrorOutputLimit bytes it wrote on standard error
  bool err_cut = false;    ///< it wrote more than that; the rest was read and dropped
};

/// Runs `program` (a path) with `args` (argv[1..]) and no shell. Standard input reads
/// nothing, standard output goes to the null device, standard error is read as
/// ProcessResult::err says. The child runs in a process group of its own (a job object
/// on Windows), which is killed whole once `limit` has passed. A deferred signal
/// (text/interrupts.h) kills the group too, and throws Interrupted once it is gone.
ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit);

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

namespace process_detail {

/// Starts the child and waits for it, the platform's part of run_process.
void run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
               std::chrono::milliseconds limit, ProcessResult& result);

/// Adds `bytes` read from the child's standard error to `result`, up to the limit.
inline void keep_error_output(ProcessResult& result, std::string_view bytes) {
  const std::size_t room = kErrorOutputLimit - result.err.size();
  if (bytes.size() > room) result.err_cut = true;
  result.err.append(bytes.substr(0, room));
}

}  // namespace process_detail

}  // namespace basz80
