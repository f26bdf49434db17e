#include "driver/toolchain.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "assembler/layout.h"
#include "assembler/map_text.h"
#include "core/compilation.h"
#include "statements/checks.h"
#include "support/routines.h"
#include "text/failure.h"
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

void print_line(std::FILE* stream, const std::string& line) { std::fprintf(stream, "%s\n", line.c_str()); }

std::string message_of(const CompileError& error, const std::string& source_name) {
#if BASZ80_HAS_BOARD
  return board::error_message(error, source_name);
#else
  if (error.line() > 0) return source_name + ":" + std::to_string(error.line()) + ": errore: " + error.what();
  return std::string("basz80: errore: ") + error.what();
#endif
}

// Removes an older output, so that a failed run leaves none that could be loaded by mistake.
void remove_stale(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

bool has_board() { return BASZ80_HAS_BOARD != 0; }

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
  for (const auto& [name, value] : c.constant_values)
    facts.constants.push_back({name, std::string(trim(value)), 0});
}

bool parse_address(const std::string& text, std::uint32_t& address) {
  const std::optional<std::int64_t> value = assembler_number(text);
  if (!value || *value < 0 || *value > 0xFFFF) return false;
  address = static_cast<std::uint32_t>(*value);
  return true;
}

int run_toolchain(const ToolchainOptions& options, const Listing& listing, const ProgramFacts& facts,
                  const std::string& base, const std::string& source_name, bool warnings_are_errors,
                  bool warnings) {
  remove_outputs(options, base);
  try {
    const AssemblerSettings settings = AssemblerSettings::from_environment();
    std::optional<AssembledProgram> binary;
    std::optional<AssembledProgram> hex;
    if (options.bin || options.run || options.map)
      binary = assemble(listing, facts, ImageFormat::binary, settings);
    if (options.hex) hex = assemble(listing, facts, ImageFormat::intel_hex, settings);
    const AddressMap& map = binary ? binary->map : hex->map;
    bool warned = false;
    for (const LayoutWarning& w : check_layout(map, facts)) {
      if (!warnings) continue;
      warned = true;
      const std::string where =
          w.line > 0 ? source_name + ":" + std::to_string(w.line) : std::string("basz80");
      print_line(stderr, where + ": avviso: " + w.text + " [-W" + w.name + "]");
    }
    if (warned && warnings_are_errors) {
      print_line(stderr, "basz80: errore: avvisi trattati come errori (-Werror)");
      return 1;
    }
    if (hex) write_whole_file(base + ".hex", hex->image);
    if (options.bin) write_whole_file(base + ".bin", binary->image);
    if (options.map) write_whole_file(base + ".map", map_text(map));
#if BASZ80_HAS_BOARD
    if (options.run) return run_board(options, *binary, source_name);
#endif
    return 0;
  } catch (const CompileError& error) {
    print_line(stderr, message_of(error, source_name));
    return 1;
  }
}

}  // namespace basz80
