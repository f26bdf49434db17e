// The simulated board: a Z80 with 64 KiB of memory, the program image read-only as on an
// EPROM, output ports watched and input ports fed from InputPorts.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/address_map.h"
#include "board/inputs.h"
#include "text/diagnostic.h"

namespace basz80::board {

/// One OUT or IN: the T-state of its port cycle, counted from the reset, the port (8 bits)
/// and the byte.
struct PortEvent {
  std::uint64_t tstate = 0;
  std::uint8_t port = 0;
  std::uint8_t value = 0;
  bool operator==(const PortEvent&) const = default;
};

/// Something the running program did wrong, named on a BASIC line.
struct Fault {
  enum class Kind { write_into_code, outside_code, stack_overflow, read_before_write };
  Kind kind = Kind::write_into_code;
  std::int64_t line = 0;  ///< the BASIC line; 0 when none is known
  std::string text;       ///< the message after "errore: " or "avviso: "
  std::uint64_t tstate = 0;
  /// A warning does not end the run; only reading a variable before writing it is one.
  bool is_warning() const { return kind == Kind::read_before_write; }
};

/// The message record of a fault: an error, or a warning without a kind, at its BASIC
/// line of the source (whose file it leaves empty).
Diagnostic fault_diagnostic(const Fault& fault);

/// Told of what happens during a run, as it happens. Called from inside the run loop:
/// keep the work small.
class BoardListener {
 public:
  virtual ~BoardListener() = default;
  virtual void output(const PortEvent& event) = 0;
  virtual void input(const PortEvent&) {}
  virtual void fault(const Fault&) {}
  /// Between slices of the run (every few thousand T-states), with the T-states so far.
  virtual void tick(std::uint64_t) {}
  /// True once this listener could not write what it was told (a full disk, a closed
  /// output): the board ends the run after the slice, with StopReason::write_failed.
  virtual bool write_failed() const { return false; }
};

/// A device on the board's I/O bus (a serial chip): it answers the ports it decodes, in
/// place of the input ports. Called from inside the run loop.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual bool decodes(std::uint8_t port) const = 0;
  virtual std::uint8_t read(std::uint8_t port, std::uint64_t tstate) = 0;
  virtual void write(std::uint8_t port, std::uint8_t value, std::uint64_t tstate) = 0;
};

struct BoardConfig {
  double clock_mhz = 4.0;
  double time_limit_seconds = 10.0;
  /// Errors are reported and the run goes on (each fault once).
  bool keep_going = false;
  /// Paces the run to the clock's real speed.
  bool realtime = false;
  /// Set to nonzero (from a SIGINT handler) to stop the run; may be null.
  const volatile std::sig_atomic_t* stop = nullptr;
  /// The monitor's entry, outside the program: a jump there is the program's way back to
  /// the monitor, and ends the run (StopReason::monitor). None: a jump there is a fault.
  std::optional<std::uint16_t> monitor_entry;
};

enum class StopReason { halted, time_limit, interrupted, fault, write_failed, monitor };

struct RunResult {
  StopReason reason = StopReason::halted;
  std::uint64_t tstates = 0;
  std::uint64_t clock_hz = 0;
  std::vector<Fault> faults;  ///< errors and warnings in the order they happened
  bool has_errors() const {
    for (const Fault& f : faults)
      if (!f.is_warning()) return true;
    return false;
  }
};

/// The summary line: why the run stopped, the simulated time and the T-states.
std::string format_summary(const RunResult& result);

class Board {
 public:
  /// `image` holds the bytes from map.image_begin (map.org when unset) on; [map.org,
  /// map.code_end) and every code range of the map are read-only. The run starts at map.org. `map` is kept by
  /// reference and must outlive the board. Throws CompileError (no line) for a clock or time limit out of
  /// range.
  Board(const AddressMap& map, std::span<const std::uint8_t> image, const BoardConfig& config);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  ~Board();

  /// The input ports; set them before run().
  InputPorts& inputs();
  /// Listeners are told in the order added; they must outlive run().
  void add_listener(BoardListener& listener);
  /// A device answers the ports it decodes; it must outlive run().
  void add_device(PortDevice& device);
  /// Runs from a reset (PC = map.org, SP = FFFFh) until HALT, the time limit, a stop request, a
  /// fault or a listener's failed write.
  /// Once per board: a second call throws std::logic_error.
  RunResult run();

  /// The clock in Hz, as the board counts it.
  std::uint64_t clock_hz() const;
  /// Memory as it stands (for tests).
  std::span<const std::uint8_t> memory() const;

  // Stepping, for a debugger: start() once instead of run(), then step() as often as
  // wanted. Faults go to the listeners as in run(); ticks and realtime pacing do not.
  enum class Step { ran, halted, fault, time_limit, monitor };
  /// Resets the Z80 as run() does (PC = map.org, SP = FFFFh). Once per board, and not
  /// with run(): a second call throws std::logic_error.
  void start();
  /// Runs one whole instruction (a prefix with the opcode it modifies). `fault` once an
  /// error stopped the program (every later call too), `time_limit` from the limit on,
  /// `monitor` when it jumped to the monitor's entry.
  Step step();
  /// Runs whole instructions, as fast as run(), until the next one starts at an address
  /// whose byte in `stops` (65536 of them) is nonzero, the T-states reach `until`, the
  /// program ends, or a listener called stop_after_step(). `stopped` tells the first and
  /// the last from reaching `until`. The instruction at a stop address has not run.
  Step run_until(const std::uint8_t* stops, std::uint64_t until, bool& stopped);
  /// From a listener during run_until(): the run stops once this instruction is over.
  void stop_after_step();
  /// The T-states since start().
  std::uint64_t tstates() const;
  /// The Z80's registers as they stand between two instructions.
  struct Registers {
    std::uint16_t af, bc, de, hl, ix, iy, sp, pc, af2, bc2, de2, hl2;
  };
  Registers registers() const;
  std::uint16_t pc() const;
  /// The address of the instruction running (its prefix's, after a prefix); from a
  /// listener, the one doing the output or the input.
  std::uint16_t instruction_pc() const;
  std::uint16_t sp() const;
  /// The BASIC line of the code at `address`: 0 for a routine or unnamed bytes, -1 outside
  /// the program image.
  std::int32_t line_at(std::uint16_t address) const;
  /// The last BASIC line the program ran an instruction of; 0 before any.
  std::int32_t last_line() const;

 private:
  void reset_once(const char* who);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace basz80::board
