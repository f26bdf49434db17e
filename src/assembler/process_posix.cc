#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "assembler/process.h"
#include "text/failure.h"
#include "text/interrupts.h"

extern char** environ;

namespace basz80 {

namespace fs = std::filesystem;

namespace {

// A file descriptor, closed on destruction.
class Descriptor {
 public:
  Descriptor() = default;
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The pipe for the child's standard error: both ends closed on exec and numbered above
// the standard streams (a parent may have started us without them), the read end never
// blocking.
bool open_error_pipe(Descriptor& read_end, Descriptor& write_end) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  read_end.reset(fcntl(ends[0], F_DUPFD_CLOEXEC, 3));
  write_end.reset(fcntl(ends[1], F_DUPFD_CLOEXEC, 3));
  close(ends[0]);
  close(ends[1]);
  return read_end.get() >= 0 && write_end.get() >= 0 && fcntl(read_end.get(), F_SETFL, O_NONBLOCK) == 0;
}

// Reads what the pipe holds, a bounded amount so that a child writing without end
// cannot hold up the waiting loop; `closed` is set once every writer has closed it.
// Returns the number of bytes read.
std::size_t read_some(int fd, ProcessResult& result, bool& closed) {
  char buffer[16 * 1024];
  std::size_t total = 0;
  for (int round = 0; round < 16; ++round) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      process_detail::keep_error_output(result, std::string_view(buffer, static_cast<std::size_t>(n)));
      total += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed = true;
    break;
  }
  return total;
}

// Kills the child's process group, and the child itself should it have left the group,
// then reaps the child. The child is not reaped before, so the group's number is still
// its own.
void stop_group(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void process_detail::run_child(const fs::path& program, const std::vector<std::string>& args,
                               std::chrono::milliseconds limit, ProcessResult& result) {
  Descriptor error;
  Descriptor error_write_end;
  if (!open_error_pipe(error, error_write_end)) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, error_write_end.get(), 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETPGROUP));
  posix_spawnattr_setpgroup(&attributes, 0);  // a group of its own, numbered as the child
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  error_write_end.reset();
  if (spawned != 0) return;
  result.started = true;

  // No waitpid with a time limit: poll the pipe, from a millisecond up to twenty
  // between looks. Output, its end and a signal all end a pause early. Once the pipe has
  // closed the child is ending and is looked at every 100 us: with the pause grown to
  // twenty, a 10 ms pasmo run took 25 ms to be noticed.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(1);
  bool closed = false;
  int status = 0;
  bool reaped = false;
  while (true) {
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) {
      reaped = true;
      break;
    }
    if (waited < 0 && errno != EINTR) break;  // reaped elsewhere (SIGCHLD ignored): no status
    if (const int signal_number = pending_interrupt(); signal_number != 0) {
      stop_group(pid);
      throw Interrupted(signal_number);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      stop_group(pid);
      result.timed_out = true;
      break;
    }
    if (closed) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      continue;
    }
    pollfd watched{error.get(), POLLIN, 0};
    poll(&watched, 1, static_cast<int>(pause.count()));
    if (!closed) read_some(error.get(), result, closed);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  // What is left in the pipe; a process that left the group may hold it open, so no waiting.
  for (int round = 0; round < 16 && !closed && read_some(error.get(), result, closed) > 0; ++round) {
  }
  if (reaped && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
}

bool is_executable_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

}  // namespace basz80
