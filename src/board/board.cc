#include "board/board.h"

#include <z80ex/z80ex.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "board/clock.h"
#include "board/shown.h"

namespace basz80::board {

namespace {

// Line-table entries: a BASIC line (> 0), a support routine or unnamed bytes (0), or an
// address outside the program image.
constexpr std::int32_t kOutsideImage = -1;
constexpr std::uint8_t kHalt = 0x76;

// How many T-states the run goes between looks at the stop flag and the listeners' ticks.
constexpr std::uint64_t kSlice = 20'000;

std::string hex_address(std::uint32_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(address & 0xFFFFU));
  return text;
}

}  // namespace

Diagnostic fault_diagnostic(const Fault& fault) {
  Diagnostic d;
  d.severity = fault.is_warning() ? Severity::warning : Severity::error;
  d.line = fault.line;
  d.text = fault.text;
  return d;
}

std::string format_summary(const RunResult& result) {
  const std::uint64_t ms = time_of(result.tstates, result.clock_hz, 1000);
  char time[48];
  std::snprintf(time, sizeof time, "%llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  const char* why = "";
  switch (result.reason) {
    case StopReason::halted: why = "programma terminato (HALT)"; break;
    case StopReason::time_limit: why = "tempo limite raggiunto"; break;
    case StopReason::interrupted: why = "interrotto dall'utente"; break;
    case StopReason::fault: why = "fermato per un errore"; break;
    case StopReason::write_failed: why = "fermato per un errore di scrittura"; break;
    case StopReason::monitor: why = "programma tornato al monitor"; break;
  }
  return std::string(why) + " dopo " + time + " di tempo simulato, " + std::to_string(result.tstates) +
         " cicli di clock";
}

struct Board::State {
  std::array<std::uint8_t, 65536> memory{};
  // Nonzero at a variable's address until something is written there.
  std::array<std::uint8_t, 65536> unwritten{};
  std::vector<std::int32_t> line_at = std::vector<std::int32_t>(65536, kOutsideImage);
  const AddressMap& map;
  BoardConfig config;
  std::uint64_t clock_hz = 0;
  std::uint64_t limit = 0;
  InputPorts inputs;
  std::vector<BoardListener*> listeners;
  std::vector<PortDevice*> devices;
  Z80EX_CONTEXT* cpu = nullptr;
  bool returned = false;  // the program jumped to the monitor's entry

  std::uint32_t org = 0;
  std::uint32_t code_end = 0;
  std::uint32_t stack_floor = 0;  // SP below this has pushed onto variables or code
  std::uint64_t step_start = 0;   // T-states before the current z80ex_step
  std::uint16_t instruction_pc = 0;
  std::int32_t last_line = 0;  // the last BASIC line executed
  bool outside = false;
  bool stack_reported = false;
  bool stop_now = false;
  bool attention = false;  // stop_now, or a HALT opcode fetched: look after the step
  bool ran = false;
  std::exception_ptr failure;  // thrown inside a callback, thrown again after the step
  std::set<std::uint32_t> reported_writes;
  std::vector<Fault> faults;
  std::uint64_t stepped = 0;  // T-states since start(), when stepping
  // While run_until runs: the addresses to stop at. The opcode fetched there reads as a
  // NOP, which run_until takes back, so that the instruction has not run.
  const std::uint8_t* stops = nullptr;
  bool stop_hit = false;
  bool stop_requested = false;

  State(const AddressMap& m, const BoardConfig& c) : map(m), config(c) {}

  static State& of(void* user_data) { return *static_cast<State*>(user_data); }
  std::uint64_t now() const { return step_start + static_cast<std::uint64_t>(z80ex_op_tstate(cpu)); }

  const NamedAddress* variable_at(std::uint32_t address) const {
    for (const NamedAddress& v : map.variables)
      if (v.address == address) return &v;
    return nullptr;
  }

  void report(Fault::Kind kind, std::int64_t line, std::string text) {
    // The instruction that ends the run still finishes its step: nothing after it counts.
    if (stop_now) return;
    Fault fault{kind, line, std::move(text), now()};
    for (BoardListener* l : listeners) l->fault(fault);
    if (!fault.is_warning() && !config.keep_going) {
      stop_now = true;
      attention = true;
    }
    faults.push_back(std::move(fault));
  }

  // The routine the instruction at `pc` belongs to, as " (nella routine _wait)", or empty.
  std::string routine_note(std::uint16_t pc) const {
    const CodeRange* range = map.find(pc);
    if (range == nullptr || range->routine.empty()) return "";
    return " (nella routine " + range->routine + ")";
  }

  void write_into_code(Z80EX_WORD address) {
    if (!reported_writes.insert(address).second) return;
    if (const NamedAddress* v = variable_at(address)) {
      report(Fault::Kind::write_into_code, v->line > 0 ? v->line : last_line,
             "la variabile " + quoted(v->name) + " sta sul codice: scrittura all'indirizzo " +
                 hex_address(address));
    } else {
      report(Fault::Kind::write_into_code, last_line,
             "scrittura sul codice all'indirizzo " + hex_address(address) + routine_note(instruction_pc));
    }
  }

  // The opcode byte of the running instruction (after a prefix, the byte the prefix
  // modifies: every opcode after DD, ED or FD is fetched as one).
  std::uint8_t opcode() const { return memory[instruction_pc]; }

  // True when the running instruction loads 16 bits from (nn) and `address` is nn + 1:
  // LD HL,(nn) (2A, also after DD or FD) and LD BC/DE/HL/SP,(nn) (ED 4B/5B/6B/7B; the same
  // bytes without ED read no memory). The multiply and divide routines load a byte
  // variable so and use the low byte only.
  bool reads_high_byte_of_word(Z80EX_WORD address) const {
    const std::uint8_t op = opcode();
    if (op != 0x2A && op != 0x4B && op != 0x5B && op != 0x6B && op != 0x7B) return false;
    const std::uint32_t nn = memory[(instruction_pc + 1) & 0xFFFFU] | memory[(instruction_pc + 2) & 0xFFFFU]
                                                                          << 8;
    return ((nn + 1) & 0xFFFFU) == address && variable_at(nn) != nullptr;
  }

  // True when the running instruction writes onto the stack: PUSH, CALL, RST or EX (SP).
  bool pushes() const {
    switch (opcode()) {
      case 0xC5:
      case 0xD5:
      case 0xE5:
      case 0xF5:  // PUSH
      case 0xCD:
      case 0xC4:
      case 0xCC:
      case 0xD4:
      case 0xDC:  // CALL
      case 0xE4:
      case 0xEC:
      case 0xF4:
      case 0xFC:
      case 0xC7:
      case 0xCF:
      case 0xD7:
      case 0xDF:
      case 0xE7:
      case 0xEF:
      case 0xF7:
      case 0xFF:               // RST
      case 0xE3: return true;  // EX (SP),HL
      default: return false;
    }
  }

  void read_unwritten(Z80EX_WORD address) {
    // The high byte of a 16-bit load of a byte variable is the next variable, unused.
    if (reads_high_byte_of_word(address)) return;
    unwritten[address] = 0;
    const NamedAddress* v = variable_at(address);
    if (v == nullptr) return;
    report(Fault::Kind::read_before_write, last_line,
           "la variabile " + quoted(v->name) +
               " è letta prima di ricevere un valore: all'accensione la RAM contiene valori a caso");
  }

  void left_image(std::uint16_t pc) {
    report(Fault::Kind::outside_code, last_line,
           "il programma è uscito dal codice e ora esegue l'indirizzo " + hex_address(pc));
  }

  // `lowest` is SP, or the address a push is writing into the code.
  void stack_too_deep(std::uint32_t lowest) {
    stack_reported = true;
    const std::uint32_t top = *map.stack_top;
    const NamedAddress* hit = nullptr;
    for (const NamedAddress& v : map.variables)
      if (v.address >= lowest && v.address < top && (hit == nullptr || v.address > hit->address)) hit = &v;
    if (hit != nullptr) {
      report(Fault::Kind::stack_overflow, last_line,
             "lo stack è sceso fino alla variabile " + quoted(hit->name) + " (indirizzo " +
                 hex_address(hit->address) + ")");
    } else {
      report(Fault::Kind::stack_overflow, last_line,
             "lo stack è sceso fino al codice (indirizzo " + hex_address(lowest) + ")");
    }
  }

  // An opcode fetch: the PC of the instruction (or of its prefix) is `address`.
  void fetch(Z80EX_WORD address) {
    instruction_pc = address;
    const std::int32_t line = line_at[address];
    if (line > 0) {
      last_line = line;
      outside = false;
    } else if (line == kOutsideImage && config.monitor_entry && address == *config.monitor_entry) {
      returned = true;
      attention = true;
    } else if (line == kOutsideImage) {
      if (!outside) {
        outside = true;
        left_image(address);
      }
    } else {
      outside = false;
    }
    if (memory[address] == kHalt) attention = true;
  }

  // The callbacks run inside libz80ex, C code that no exception may cross: one thrown
  // in them (memory running out in a listener) is kept, stops the run, and is thrown
  // again once the step is over. On the path that throws nothing a try costs nothing.
  template <typename Body>
  auto guarded(Body&& body) -> decltype(body()) {
    try {
      return body();
    } catch (...) {
      if (!failure) failure = std::current_exception();
      stop_now = true;
      attention = true;
      if constexpr (!std::is_void_v<decltype(body())>) return {};
    }
  }

  static Z80EX_BYTE read_memory(Z80EX_CONTEXT*, Z80EX_WORD address, int m1, void* user_data) {
    State& s = of(user_data);
    return s.guarded([&] {
      if (m1 != 0) {
        s.fetch(address);
        if (s.stops != nullptr && s.stops[address] != 0) {
          s.stop_hit = true;
          s.attention = true;
          return Z80EX_BYTE{0};
        }
      } else if (s.unwritten[address] != 0) {
        s.read_unwritten(address);
      }
      return s.memory[address];
    });
  }
  static void write_memory(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* user_data) {
    of(user_data).guarded([&] { of(user_data).store(address, value); });
  }
  void store(Z80EX_WORD address, Z80EX_BYTE value) {
    State& s = *this;
    // A push, call or restart writing below the floor: the stack has reached the
    // variables or the code. An ordinary store there is the program's own.
    bool pushed = false;
    if (address < s.stack_floor) {
      pushed = s.pushes();
      if (pushed && !s.stack_reported) s.stack_too_deep(address);
    }
    if (s.line_at[address] != kOutsideImage) {
      if (!pushed) s.write_into_code(address);
      return;
    }
    s.memory[address] = value;
    s.unwritten[address] = 0;
  }
  PortDevice* device_at(std::uint8_t port) const {
    for (PortDevice* d : devices)
      if (d->decodes(port)) return d;
    return nullptr;
  }
  // The Z80 puts a 16-bit address on the bus for I/O; the board decodes the low byte.
  static Z80EX_BYTE read_port(Z80EX_CONTEXT*, Z80EX_WORD port, void* user_data) {
    State& s = of(user_data);
    return s.guarded([&] {
      const PortEvent event{s.now(), static_cast<std::uint8_t>(port & 0xFFU), 0};
      PortDevice* device = s.device_at(event.port);
      const std::uint8_t value = device != nullptr ? device->read(event.port, event.tstate)
                                                   : s.inputs.read(event.port, event.tstate);
      const PortEvent read{event.tstate, event.port, value};
      for (BoardListener* l : s.listeners) l->input(read);
      return value;
    });
  }
  static void write_port(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* user_data) {
    State& s = of(user_data);
    s.guarded([&] {
      const PortEvent event{s.now(), static_cast<std::uint8_t>(port & 0xFFU), value};
      if (PortDevice* device = s.device_at(event.port)) device->write(event.port, value, event.tstate);
      for (BoardListener* l : s.listeners) l->output(event);
    });
  }
  // Interrupts stay disabled; an acknowledge would read RST 38h from a floating bus.
  static Z80EX_BYTE interrupt_vector(Z80EX_CONTEXT*, void*) { return 0xFF; }
};

Board::Board(const AddressMap& map, std::span<const std::uint8_t> image, const BoardConfig& config)
    : state_(std::make_unique<State>(map, config)) {
  State& s = *state_;
  if (!(config.clock_mhz >= 0.001 && config.clock_mhz <= 1000))
    throw CompileError("frequenza di clock non valida: va da 0.001 a 1000 MHz", kNoLine);
  if (!(config.time_limit_seconds > 0 && config.time_limit_seconds <= 10'000))
    throw CompileError("tempo limite non valido: va da 0 a 10000 secondi", kNoLine);
  s.clock_hz = static_cast<std::uint64_t>(std::llround(config.clock_mhz * 1e6));
  s.limit =
      static_cast<std::uint64_t>(std::llround(config.time_limit_seconds * static_cast<double>(s.clock_hz)));
  s.org = std::min<std::uint32_t>(map.org, 65536);
  s.code_end = std::clamp<std::uint32_t>(map.code_end, s.org, 65536);
  // The image goes where pasmo assembled it, from its lowest address.
  const std::uint32_t load = std::min<std::uint32_t>(map.image_begin.value_or(map.org), 65536);
  const std::size_t count = std::min<std::size_t>(image.size(), 65536 - load);
  std::copy_n(image.begin(), count, s.memory.begin() + load);

  for (std::uint32_t a = s.org; a < s.code_end; ++a) s.line_at[a] = 0;
  for (const CodeRange& range : map.code) {
    const auto line = static_cast<std::int32_t>(std::clamp<std::int64_t>(range.line, 0, INT32_MAX));
    for (std::uint32_t a = range.begin; a < std::min<std::uint32_t>(range.end, 65536); ++a)
      s.line_at[a] = line;
  }
  for (const NamedAddress& v : map.variables)
    if (v.address < 65536 && s.line_at[v.address] == kOutsideImage) s.unwritten[v.address] = 1;
  if (map.stack_top) {
    for (const NamedAddress& v : map.variables)
      if (v.address < *map.stack_top) s.stack_floor = std::max(s.stack_floor, v.address + 1);
    if (s.code_end <= *map.stack_top) s.stack_floor = std::max(s.stack_floor, s.code_end);
  }

  s.cpu = z80ex_create(&State::read_memory, &s, &State::write_memory, &s, &State::read_port, &s,
                       &State::write_port, &s, &State::interrupt_vector, &s);
  if (s.cpu == nullptr) throw std::bad_alloc();
}

Board::~Board() { z80ex_destroy(state_->cpu); }

InputPorts& Board::inputs() { return state_->inputs; }
void Board::add_listener(BoardListener& listener) { state_->listeners.push_back(&listener); }
void Board::add_device(PortDevice& device) { state_->devices.push_back(&device); }
std::uint64_t Board::clock_hz() const { return state_->clock_hz; }
std::span<const std::uint8_t> Board::memory() const { return state_->memory; }

// Memory, the written marks and the reported faults belong to one run: the reset before
// it, once per board. `who` names the caller in the error.
void Board::reset_once(const char* who) {
  State& s = *state_;
  if (s.ran) throw std::logic_error(std::string(who) + " called twice");
  s.ran = true;
  s.inputs.prepare(s.clock_hz);
  z80ex_reset(s.cpu);
  z80ex_set_reg(s.cpu, regPC, static_cast<Z80EX_WORD>(s.org));
}

RunResult Board::run() {
  reset_once("Board::run");
  State& s = *state_;
  Z80EX_CONTEXT* const cpu = s.cpu;
  const auto wall_start = std::chrono::steady_clock::now();
  std::uint64_t t = 0;
  RunResult result;
  result.clock_hz = s.clock_hz;
  result.reason = StopReason::time_limit;
  bool running = true;
  while (running) {
    const std::uint64_t slice_end = std::min(s.limit, t + kSlice);
    // Per step only the T-states; the callbacks raise `attention` for anything else.
    while (t < slice_end) {
      s.step_start = t;
      t += static_cast<std::uint64_t>(z80ex_step(cpu));
      if (!s.attention) continue;
      s.attention = false;
      if (s.failure) std::rethrow_exception(s.failure);
      if (s.returned) {
        result.reason = StopReason::monitor;
        running = false;
        break;
      }
      if (s.stop_now) break;
      if (z80ex_doing_halt(cpu)) {
        result.reason = StopReason::halted;
        running = false;
        break;
      }
    }
    if (s.stop_now) {
      result.reason = StopReason::fault;
      running = false;
    } else if (running && t >= s.limit) {
      running = false;
    } else if (running && s.config.stop != nullptr && *s.config.stop != 0) {
      result.reason = StopReason::interrupted;
      running = false;
    }
    for (BoardListener* l : s.listeners) l->tick(t);
    if (running && std::any_of(s.listeners.begin(), s.listeners.end(),
                               [](const BoardListener* l) { return l->write_failed(); })) {
      result.reason = StopReason::write_failed;
      running = false;
    }
    if (running && s.config.realtime) {
      const auto due = std::chrono::nanoseconds(time_of(t, s.clock_hz, kNanosecondsPerSecond));
      std::this_thread::sleep_until(wall_start + due);
    }
  }
  result.tstates = t;
  result.faults = s.faults;
  return result;
}

void Board::start() { reset_once("Board::start"); }

Board::Step Board::step() {
  State& s = *state_;
  if (s.returned) return Step::monitor;
  if (s.stop_now) return Step::fault;
  if (s.stepped >= s.limit) return Step::time_limit;
  do {
    s.step_start = s.stepped;
    s.stepped += static_cast<std::uint64_t>(z80ex_step(s.cpu));
  } while (z80ex_last_op_type(s.cpu) != 0);
  s.stop_requested = false;
  if (s.attention) {
    s.attention = false;
    if (s.failure) std::rethrow_exception(s.failure);
    if (s.returned) return Step::monitor;
    if (s.stop_now) return Step::fault;
    if (z80ex_doing_halt(s.cpu)) return Step::halted;
  }
  return Step::ran;
}

Board::Step Board::run_until(const std::uint8_t* stops, std::uint64_t until, bool& stopped) {
  State& s = *state_;
  stopped = false;
  if (s.stop_now) return Step::fault;
  Z80EX_CONTEXT* const cpu = s.cpu;
  const std::uint64_t end = std::min(until, s.limit);
  s.stops = stops;
  Step result = Step::ran;
  // The T-states in a local, as in run(): the callbacks read step_start only.
  std::uint64_t t = s.stepped;
  while (t < end) {
    s.step_start = t;
    t += static_cast<std::uint64_t>(z80ex_step(cpu));
    if (!s.attention) continue;
    s.attention = false;
    if (s.stop_hit) {
      // Take the NOP back: the time, the program counter and the refresh register.
      s.stop_hit = false;
      t = s.step_start;
      z80ex_set_reg(cpu, regPC, s.instruction_pc);
      const Z80EX_WORD r = z80ex_get_reg(cpu, regR);
      z80ex_set_reg(cpu, regR, static_cast<Z80EX_WORD>((r & 0x80U) | ((r - 1U) & 0x7FU)));
      stopped = true;
      break;
    }
    if (s.failure) {
      s.stops = nullptr;
      s.stepped = t;
      std::rethrow_exception(s.failure);
    }
    if (s.returned) {
      result = Step::monitor;
      break;
    }
    if (s.stop_now) {
      result = Step::fault;
      break;
    }
    if (z80ex_doing_halt(cpu)) {
      result = Step::halted;
      break;
    }
    if (s.stop_requested) {
      s.stop_requested = false;
      if (z80ex_last_op_type(cpu) == 0) {
        stopped = true;
        break;
      }
      s.stop_requested = true;  // after the prefix, the instruction it modifies
      s.attention = true;
    }
  }
  s.stepped = t;
  s.stops = nullptr;
  if (result == Step::ran && !stopped && s.stepped >= s.limit) result = Step::time_limit;
  return result;
}

void Board::stop_after_step() {
  state_->stop_requested = true;
  state_->attention = true;
}

std::uint64_t Board::tstates() const { return state_->stepped; }

Board::Registers Board::registers() const {
  Z80EX_CONTEXT* const cpu = state_->cpu;
  return {z80ex_get_reg(cpu, regAF),  z80ex_get_reg(cpu, regBC),  z80ex_get_reg(cpu, regDE),
          z80ex_get_reg(cpu, regHL),  z80ex_get_reg(cpu, regIX),  z80ex_get_reg(cpu, regIY),
          z80ex_get_reg(cpu, regSP),  z80ex_get_reg(cpu, regPC),  z80ex_get_reg(cpu, regAF_),
          z80ex_get_reg(cpu, regBC_), z80ex_get_reg(cpu, regDE_), z80ex_get_reg(cpu, regHL_)};
}

std::uint16_t Board::pc() const { return z80ex_get_reg(state_->cpu, regPC); }
std::uint16_t Board::instruction_pc() const { return state_->instruction_pc; }
std::uint16_t Board::sp() const { return z80ex_get_reg(state_->cpu, regSP); }
std::int32_t Board::line_at(std::uint16_t address) const { return state_->line_at[address]; }
std::int32_t Board::last_line() const { return state_->last_line; }

}  // namespace basz80::board
