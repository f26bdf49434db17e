// A serial port opened raw at 8N1 with the board's speed, and the serial console after an
// upload. One implementation per platform: serial_port_posix.cc (termios),
// serial_port_win32.cc (COMn).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace basz80::upload {

/// What the board's serial line needs.
struct LineSettings {
  std::uint32_t baud = 115200;
  bool hardware_flow = false;  ///< RTS/CTS
};

class SerialPort {
 public:
  /// Opens `name` (/dev/ttyUSB0, COM3) for this process alone, raw, 8N1 at `settings`.
  /// Throws CompileError (no line) saying in plain words what went wrong: the port does
  /// not exist, is busy, may not be opened, is not a serial port, or takes no such speed.
  static std::unique_ptr<SerialPort> open(const std::string& name, const LineSettings& settings);
  virtual ~SerialPort() = default;

  /// Writes all of `bytes`. Throws CompileError when the line is cut.
  virtual void write(std::string_view bytes) = 0;
  /// What has arrived, waiting up to `timeout` for the first byte; empty when nothing came in
  /// that time. Throws CompileError when the line is cut.
  virtual std::string read(std::chrono::milliseconds timeout) = 0;

  /// The serial console: what the board sends goes to standard output, what is typed goes to
  /// the board, until Ctrl-] is typed, `limit` has passed (none: no limit) or `stop` is set.
  /// The terminal is raw meanwhile, and as it was afterwards. Throws CompileError when the
  /// line is cut.
  virtual void console(std::optional<std::chrono::milliseconds> limit,
                       const volatile std::sig_atomic_t* stop) = 0;
};

/// The byte that ends the serial console: Ctrl-], as telnet and picocom take it.
inline constexpr char kConsoleExit = 0x1D;

/// The message for a line that stopped answering in the middle.
std::string line_cut_text(const std::string& name);

}  // namespace basz80::upload
