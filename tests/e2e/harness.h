// Runs a BASIC program the way a user would: compile it with the core library, assemble
// the listing with pasmo, load the binary at address 0 of a Z80 machine and run it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "z80_machine.h"

namespace basz80::e2e {

/// What the machine around the program provides.
struct RunSetup {
  /// Bytes that `input #port` reads, per port, in order.
  std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> inputs;
  /// What a port returns once its bytes are used up.
  std::uint8_t idle_input = 0xFF;
  /// Runs that need more than this are reported as not halting.
  std::uint64_t max_tstates = 20'000'000;
};

/// Everything a test looks at after a run.
struct Outcome {
  std::string failure;  ///< why the program never ran (compiler, pasmo, toolchain); else empty
  std::string source;
  std::string listing;
  StopReason stop = StopReason::tstate_limit;
  std::uint64_t tstates = 0;
  std::uint16_t pc = 0;
  std::uint16_t sp = 0;
  std::vector<PortAccess> outputs;
  std::vector<PortAccess> reads;
  std::vector<std::uint8_t> ram;  ///< all 64 KiB after the run

  bool halted() const { return failure.empty() && stop == StopReason::halted; }
  /// `count` bytes from `address` on, as ints so that failures print numbers.
  std::vector<int> bytes(std::uint16_t address, std::size_t count) const;
  int at(std::uint16_t address) const;
  /// The output values written to `port`, in order.
  std::vector<int> written_to(std::uint8_t port) const;
  /// Source, listing and run facts, for failure messages.
  std::string describe() const;
};

/// Compiles `source` (lines ended by '\n') with pasmo syntax and runs it.
Outcome run_basic(std::string_view source, const RunSetup& setup = {});
/// Assembles `listing` with pasmo and runs it.
Outcome run_assembly(std::string_view listing, const RunSetup& setup = {});

/// Assembles `listing` with pasmo and with z80asm: empty when both accept it and make
/// the same bytes, otherwise what went wrong.
std::string assemblers_agree(std::string_view listing);

/// Success when the program compiled, assembled and reached HALT within its budget.
::testing::AssertionResult ran_to_halt(const Outcome& run);

/// The usual program frame: variables from 32768 on in the order given, stack below
/// 65000, `start`, the body, `end`, then the subroutines.
std::string program(const std::vector<std::string>& variables, std::string_view body,
                    std::string_view subs = {});

/// First address of the variables laid out by `program`.
inline constexpr std::uint16_t variables_base = 32768;

}  // namespace basz80::e2e
