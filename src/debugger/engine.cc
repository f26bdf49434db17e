#include "debugger/engine.h"

#include <algorithm>

namespace basz80::debugger {

namespace {

constexpr std::uint8_t kCall = 0xCD;
// How many T-states a run goes between two looks at `poll`.
constexpr std::uint64_t kPollSlice = 65'536;

}  // namespace

Engine::Engine(board::Board& board, const AddressMap& map) : board_(board), map_(map) {
  for (const CodeRange& range : map.code) {
    if (range.line <= 0 || range.begin >= 65536 || range.begin >= range.end) continue;
    line_start_[range.begin] = 1;
    code_lines_.push_back(range.line);
  }
  std::sort(code_lines_.begin(), code_lines_.end());
  code_lines_.erase(std::unique(code_lines_.begin(), code_lines_.end()), code_lines_.end());
  ports_now_.fill(-1);
  ports_at_stop_.fill(-1);
  look_map_ = line_start_;
  board.add_listener(*this);
}

void Engine::output(const board::PortEvent& event) {
  // The instruction doing the output is the last one fetched.
  output_pc_ = board_.instruction_pc();
  const int before = ports_now_[event.port];
  ports_now_[event.port] = event.value;
  if (port_hit_ != 0 || before == event.value) return;
  for (const Breakpoint& b : breakpoints_) {
    if (b.kind != Breakpoint::Kind::port || b.port != event.port) continue;
    // A port never written reads as all LEDs off for a bit's breakpoint.
    if (b.bit >= 0 && ((std::max(before, 0) ^ event.value) >> b.bit & 1) == 0) continue;
    port_hit_ = b.id;
    port_line_ = line_of_instruction(output_pc_);
    board_.stop_after_step();
    return;
  }
}

void Engine::fault(const board::Fault& fault) {
  if (fault.is_warning()) {
    warnings_.push_back(fault);
  } else if (!error_) {
    error_ = fault;
  }
}

Stop Engine::start() {
  board_.start();
  started_ = true;
  for (const NamedAddress& v : map_.variables) variables_at_stop_.push_back(value_of(v));
  return make_stop(Reason::entry);
}

std::uint8_t Engine::value_of(const NamedAddress& variable) const {
  return board_.memory()[variable.address & 0xFFFFU];
}

Stop Engine::make_stop(Reason reason, int breakpoint, std::int64_t cause_line) {
  Stop stop;
  stop.cause_line = cause_line;
  stop.reason = reason;
  stop.tstates = board_.tstates();
  stop.breakpoint = breakpoint;
  stop.line = line();
  if (reason == Reason::monitor) stop.line = board_.last_line();
  if (reason == Reason::fault && error_) {
    stop.fault = error_;
    if (error_->line > 0) stop.line = error_->line;
  }
  for (std::size_t i = 0; i < map_.variables.size(); ++i) {
    const std::uint8_t now = value_of(map_.variables[i]);
    if (now != variables_at_stop_[i])
      stop.variables.push_back({map_.variables[i].name, variables_at_stop_[i], now});
    variables_at_stop_[i] = now;
  }
  for (int port = 0; port < 256; ++port) {
    if (ports_now_[port] == ports_at_stop_[port]) continue;
    stop.ports.push_back(
        {static_cast<std::uint8_t>(port), ports_at_stop_[port], static_cast<std::uint8_t>(ports_now_[port])});
    ports_at_stop_[port] = ports_now_[port];
  }
  stop.warnings = std::move(warnings_);
  warnings_.clear();
  if (stop.ended()) {
    ended_ = true;
    end_reason_ = reason;
  }
  return stop;
}

void Engine::go(Goal goal) {
  goal_ = goal;
  moved_ = false;
  goal_sp_ = board_.sp();
  // The line of start loads SP: the lines after it run at the stack top it sets.
  if (map_.stack_top && map_.stack_line != 0 && line() == map_.stack_line)
    goal_sp_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(goal_sp_, *map_.stack_top));
}

bool Engine::reached(std::uint16_t pc) const {
  switch (goal_) {
    case Goal::proceed: return false;
    case Goal::into: return true;
    case Goal::over: return board_.sp() >= goal_sp_;
    case Goal::out: return board_.sp() > goal_sp_;
  }
  return false;
  (void)pc;
}

int Engine::changed_watch() {
  const auto memory = board_.memory();
  for (auto& [address, last] : watched_) {
    if (memory[address] == last) continue;
    last = memory[address];
    for (const Breakpoint& b : breakpoints_)
      if (b.kind == Breakpoint::Kind::variable && b.address == address) return b.id;
  }
  return 0;
}

std::optional<Stop> Engine::run(const std::function<bool()>& poll) {
  if (ended_) return make_stop(end_reason_);
  std::uint64_t next_poll = board_.tstates() + kPollSlice;
  for (;;) {
    std::uint16_t pc = board_.pc();
    if (moved_) {
      if (stop_at_[pc] != 0) return make_stop(Reason::breakpoint, stop_at_[pc]);
      if (line_start_[pc] != 0 && reached(pc)) return make_stop(Reason::step);
    }
    // One instruction alone: the first of a goal, one at an address to stop at that is
    // no stop, or every one while a variable is watched. Otherwise the board runs on
    // to the next address to look at.
    bool stopped = false;
    board::Board::Step step = board::Board::Step::ran;
    if (!moved_ || !watched_.empty() || (goal_ == Goal::proceed ? break_map_[pc] : look_map_[pc]) != 0) {
      step = board_.step();
    } else {
      step =
          board_.run_until(goal_ == Goal::proceed ? break_map_.data() : look_map_.data(), next_poll, stopped);
      pc = 0;
    }
    moved_ = true;
    if (step != board::Board::Step::ran) {
      switch (step) {
        case board::Board::Step::halted: return make_stop(Reason::halted);
        case board::Board::Step::monitor: return make_stop(Reason::monitor);
        case board::Board::Step::fault: return make_stop(Reason::fault);
        default: return make_stop(Reason::time_limit);
      }
    }
    if (port_hit_ != 0) {
      const int id = port_hit_;
      port_hit_ = 0;
      return make_stop(Reason::port, id, port_line_);
    }
    if (!watched_.empty())
      if (const int id = changed_watch(); id != 0)
        return make_stop(Reason::watch, id, line_of_instruction(pc));
    if (board_.tstates() >= next_poll) {
      next_poll = board_.tstates() + kPollSlice;
      if (poll && poll()) return std::nullopt;
    }
  }
}

std::int64_t Engine::line_of_instruction(std::uint16_t pc) const {
  const std::int32_t line = board_.line_at(pc);
  return line > 0 ? line : this->line();
}

Stop Engine::pause() { return make_stop(Reason::pause); }

std::vector<std::uint16_t> Engine::calls_on_stack() const {
  // Each word on the stack that returns just after a CALL in a BASIC line; the
  // innermost first.
  std::vector<std::uint16_t> calls;
  const auto memory = board_.memory();
  const std::uint32_t top = map_.stack_top.value_or(0xFFFF);
  for (std::uint32_t a = board_.sp(); a + 2 <= top && calls.size() < 256; a += 2) {
    const std::uint32_t back = (memory[a] | memory[a + 1] << 8) - 3U;
    if (back > 0xFFFF || memory[back] != kCall) continue;
    if (board_.line_at(static_cast<std::uint16_t>(back)) > 0)
      calls.push_back(static_cast<std::uint16_t>(back));
  }
  return calls;
}

std::int64_t Engine::line() const {
  // A fault ended the program: its line is where the program stands; after a return to
  // the monitor, the line that went there.
  if (error_ && ended_ && error_->line > 0) return error_->line;
  if (ended_ && end_reason_ == Reason::monitor) return board_.last_line();
  const std::int32_t here = board_.line_at(board_.pc());
  if (here > 0) return here;
  // In a routine: the line whose call is the innermost on the stack.
  const std::vector<std::uint16_t> calls = calls_on_stack();
  return calls.empty() ? 0 : board_.line_at(calls.front());
}

std::vector<Frame> Engine::frames() const {
  // A call to a label the map names is a gosub.
  struct Call {
    std::int64_t line;
    std::string sub;
  };
  std::vector<Call> calls;
  const auto memory = board_.memory();
  for (const std::uint16_t back : calls_on_stack()) {
    const std::uint32_t target = memory[(back + 1) & 0xFFFF] | memory[(back + 2) & 0xFFFF] << 8;
    for (const NamedAddress& label : map_.labels) {
      if (label.address != target) continue;
      calls.push_back({board_.line_at(back), label.name});
      break;
    }
  }
  std::vector<Frame> frames;
  frames.push_back({line(), calls.empty() ? "" : calls[0].sub});
  for (std::size_t i = 0; i < calls.size(); ++i)
    frames.push_back({calls[i].line, i + 1 < calls.size() ? calls[i + 1].sub : ""});
  return frames;
}

void Engine::rebuild() {
  std::fill(stop_at_.begin(), stop_at_.end(), 0);
  std::fill(break_map_.begin(), break_map_.end(), 0);
  look_map_ = line_start_;
  watched_.clear();
  for (auto b = breakpoints_.rbegin(); b != breakpoints_.rend(); ++b) {
    if (b->kind == Breakpoint::Kind::line || b->kind == Breakpoint::Kind::sub) {
      stop_at_[b->address] = static_cast<std::uint16_t>(b->id);
      break_map_[b->address] = look_map_[b->address] = 1;
    }
    if (b->kind == Breakpoint::Kind::variable) watched_.push_back({b->address, board_.memory()[b->address]});
  }
}

std::optional<Breakpoint> Engine::break_at_line(std::int64_t line) {
  const auto next = std::lower_bound(code_lines_.begin(), code_lines_.end(), line);
  if (next == code_lines_.end()) return std::nullopt;
  Breakpoint b;
  b.id = next_id_++;
  b.kind = Breakpoint::Kind::line;
  b.asked_line = line;
  b.line = *next;
  for (const CodeRange& range : map_.code)
    if (range.line == *next && range.begin < range.end) {
      b.address = static_cast<std::uint16_t>(range.begin);
      break;
    }
  breakpoints_.push_back(b);
  rebuild();
  return b;
}

std::optional<Breakpoint> Engine::break_at_sub(const std::string& name) {
  for (const NamedAddress& label : map_.labels) {
    if (label.name != name || label.address > 0xFFFF) continue;
    Breakpoint b;
    b.id = next_id_++;
    b.kind = Breakpoint::Kind::sub;
    b.name = name;
    b.address = static_cast<std::uint16_t>(label.address);
    b.line = b.asked_line = board_.line_at(b.address) > 0 ? board_.line_at(b.address) : label.line;
    breakpoints_.push_back(b);
    rebuild();
    return b;
  }
  return std::nullopt;
}

Breakpoint Engine::break_on_port(std::uint8_t port, int bit) {
  Breakpoint b;
  b.id = next_id_++;
  b.kind = Breakpoint::Kind::port;
  b.port = port;
  b.bit = bit;
  breakpoints_.push_back(b);
  return b;
}

std::optional<Breakpoint> Engine::watch(const std::string& name) {
  for (const NamedAddress& v : map_.variables) {
    if (v.name != name || v.address > 0xFFFF) continue;
    Breakpoint b;
    b.id = next_id_++;
    b.kind = Breakpoint::Kind::variable;
    b.name = name;
    b.address = static_cast<std::uint16_t>(v.address);
    b.line = v.line;
    breakpoints_.push_back(b);
    rebuild();
    return b;
  }
  return std::nullopt;
}

bool Engine::remove(int id) {
  const auto it = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                               [id](const Breakpoint& b) { return b.id == id; });
  if (it == breakpoints_.end()) return false;
  breakpoints_.erase(it);
  rebuild();
  return true;
}

void Engine::remove_all(std::initializer_list<Breakpoint::Kind> kinds) {
  std::erase_if(breakpoints_, [&](const Breakpoint& b) {
    return std::find(kinds.begin(), kinds.end(), b.kind) != kinds.end();
  });
  rebuild();
}

}  // namespace basz80::debugger
