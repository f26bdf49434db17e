// The stepping engine: runs a program on the board towards a goal (a breakpoint, the
// next BASIC line, into or out of a sub) and tells where it stopped and what changed.
// The terminal prompt, the trace and the Debug Adapter Protocol server drive it alike.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assembler/address_map.h"
#include "board/board.h"

namespace basz80::debugger {

/// Why the program stopped.
enum class Reason { entry, step, breakpoint, port, watch, fault, halted, monitor, time_limit, pause };

/// What a run towards a stop is after.
enum class Goal {
  proceed,  ///< to a breakpoint or the end
  over,     ///< the next BASIC line at this depth or above: a wait or a gosub in one step
  into,     ///< the next BASIC line, inside a sub too
  out,      ///< the line after the gosub that called the running sub
};

struct Breakpoint {
  enum class Kind { line, sub, port, variable };
  int id = 0;
  Kind kind = Kind::line;
  std::int64_t line = 0;        ///< the line with code it stops at (line and sub)
  std::int64_t asked_line = 0;  ///< the line asked for; differs when that one has no code
  std::string name;             ///< the sub or the variable
  std::uint16_t address = 0;    ///< where it stops (line, sub) or what it watches (variable)
  std::uint8_t port = 0;
  int bit = -1;  ///< the port's bit it watches; -1 for the whole port
};

struct VariableChange {
  std::string name;
  std::uint8_t before = 0;
  std::uint8_t after = 0;
};

struct PortChange {
  std::uint8_t port = 0;
  int before = -1;  ///< -1 when the port was never written before
  std::uint8_t after = 0;
};

struct Stop {
  Reason reason = Reason::entry;
  std::int64_t line = 0;  ///< the BASIC line about to run (the last one run, in a routine)
  std::uint64_t tstates = 0;
  int breakpoint = 0;                     ///< the breakpoint's id, for breakpoint, port and watch
  std::int64_t cause_line = 0;            ///< for port and watch: the line of the output or the write
  std::optional<board::Fault> fault;      ///< for fault
  std::vector<VariableChange> variables;  ///< since the last stop
  std::vector<PortChange> ports;          ///< since the last stop
  std::vector<board::Fault> warnings;     ///< since the last stop: reads before a write
  /// True when the program can go no further: HALT, a return to the monitor, a fault or
  /// the time limit.
  bool ended() const {
    return reason == Reason::fault || reason == Reason::halted || reason == Reason::monitor ||
           reason == Reason::time_limit;
  }
};

/// One level of the chain of gosubs, the innermost first.
struct Frame {
  std::int64_t line = 0;  ///< the running line, or the gosub line of an outer frame
  std::string sub;        ///< the sub the line belongs to; empty in the main program
};

class Engine : private board::BoardListener {
 public:
  /// The board must be built on `map` and not started; both must outlive the engine.
  Engine(board::Board& board, const AddressMap& map);

  /// Starts the program: the stop before its first instruction.
  Stop start();
  /// Sets the goal of the next run(); `proceed` with no breakpoint runs to the end.
  void go(Goal goal);
  /// Runs towards the goal. `poll`, when set, is asked every few thousand T-states; when
  /// it answers true, run() returns nullopt at once with the goal kept: call run() again
  /// to go on, or pause().
  std::optional<Stop> run(const std::function<bool()>& poll = {});
  /// Stops where the program stands (after a run() that returned nullopt).
  Stop pause();
  /// True once the program can go no further.
  bool ended() const { return ended_; }

  /// A breakpoint on `line`, or on the first line with code after it. nullopt when no
  /// line from there on has code.
  std::optional<Breakpoint> break_at_line(std::int64_t line);
  /// A breakpoint on the first line of the sub (or label) `name`; nullopt when none.
  std::optional<Breakpoint> break_at_sub(const std::string& name);
  /// A stop after an output that changes `port` (or its bit `bit`, 0 to 7).
  Breakpoint break_on_port(std::uint8_t port, int bit);
  /// A stop after an instruction that changes the variable `name`; nullopt when none.
  std::optional<Breakpoint> watch(const std::string& name);
  /// Removes one breakpoint; false when there is none with that id.
  bool remove(int id);
  /// Removes every breakpoint of the kinds given.
  void remove_all(std::initializer_list<Breakpoint::Kind> kinds);
  const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }

  /// The chain of gosubs, read from the stack, the running line first.
  std::vector<Frame> frames() const;
  /// The line about to run (the last line run while in a routine).
  std::int64_t line() const;
  std::uint64_t tstates() const { return board_.tstates(); }
  std::uint64_t clock_hz() const { return board_.clock_hz(); }
  std::uint8_t value_of(const NamedAddress& variable) const;
  /// The last value written to `port`; -1 when none was.
  int port_value(std::uint8_t port) const { return ports_now_[port]; }
  board::Board& board() { return board_; }
  const board::Board& board() const { return board_; }
  const AddressMap& map() const { return map_; }
  /// The lines that have code, in order.
  const std::vector<std::int64_t>& code_lines() const { return code_lines_; }

 private:
  void output(const board::PortEvent& event) override;
  void fault(const board::Fault& fault) override;
  Stop make_stop(Reason reason, int breakpoint = 0, std::int64_t cause_line = 0);
  void rebuild();
  bool reached(std::uint16_t pc) const;
  int changed_watch();
  std::vector<std::uint16_t> calls_on_stack() const;
  // The line of the instruction at `pc`; in a routine, the line that called it.
  std::int64_t line_of_instruction(std::uint16_t pc) const;

  board::Board& board_;
  const AddressMap& map_;
  std::vector<std::uint8_t> line_start_ = std::vector<std::uint8_t>(65536, 0);
  std::vector<std::uint16_t> stop_at_ = std::vector<std::uint16_t>(65536, 0);  // breakpoints there
  std::vector<std::uint8_t> break_map_ = std::vector<std::uint8_t>(65536, 0);  // breakpoint addresses
  std::vector<std::uint8_t> look_map_;  // line starts and breakpoint addresses
  std::vector<std::int64_t> code_lines_;
  std::vector<Breakpoint> breakpoints_;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> watched_;  // address, last value
  std::array<int, 256> ports_now_{};
  std::array<int, 256> ports_at_stop_{};
  std::vector<std::uint8_t> variables_at_stop_;
  std::vector<board::Fault> warnings_;  // since the last stop
  std::optional<board::Fault> error_;   // the fault that ended the program
  int port_hit_ = 0;                    // the port breakpoint an output met
  std::int64_t port_line_ = 0;          // the line of that output
  std::uint16_t output_pc_ = 0;
  int next_id_ = 1;
  Goal goal_ = Goal::proceed;
  std::uint16_t goal_sp_ = 0;
  bool moved_ = false;  // an instruction ran since the goal was set
  bool ended_ = false;
  bool started_ = false;
  Reason end_reason_ = Reason::halted;
};

}  // namespace basz80::debugger
