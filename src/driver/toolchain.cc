#include "driver/toolchain.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "assembler/intel_hex.h"
#include "assembler/layout.h"
#include "assembler/map_text.h"
#include "core/compilation.h"
#include "driver/debug_run.h"
#include "driver/messages.h"
#include "driver/upload_run.h"
#include "support/routines.h"
#include "text/failure.h"
#include "text/interrupts.h"
#include "text/native_path.h"
#include "text/number_reader.h"
#include "text/output_file.h"
#include "text/text.h"
#if BASZ80_HAS_BOARD
#include "board/inputs.h"
#include "driver/board_run.h"
#endif

namespace basz80 {

namespace {

// The 16-bit address a single-precision value stands for, as the assembler reads it.
std::uint32_t address_of(float value) {
  if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0f) return 0;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(value)) & 0xFFFFU;
}

// "1F40h": an address as the messages write it in hexadecimal.
std::string hex_text_of(std::int64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  do {
    hex.insert(hex.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return hex + "h";
}

// Removes an older output, so that a failed run leaves none that could be loaded by mistake.
// A folder in an output's place is the user's, not an older output: it stays.
void remove_stale(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path_of(path), ignored))) return;
  std::filesystem::remove(path_of(path), ignored);
}

}  // namespace

bool has_board() { return BASZ80_HAS_BOARD != 0; }

#if !BASZ80_HAS_BOARD
// The command line refuses --dap in a build without the board before this is reached.
int run_dap(const CommandLine&) { return 1; }
#endif

void remove_outputs(const ToolchainOptions& options, const std::string& base) {
  if (options.hex) remove_stale(base + ".hex");
  if (options.bin) remove_stale(base + ".bin");
  if (options.map) remove_stale(base + ".map");
}

void collect_program(const Compilation& c, Listing& listing, ProgramFacts& facts) {
  listing.origins.clear();
  for (const std::int64_t origin : c.facts.listing_origins) {
    LineOrigin line;
    if (origin > 0) line.line = origin;
    if (origin < 0) line.routine = std::string(routine_name(origin));
    listing.origins.push_back(std::move(line));
  }
  const ListingFacts& f = c.facts;
  if (f.ram_bottom_line != 0) {
    facts.ram_bottom = address_of(c.state.ram_bottom);
    facts.ram_bottom_line = f.ram_bottom_line;
  }
  if (f.ram_top_line != 0) {
    facts.ram_top = address_of(c.state.ram_top);
    facts.ram_top_line = f.ram_top_line;
  }
  facts.start_sets_stack = f.start_line != 0;
  facts.start_line = f.start_line;
  for (int slot = 0; slot < c.variables.variable_count(); ++slot) {
    NamedAddress variable;
    variable.name = std::string(c.variables.name(slot));
    variable.address = address_of(c.state.ram_bottom + static_cast<float>(slot));
    if (static_cast<std::size_t>(slot) < f.variable_lines.size())
      variable.line = f.variable_lines[static_cast<std::size_t>(slot)];
    facts.variables.push_back(std::move(variable));
  }
  for (const auto& [name, line] : f.labels) facts.labels.push_back({std::string(trim(name)), line});
  listing.origin = c.options.origin.value_or(0);
  for (const auto& [name, value] : c.constant_values)
    facts.constants.push_back({name, std::string(trim(value)), 0});
}

std::string origin_warning(const std::string& text) {
  const std::optional<std::int64_t> decimal = read_integer(text, Spelling::decimal);
  const std::optional<std::int64_t> hexadecimal = read_integer(text + "h", Spelling::hex_suffix);
  if (!decimal || !hexadecimal || *hexadecimal > 0xFFFF) return "";
  if (*hexadecimal % 0x100 != 0 || *decimal % 0x100 == 0) return "";
  return "--org " + text + " vale " + std::to_string(*decimal) + " decimale (" + hex_text_of(*decimal) +
         "): per " + text + "h scrivere 0x" + text + " o " + text + "h";
}

bool parse_address(const std::string& text, std::uint32_t& address) {
  const std::optional<std::uint16_t> value = read_address(text);
  if (!value) return false;
  address = *value;
  return true;
}

namespace {

// The HEX of the image; with line addresses known, the gaps an ORG leaves get no records.
std::string hex_text(const AssembledProgram& program) {
  const std::uint32_t first = program.map.image_begin.value_or(program.map.org);
  if (!program.per_line) return intel_hex(first, program.image);
  std::vector<ImageRange> ranges;
  for (const CodeRange& range : program.map.code) ranges.push_back({range.begin, range.end});
  return intel_hex(first, program.image, ranges);
}

// Checks the memory layout, on the map of line addresses when a fault needs its line.
std::vector<Diagnostic> layout_of(AssembledProgram& program, const Listing& listing,
                                  const ProgramFacts& facts, const AssemblerSettings& settings,
                                  const profiles::BoardProfile* board) {
  try {
    return check_layout(program.map, facts, board);
  } catch (const CompileError&) {
    if (program.per_line) throw;
  }
  program = assemble(listing, facts, Addresses::per_line, settings);
  return check_layout(program.map, facts, board);
}

}  // namespace

int run_toolchain(const ToolchainOptions& options, const Listing& listing, const ProgramFacts& facts,
                  const std::string& base, const Options& compile_options, MessagePrinter& printer) {
  remove_outputs(options, base);
  const AssemblerSettings settings = AssemblerSettings::from_environment();
  // The board names the line of a fault, the map the addresses of each line.
  AssembledProgram program = assemble(
      listing, facts,
      options.map || options.on_board() || !options.sld.empty() ? Addresses::per_line : Addresses::extent,
      settings);
  for (const Diagnostic& warning : layout_of(program, listing, facts, settings, options.board))
    printer.report(warning);
  if (stop_for_warnings(printer, compile_options)) return 1;
  if (options.hex) write_whole_file(base + ".hex", hex_text(program));
  if (!options.upload_port.empty()) return run_upload(options, hex_text(program), program.map.org);
  if (options.bin) write_whole_file(base + ".bin", program.image);
  if (options.map) write_whole_file(base + ".map", map_text(program.map));
#if BASZ80_HAS_BOARD
  if (!options.sld.empty()) write_sld(options, program, printer);
  if (options.run) return run_board(options, program, printer);
  if (options.on_board()) return run_debugger(options, program, printer);
#endif
  return 0;
}

}  // namespace basz80
