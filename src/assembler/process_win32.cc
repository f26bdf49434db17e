#include <windows.h>

#include <system_error>

#include "assembler/process.h"
#include "text/failure.h"
#include "text/interrupts.h"
#include "text/native_path.h"

namespace basz80 {

namespace fs = std::filesystem;

namespace {

// A handle, closed on destruction.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE handle = nullptr) {
    if (*this) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// The command line CreateProcess parses back into argv, by the rules of the C runtime.
std::string quote_argument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + '"';
}

// The null device, as a handle the child inherits.
HANDLE open_null(bool write) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A job whose processes end when its last handle closes; null when the system refuses one.
HANDLE make_job() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
  return job;
}

// Reads what the pipe holds, a bounded amount so that a child writing without end
// cannot hold up the waiting loop; `closed` is set once every writer has closed it.
// Returns the number of bytes read.
std::size_t read_some(HANDLE pipe, ProcessResult& result, bool& closed) {
  char buffer[16 * 1024];
  std::size_t total = 0;
  for (int round = 0; round < 16; ++round) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
      closed = true;  // the writers are gone and the pipe is empty
      break;
    }
    if (available == 0) break;
    DWORD n = 0;
    const DWORD wanted = available < sizeof buffer ? available : static_cast<DWORD>(sizeof buffer);
    if (!ReadFile(pipe, buffer, wanted, &n, nullptr) || n == 0) {
      closed = true;
      break;
    }
    process_detail::keep_error_output(result, std::string_view(buffer, n));
    total += n;
  }
  return total;
}

}  // namespace

void process_detail::run_child(const fs::path& program, const std::vector<std::string>& args,
                               std::chrono::milliseconds limit, ProcessResult& result) {
  // UTF-16 throughout: a name in any language reaches the child as it is.
  std::string command_line = quote_argument(text_of(program));
  for (const std::string& arg : args) command_line += ' ' + quote_argument(arg);
  std::wstring wide_command_line = widen(command_line);
  Handle error;
  Handle error_write_end;
  {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 64 * 1024)) return;
    error.reset(read_end);
    error_write_end.reset(write_end);
  }
  SetHandleInformation(error.get(), HANDLE_FLAG_INHERIT, 0);  // only the write end goes to the child
  Handle in(open_null(false));
  Handle out(open_null(true));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = error_write_end.get();
  Handle job(make_job());
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessW(program.c_str(), wide_command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process) != 0;
  error_write_end.reset();
  in.reset();
  out.reset();
  if (!started) return;
  result.started = true;
  const Handle child(process.hProcess);
  const Handle thread(process.hThread);
  // Into the job before it runs, so that whatever it starts is in the job too. Without
  // one (a system that refuses a job inside a job) only the child itself is stopped.
  if (job && !AssignProcessToJobObject(job.get(), child.get())) job.reset();
  ResumeThread(thread.get());
  const auto stop = [&job, &child] {
    if (job) TerminateJobObject(job.get(), 1);
    TerminateProcess(child.get(), 1);
    WaitForSingleObject(child.get(), INFINITE);
  };

  // From a millisecond up to twenty between looks at the pipe, the time and the signals.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  constexpr std::chrono::milliseconds kLongestPause(20);
  std::chrono::milliseconds pause(1);
  bool closed = false;
  while (true) {
    const DWORD waited = WaitForSingleObject(child.get(), static_cast<DWORD>(pause.count()));
    if (!closed) read_some(error.get(), result, closed);
    if (waited != WAIT_TIMEOUT) break;
    if (const int signal_number = pending_interrupt(); signal_number != 0) {
      stop();
      throw Interrupted(signal_number);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      stop();
      result.timed_out = true;
      break;
    }
    pause = pause * 2 < kLongestPause ? pause * 2 : kLongestPause;
  }
  for (int round = 0; round < 16 && !closed && read_some(error.get(), result, closed) > 0; ++round) {
  }
  DWORD code = 0;
  if (!result.timed_out && GetExitCodeProcess(child.get(), &code)) result.exit_code = static_cast<int>(code);
  // Closing the job ends whatever the child left running.
}

bool is_executable_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

TempDir::TempDir() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) throw CompileError("impossibile trovare la cartella dei file temporanei", kNoLine);
  // pasmo reads its arguments in the ANSI code page: the folder's short name (8.3, plain
  // ASCII where the volume keeps them) reaches it even under a user name like Łukasz.
  std::wstring short_name(MAX_PATH, L'\0');
  const DWORD length = GetShortPathNameW(base.c_str(), short_name.data(), MAX_PATH);
  if (length > 0 && length < MAX_PATH) base = fs::path(short_name.substr(0, length));
  for (unsigned attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    fs::path candidate = base / ("basz80-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount64()) + "-" + std::to_string(attempt));
    if (fs::create_directory(candidate, ec)) path_ = candidate;
  }
  if (path_.empty())
    throw CompileError("impossibile creare una cartella temporanea in \"" + text_of(base) + "\"", kNoLine);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace basz80
