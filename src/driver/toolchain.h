// After a complete listing: the assembler (HEX, binary, address map) and the simulated
// board, as the command line asks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "core/options.h"
#include "profiles/profiles.h"

namespace basz80 {

struct Compilation;
class MessagePrinter;

/// What the command line asks of the steps after the listing.
struct ToolchainOptions {
  bool hex = false;                      ///< --hex: NAME.hex
  bool bin = false;                      ///< --bin: NAME.bin
  bool map = false;                      ///< --map: NAME.map
  bool run = false;                      ///< --run: the simulated board
  std::optional<std::uint32_t> origin;   ///< --org ADDR
  std::string origin_text;               ///< --org as typed
  double clock_mhz = 4.0;                ///< --clock MHZ
  double time_seconds = 10.0;            ///< --time SECONDS
  std::vector<std::string> port_values;  ///< --in PORT=VALUE, in order
  std::string scenario;                  ///< --input FILE
  std::string vcd;                       ///< --vcd FILE
  std::string svg;                       ///< --svg FILE
  bool changes = false;                  ///< --changes
  bool csv = false;                      ///< --csv
  bool realtime = false;                 ///< --realtime
  bool keep_going = false;               ///< --keep-going
  bool debug = false;                    ///< --debug: the line debugger at the prompt
  bool dap = false;                      ///< --dap: the Debug Adapter Protocol on stdin/stdout
  bool trace = false;                    ///< --trace[=FILE]: each BASIC line as it runs
  std::string trace_file;                ///< the trace's file; empty for standard output
  std::int64_t trace_limit = 10'000;     ///< --trace-limit N: the most lines traced
  std::string sld;                       ///< --sld FILE: the debug data for DeZog

  // The real board.
  /// --board NAME; null without one.
  const profiles::BoardProfile* board = nullptr;
  bool clock_given = false;  ///< --clock was on the command line
  bool time_given = false;   ///< --time was on the command line
  std::string serial;        ///< --serial FILE: what the board's serial line receives
  std::string upload_port;   ///< --upload PORT: the serial port the board is on

  /// True when the program runs on the board: --run, --debug, --dap or --trace.
  bool on_board() const { return run || debug || dap || trace; }
  /// True when the listing goes on to the assembler.
  bool assembles() const { return hex || bin || map || on_board() || !sld.empty(); }
  /// The board's profile: --board, or the plain ROM board.
  const profiles::BoardProfile& profile() const {
    return board != nullptr ? *board : profiles::default_profile();
  }
};

/// The listing's lines with their origins and the program's memory, taken from a
/// compilation whose facts were kept.
void collect_program(const Compilation& c, Listing& listing, ProgramFacts& facts);

/// The warning for a --org address typed in decimal whose digits, read as hexadecimal,
/// make a round page while its value does not (--org 8000 meant as 8000h); empty when
/// there is nothing to say.
std::string origin_warning(const std::string& text);

/// Reads a --org address as the assembler reads a number (32768, &h8000, 8000h, 0x8000,
/// $8000), from 0 to 65535. False when it is none.
bool parse_address(const std::string& text, std::uint32_t& address);

/// Assembles the listing and writes what was asked; runs the board with --run. Hands
/// warnings to `printer` and throws CompileError for a failure; returns the exit status.
/// `base` is the path of the outputs without their extension.
int run_toolchain(const ToolchainOptions& options, const Listing& listing, const ProgramFacts& facts,
                  const std::string& base, const Options& compile_options, MessagePrinter& printer);

/// Removes the HEX, binary and map files that `options` ask for, left by an older run,
/// so that a run that fails leaves none that could be loaded by mistake.
void remove_outputs(const ToolchainOptions& options, const std::string& base);

/// True when this build has the simulated board.
bool has_board();

}  // namespace basz80
