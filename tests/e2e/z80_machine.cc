#include "z80_machine.h"

#include <z80ex/z80ex.h>

#include <algorithm>
#include <array>
#include <deque>
#include <new>

namespace basz80::e2e {

struct Z80Machine::State {
  std::array<std::uint8_t, ram_size> memory{};
  std::array<std::deque<std::uint8_t>, 256> input_queues;
  std::uint8_t idle_input = 0xFF;
  std::vector<PortAccess> writes;
  std::vector<PortAccess> reads;
  std::uint64_t tstates = 0;
  Z80EX_CONTEXT* cpu = nullptr;

  static State& of(void* user_data) { return *static_cast<State*>(user_data); }

  static Z80EX_BYTE read_memory(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* user_data) {
    return of(user_data).memory[address];
  }
  static void write_memory(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* user_data) {
    of(user_data).memory[address] = value;
  }
  // IN A,(n) puts A on the upper half of the address bus; devices decode the low byte.
  static Z80EX_BYTE read_port(Z80EX_CONTEXT*, Z80EX_WORD port, void* user_data) {
    State& s = of(user_data);
    const auto low = static_cast<std::uint8_t>(port & 0xFFU);
    std::deque<std::uint8_t>& queue = s.input_queues[low];
    std::uint8_t value = s.idle_input;
    if (!queue.empty()) {
      value = queue.front();
      queue.pop_front();
    }
    s.reads.push_back({low, value});
    return value;
  }
  static void write_port(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* user_data) {
    of(user_data).writes.push_back({static_cast<std::uint8_t>(port & 0xFFU), value});
  }
  // Interrupts stay disabled; an acknowledge would read RST 38h from a floating bus.
  static Z80EX_BYTE interrupt_vector(Z80EX_CONTEXT*, void*) { return 0xFF; }
};

Z80Machine::Z80Machine() : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->cpu = z80ex_create(&State::read_memory, s, &State::write_memory, s, &State::read_port, s,
                        &State::write_port, s, &State::interrupt_vector, s);
  if (s->cpu == nullptr) throw std::bad_alloc();
}

Z80Machine::~Z80Machine() { z80ex_destroy(state_->cpu); }

void Z80Machine::load(std::span<const std::uint8_t> image, std::uint16_t address) {
  const std::size_t room = ram_size - address;
  const std::size_t count = std::min(image.size(), room);
  std::copy_n(image.begin(), count, state_->memory.begin() + address);
}

void Z80Machine::feed(std::uint8_t port, std::span<const std::uint8_t> bytes) {
  std::deque<std::uint8_t>& queue = state_->input_queues[port];
  queue.insert(queue.end(), bytes.begin(), bytes.end());
}

void Z80Machine::set_idle_input(std::uint8_t value) { state_->idle_input = value; }

StopReason Z80Machine::run(std::uint64_t max_tstates) {
  State& s = *state_;
  const std::uint64_t limit = s.tstates + max_tstates;
  while (!z80ex_doing_halt(s.cpu)) {
    if (s.tstates >= limit) return StopReason::tstate_limit;
    // A prefix byte is a step of its own; the sum over steps is the instruction time.
    s.tstates += static_cast<std::uint64_t>(z80ex_step(s.cpu));
  }
  return StopReason::halted;
}

std::uint64_t Z80Machine::tstates() const { return state_->tstates; }
std::uint16_t Z80Machine::pc() const { return z80ex_get_reg(state_->cpu, regPC); }
std::uint16_t Z80Machine::sp() const { return z80ex_get_reg(state_->cpu, regSP); }

const std::vector<PortAccess>& Z80Machine::port_writes() const { return state_->writes; }
const std::vector<PortAccess>& Z80Machine::port_reads() const { return state_->reads; }

std::span<std::uint8_t> Z80Machine::ram() { return state_->memory; }
std::span<const std::uint8_t> Z80Machine::ram() const { return state_->memory; }

}  // namespace basz80::e2e
