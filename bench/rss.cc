// bench_rss: runs a command several times and reports its wall time and peak memory.
//
//   bench_rss [-n RUNS] [-w WARMUPS] [-C DIR] [-i FILE] [-o FILE] [-e FILE] [-k] -- CMD ARGS...
//
// Each run is fork + exec + wait4: the wall time is taken around that on the monotonic
// clock, the peak resident set from the child's rusage (ru_maxrss). Warm-up runs are
// made first and not counted. One line goes to standard output:
//
//   MEDIAN_S MIN_S MAX_S MEDIAN_CPU_S MAXRSS_KB STATUS
//
// MAXRSS_KB is the largest over the counted runs; STATUS is 0 when every run exited 0,
// otherwise the first non-zero exit status (128 + signal for a killed child). Without
// -k the first failing run stops the series and bench_rss exits with STATUS; with -k
// every run is made and bench_rss exits 0.
//
// -C runs the command in DIR; -i, -o and -e connect its standard input, output and
// error to files (-o and -e truncate or create them before each run).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Run {
  double wall = 0;
  double cpu = 0;
  long max_rss_kb = 0;
  int status = 0;
};

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

struct Config {
  int runs = 5;
  int warmups = 0;
  bool keep_going = false;
  const char* dir = nullptr;
  const char* in = nullptr;
  const char* out = nullptr;
  const char* err = nullptr;
  char** argv = nullptr;
};

// In the child: connects `fd` to `path`, or exits with 127.
void redirect(int fd, const char* path, int flags) {
  if (path == nullptr) return;
  const int f = open(path, flags, 0644);
  if (f < 0 || dup2(f, fd) < 0) {
    std::fprintf(stderr, "bench_rss: %s: %s\n", path, std::strerror(errno));
    _exit(127);
  }
  close(f);
}

bool run_once(const Config& c, Run& r) {
  const double t0 = now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "bench_rss: fork: %s\n", std::strerror(errno));
    return false;
  }
  if (pid == 0) {
    if (c.dir != nullptr && chdir(c.dir) != 0) {
      std::fprintf(stderr, "bench_rss: %s: %s\n", c.dir, std::strerror(errno));
      _exit(127);
    }
    redirect(0, c.in, O_RDONLY);
    redirect(1, c.out, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(2, c.err, O_WRONLY | O_CREAT | O_TRUNC);
    execvp(c.argv[0], c.argv);
    std::fprintf(stderr, "bench_rss: %s: %s\n", c.argv[0], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "bench_rss: wait4: %s\n", std::strerror(errno));
      return false;
    }
  }
  r.wall = now() - t0;
  r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  r.max_rss_kb = usage.ru_maxrss;  // kilobytes on Linux
  if (WIFEXITED(status))
    r.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.status = 128 + WTERMSIG(status);
  else
    r.status = 1;
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int usage_error() {
  std::fputs(
      "usage: bench_rss [-n RUNS] [-w WARMUPS] [-C DIR] [-i FILE] [-o FILE] [-e FILE] [-k] -- CMD ARGS...\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Config c;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    const bool has_value = i + 1 < argc;
    if (a == "-k") {
      c.keep_going = true;
    } else if (a == "-n" && has_value) {
      c.runs = std::atoi(argv[++i]);
    } else if (a == "-w" && has_value) {
      c.warmups = std::atoi(argv[++i]);
    } else if (a == "-C" && has_value) {
      c.dir = argv[++i];
    } else if (a == "-i" && has_value) {
      c.in = argv[++i];
    } else if (a == "-o" && has_value) {
      c.out = argv[++i];
    } else if (a == "-e" && has_value) {
      c.err = argv[++i];
    } else {
      return usage_error();
    }
  }
  if (i >= argc || c.runs < 1 || c.warmups < 0) return usage_error();
  c.argv = argv + i;

  for (int k = 0; k < c.warmups; ++k) {
    Run r;
    if (!run_once(c, r)) return 1;
    if (r.status != 0 && !c.keep_going) {
      std::printf("0 0 0 0 %ld %d\n", r.max_rss_kb, r.status);
      return r.status;
    }
  }
  std::vector<double> walls, cpus;
  long max_rss = 0;
  int status = 0;
  for (int k = 0; k < c.runs; ++k) {
    Run r;
    if (!run_once(c, r)) return 1;
    walls.push_back(r.wall);
    cpus.push_back(r.cpu);
    max_rss = std::max(max_rss, r.max_rss_kb);
    if (r.status != 0 && status == 0) status = r.status;
    if (status != 0 && !c.keep_going) break;
  }
  std::printf("%.6f %.6f %.6f %.6f %ld %d\n", median(walls), *std::min_element(walls.begin(), walls.end()),
              *std::max_element(walls.begin(), walls.end()), median(cpus), max_rss, status);
  return c.keep_going ? 0 : status;
}
