// What became of the processes a test started, read from /proc (Linux).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace basz80::test {

/// The state letter of /proc/PID/stat ('R', 'S', 'Z'...) and the parent; state 0 when
/// there is no such process.
struct ProcessState {
  char state = 0;
  pid_t parent = 0;
};

inline ProcessState process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses.
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return {};
  std::istringstream fields(line.substr(name_end + 1));
  ProcessState result;
  fields >> result.state >> result.parent;
  return result;
}

/// True when `pid` has ended; a zombie that nobody reaps (its parent gone, and no init
/// that reaps in this container) has ended too.
inline bool has_ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  const char state = process_state(pid).state;
  return state == 0 || state == 'Z' || state == 'X';
}

/// Waits for `pid` to end, ten seconds at most (a bound, so that a failure does not hang
/// the suite); true when it did.
inline bool ends(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    if (has_ended(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

/// The live children of `parent`.
inline std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    const ProcessState state = process_state(pid);
    if (state.parent == parent && state.state != 'Z' && state.state != 0) children.push_back(pid);
  }
  return children;
}

/// The process numbers a test's script wrote into `file`, one a line.
inline std::vector<pid_t> read_pids(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<pid_t> pids;
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

}  // namespace basz80::test
