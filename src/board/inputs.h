// What the input ports read: constant values and a timed scenario of button presses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/failure.h"

namespace basz80::board {

/// A fault in a file other than the BASIC source (a scenario): carries that file's name, so
/// the message reads "scenario.txt:3: errore: ...". what() is the text after "errore: ".
class FileError : public CompileError {
 public:
  FileError(std::string file, int line, const std::string& message)
      : CompileError(std::move(file), line, message) {}
};

/// One scenario line: from `nanoseconds` on, `port` reads `value`.
struct InputChange {
  std::uint64_t nanoseconds = 0;
  std::uint8_t port = 0;
  std::uint8_t value = 0;
};

/// The latest time a scenario may name: ten thousand seconds, so that any clock counts
/// its T-states without overflow.
inline constexpr std::uint64_t kLatestNanoseconds = 10'000'000'000'000;
/// The largest scenario file read, in bytes: 16 MiB.
inline constexpr std::size_t kLargestScenario = 16 * 1024 * 1024;

/// What parse_time makes of a text.
enum class TimeText {
  time,        ///< a time, at most kLatestNanoseconds
  not_a_time,  ///< not written as a time
  too_large,   ///< written as a time, but later than kLatestNanoseconds
};
/// A time as the scenario writes it: "0", "250ms", "1.5s", "20us", "100ns". A bare number is
/// seconds. `nanoseconds` is set only for TimeText::time.
TimeText parse_time(std::string_view text, std::uint64_t& nanoseconds);
/// A port or value byte in kInputSpellings: "12", "&h1f", "0x1f", "$1f", "1fh",
/// "0b00010001". Returns false when it is not one.
bool parse_byte(std::string_view text, std::uint8_t& value);

/// Parses a scenario: one "TIME PORT VALUE" per line, fields separated by blanks or tabs;
/// blank lines and lines starting with '#' are skipped, and '#' starts a comment at the end
/// of a line. A UTF-8 byte-order mark at the start is skipped. Throws FileError naming
/// `file_name` and the line.
std::vector<InputChange> parse_scenario(std::string_view text, const std::string& file_name);

/// The lines of a scenario file: `text` without a leading byte order mark, then each
/// line in turn, its LF, CR LF or CR taken off; false once none is left.
std::string_view without_byte_order_mark(std::string_view text);
bool next_scenario_line(std::string_view& text, std::string_view& line);
/// The whole text of a scenario file (also a serial scenario). A file that cannot be opened
/// or read, or that holds more than kLargestScenario bytes, is a CompileError (no line).
std::string read_scenario_text(const std::string& path);
/// Reads and parses a scenario file. A file that cannot be opened or read, or that holds
/// more than kLargestScenario bytes, is a CompileError (no line); reading stops there.
std::vector<InputChange> read_scenario(const std::string& path);

/// "PORT=VALUE" as given on the command line; throws CompileError (no line) otherwise.
std::pair<std::uint8_t, std::uint8_t> parse_port_setting(std::string_view text);

/// The value every input port reads at any T-state. Ports never set read 0.
class InputPorts {
 public:
  /// A value in force from the start, until a scenario change for the same port.
  void set_constant(std::uint8_t port, std::uint8_t value);
  /// Adds scenario changes; for equal times the later one wins.
  void add(const std::vector<InputChange>& changes);

  /// Converts the times to T-states of a clock and rewinds; call before a run.
  void prepare(std::uint64_t clock_hz);
  /// The value of `port` at `tstate`; calls must come in nondecreasing T-state order per port
  /// after prepare() (as a run makes them).
  std::uint8_t read(std::uint8_t port, std::uint64_t tstate) {
    Port& p = ports_[port];
    while (p.next < p.steps.size() && p.steps[p.next].tstate <= tstate) p.value = p.steps[p.next++].value;
    return p.value;
  }

  /// From the next read on, `port` reads `value` (until a later scenario change): a button
  /// pressed while the program runs.
  void set_now(std::uint8_t port, std::uint8_t value) {
    ports_[port].value = value;
    ports_[port].set = true;
  }

  struct Step {
    std::uint64_t tstate = 0;
    std::uint8_t value = 0;
  };
  /// The port's value at T-state 0, and its later changes in time order (after prepare()).
  std::uint8_t initial(std::uint8_t port) const { return ports_[port].start; }
  const std::vector<Step>& steps(std::uint8_t port) const { return ports_[port].steps; }
  /// True for a port given a constant or a scenario line.
  bool is_set(std::uint8_t port) const { return ports_[port].set; }

 private:
  struct Port {
    bool set = false;
    std::uint8_t constant = 0;
    std::vector<InputChange> changes;
    std::uint8_t start = 0;
    std::vector<Step> steps;
    std::size_t next = 0;
    std::uint8_t value = 0;
  };
  std::array<Port, 256> ports_;
};

}  // namespace basz80::board
