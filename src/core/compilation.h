// Everything one compilation keeps between statements.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics.h"
#include "core/line_model.h"
#include "core/options.h"
#include "symbols/variables.h"
#include "text/line_reader.h"
#include "text/sink.h"

namespace basz80 {

/// Where generated lines go; the values are the file channels of the classic compiler.
enum class Channel : std::int16_t {
  listing = 2,
  subroutines = 3,  ///< the subroutine section, appended after the main program
};

/// The program-wide counters, flags and settings. Counters are 16-bit and wrap.
struct CompilerState {
  float ram_top = 0;
  float ram_bottom = 0;
  bool start_seen = false;
  std::int16_t if_counter = 0;
  std::int16_t for_counter = 0;
  bool wait_used = false;
  bool multiply_used = false;
  bool divide_used = false;
  Channel output_channel = Channel::listing;
};

/// Raises a 16-bit counter by one, wrapping from 32767 to -32768.
inline void bump(std::int16_t& counter) {
  counter = static_cast<std::int16_t>(static_cast<std::uint16_t>(counter) + 1U);
}

/// One open if block.
struct IfEntry {
  std::string label_suffix;  ///< the if counter's digits, then one "e" per else so far
  std::int64_t line = 0;     ///< source line of the if statement
};

/// The open if blocks, innermost last.
struct IfLabelStack {
  std::vector<IfEntry> entries;
};

/// One open for loop.
struct LoopEntry {
  std::string label_suffix;
  std::string exit_text;  ///< the value that ends the loop, as the exit test names it
  std::string variable_name;
  std::int64_t line = 0;  ///< source line of the for statement
};

/// The open for loops, innermost last.
struct LoopStack {
  std::vector<LoopEntry> entries;
};

/// What the assembler step needs to know of the listing: where each line came from and
/// where the program's memory is. Kept only when the listing goes on to the assembler.
struct ListingFacts {
  bool enabled = false;
  /// Per line of the listing and of the subroutine section: the BASIC line, 0 for a line
  /// of no statement, or -1 - k for a line of support routine k.
  std::vector<std::int64_t> listing_origins;
  std::vector<std::int64_t> spool_origins;
  std::int64_t routine = 0;  ///< nonzero while a support routine is written
  std::int64_t ram_bottom_line = 0;
  std::int64_t ram_top_line = 0;
  std::int64_t start_line = 0;
  std::vector<std::int64_t> variable_lines;  ///< by slot
  std::vector<std::pair<std::string, std::int64_t>> labels;
};

/// One compilation: state, tables, sinks and the source being read.
struct Compilation {
  Compilation(LineReader& source_reader, Sink& listing_sink, Options opts, std::string name)
      : source(source_reader), listing(listing_sink), options(opts), source_name(std::move(name)) {}

  CompilerState state;
  VariableTable variables;
  IfLabelStack if_labels;
  LoopStack loops;

  LineReader& source;
  Sink& listing;
  Sink spool;  ///< subroutine bodies, appended after the main program
  Options options;
  std::string source_name;

  std::string raw_line;         ///< the line being compiled as read, for --annotate
  std::string built_statement;  ///< a statement the compiler forms itself, reused
  LineModel line_model;         ///< the record of the line being compiled, reused
  std::int64_t line_number = 0;
  bool annotation_pending = false;
  bool plain_line = false;  ///< the line being compiled holds no byte below 0x20 or from 0x80

  /// The value text of each constant whose equate was written, by its trimmed name;
  /// a later definition replaces an earlier one.
  std::map<std::string, std::string, std::less<>> constant_values;

  std::string open_sub_name;  ///< the last sub opened while its section is open
  std::int64_t open_sub_line = 0;

  ListingFacts facts;
  std::vector<Warning> warnings;
  WarningReport warning_report;
  WarningNames names;

  int if_depth() const { return static_cast<int>(if_labels.entries.size()); }
  int loop_depth() const { return static_cast<int>(loops.entries.size()); }

  /// The sink that generated lines go to now.
  Sink& out() { return state.output_channel == Channel::subroutines ? spool : listing; }
};

/// Address of a slot: ram_bottom + slot, in single precision.
inline float variable_address(const Compilation& c, int slot) {
  return c.state.ram_bottom + static_cast<float>(slot);
}
/// "(" address ")" for a slot, the form of a memory operand.
inline OperandText address_operand(const Compilation& c, int slot) {
  return c.variables.address_operand(slot, c.state.ram_bottom);
}
/// The slot of `name`, if declared.
inline std::optional<int> find_variable(const Compilation& c, std::string_view name) {
  return c.variables.find(name);
}

/// Reads the next source line and counts it; the bytes stay valid until the next line
/// is read.
inline LineBytes read_source_line(Compilation& c) {
  ++c.line_number;
  return c.source.next_line();
}

}  // namespace basz80
