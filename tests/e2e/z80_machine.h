// A bare Z80 machine for running generated programs: 64 KiB of RAM, a byte queue
// behind every input port, a log of every output, and a run loop that stops on HALT
// or when a T-state budget is spent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace basz80::e2e {

/// One OUT or IN as seen on the bus: the low byte of the port address and the data byte.
struct PortAccess {
  std::uint8_t port = 0;
  std::uint8_t value = 0;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

/// Why `Z80Machine::run` returned.
enum class StopReason {
  halted,        ///< the CPU executed HALT
  tstate_limit,  ///< the budget ran out first
};

class Z80Machine {
 public:
  static constexpr std::size_t ram_size = 65536;

  Z80Machine();
  ~Z80Machine();
  Z80Machine(const Z80Machine&) = delete;
  Z80Machine& operator=(const Z80Machine&) = delete;

  /// Copies `image` into RAM from `address` on; bytes past the top of memory are dropped.
  void load(std::span<const std::uint8_t> image, std::uint16_t address = 0);

  /// Appends bytes that later reads of `port` return, first byte first.
  void feed(std::uint8_t port, std::span<const std::uint8_t> bytes);
  /// What a port with an empty queue returns (0xFF, a floating bus, unless changed).
  void set_idle_input(std::uint8_t value);

  /// Executes instructions until HALT or until at least `max_tstates` more T-states
  /// have passed. The budget is checked between instructions, so the last one may
  /// overrun it by a few T-states.
  StopReason run(std::uint64_t max_tstates);

  /// T-states executed since construction, including the HALT itself.
  std::uint64_t tstates() const;
  std::uint16_t pc() const;
  std::uint16_t sp() const;

  const std::vector<PortAccess>& port_writes() const;
  const std::vector<PortAccess>& port_reads() const;

  std::span<std::uint8_t> ram();
  std::span<const std::uint8_t> ram() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace basz80::e2e
