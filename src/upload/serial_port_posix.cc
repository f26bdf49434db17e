#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "text/failure.h"
#include "text/output_file.h"
#include "upload/serial_port.h"

namespace basz80::upload {

namespace {

using Clock = std::chrono::steady_clock;

// How long a write may wait for the line to take a byte before the line counts as cut.
constexpr int kWriteStallMs = 10'000;

speed_t speed_of(std::uint32_t baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
  }
}

std::string open_failure(const std::string& name, int error) {
  const std::string port = "la porta seriale \"" + name + "\"";
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return port +
             " non esiste: la scheda è collegata? (un adattatore USB-seriale è di solito /dev/ttyUSB0 o "
             "/dev/ttyACM0)";
    case EBUSY:
    case EWOULDBLOCK: return port + " è occupata da un altro programma: chiudere il terminale che la usa";
    case EACCES:
    case EPERM:
      return "non si ha il permesso di aprire " + port + ": su Linux l'utente va nel gruppo dialout";
    case ENOTTY: return "\"" + name + "\" non è una porta seriale";
    default: return "impossibile aprire " + port + ": " + describe_errno(error);
  }
}

class PosixPort : public SerialPort {
 public:
  PosixPort(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixPort() override { ::close(fd_); }

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
      if (done > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(done));
        continue;
      }
      if (done < 0 && errno == EINTR) continue;
      if (done < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, kWriteStallMs) > 0 && (p.revents & POLLOUT) != 0) continue;
      }
      throw CompileError(line_cut_text(name_), kNoLine);
    }
  }

  std::string read(std::chrono::milliseconds timeout) override {
    pollfd p{fd_, POLLIN, 0};
    int ready = 0;
    do {
      ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return "";
    char buffer[512];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) return std::string(buffer, static_cast<std::size_t>(got));
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return "";
    throw CompileError(line_cut_text(name_), kNoLine);
  }

  void console(std::optional<std::chrono::milliseconds> limit,
               const volatile std::sig_atomic_t* stop) override {
    // The keyboard raw while the console lasts, as it was afterwards.
    struct RawKeyboard {
      termios saved{};
      bool raw = false;
      RawKeyboard() {
        if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &saved) != 0) return;
        termios t = saved;
        ::cfmakeraw(&t);
        raw = ::tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
      }
      ~RawKeyboard() {
        if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      }
    } keyboard;
    const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
    bool keyboard_open = true;
    while (Clock::now() < deadline && (stop == nullptr || *stop == 0)) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {STDIN_FILENO, static_cast<short>(keyboard_open ? POLLIN : 0), 0}};
      int wait = 100;
      if (limit) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wait = static_cast<int>(std::max<long long>(0, std::min<long long>(wait, left)));
      }
      if (::poll(p, 2, wait) <= 0) continue;
      if (p[0].revents != 0) {
        const std::string arrived = read(std::chrono::milliseconds(0));
        for (std::size_t done = 0; done < arrived.size();) {
          const ssize_t n = ::write(STDOUT_FILENO, arrived.data() + done, arrived.size() - done);
          if (n <= 0 && errno != EINTR) return;
          if (n > 0) done += static_cast<std::size_t>(n);
        }
      }
      if (p[1].revents != 0) {
        char typed[256];
        const ssize_t n = ::read(STDIN_FILENO, typed, sizeof typed);
        if (n <= 0) {
          keyboard_open = false;
          continue;
        }
        const std::string_view keys(typed, static_cast<std::size_t>(n));
        const std::size_t exit = keys.find(kConsoleExit);
        write(keys.substr(0, exit));
        if (exit != std::string_view::npos) return;
      }
    }
  }

 private:
  int fd_;
  std::string name_;
};

}  // namespace

std::string line_cut_text(const std::string& name) {
  return "la linea seriale \"" + name + "\" si è interrotta: il cavo si è staccato o la scheda si è spenta";
}

std::unique_ptr<SerialPort> SerialPort::open(const std::string& name, const LineSettings& settings) {
  const speed_t speed = speed_of(settings.baud);
  if (speed == B0)
    throw CompileError(
        "velocità di " + std::to_string(settings.baud) + " baud non disponibile per la porta seriale",
        kNoLine);
  const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw CompileError(open_failure(name, errno), kNoLine);
  const auto fail = [&](int error) {
    ::close(fd);
    throw CompileError(open_failure(name, error), kNoLine);
  };
  if (::isatty(fd) == 0) fail(ENOTTY);
  // Ours alone: another program that has it open, or opens it now, is turned away.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) fail(errno == EWOULDBLOCK ? EBUSY : errno);
  ::ioctl(fd, TIOCEXCL);
  termios t{};
  if (::tcgetattr(fd, &t) != 0) fail(errno);
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE);
  t.c_cflag |= CS8;
  if (settings.hardware_flow)
    t.c_cflag |= CRTSCTS;
  else
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) fail(errno);
  ::tcflush(fd, TCIOFLUSH);
  return std::make_unique<PosixPort>(fd, name);
}

}  // namespace basz80::upload
