// Everything one compilation keeps between statements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics.h"
#include "core/options.h"
#include "symbols/variables.h"
#include "text/line_reader.h"
#include "text/sink.h"

namespace basz80 {

/// The program-wide counters, flags and settings. Counters are 16-bit and wrap.
struct CompilerState {
  float ram_top = 0;
  float ram_bottom = 0;
  std::int16_t start_seen = 0;
  std::int16_t if_counter = 0;
  std::int16_t for_counter = 0;
  std::int16_t wait_used = 0;
  std::int16_t multiply_used = 0;
  std::int16_t divide_used = 0;
  std::int16_t output_channel = 2;  ///< 2 the listing, 3 the subroutine section
};

/// Raises a 16-bit counter by one, wrapping from 32767 to -32768.
inline void bump(std::int16_t& counter) {
  counter = static_cast<std::int16_t>(static_cast<std::uint16_t>(counter) + 1U);
}

/// One open if block.
struct IfEntry {
  std::string label_suffix;  ///< the if counter's digits, then one "e" per else so far
  int line = 0;              ///< source line of the if statement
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
  int line = 0;  ///< source line of the for statement
};

/// The open for loops, innermost last.
struct LoopStack {
  std::vector<LoopEntry> entries;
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
  int line_number = 0;
  bool annotation_pending = false;

  std::string open_sub_name;  ///< the last sub opened while its section is open
  int open_sub_line = 0;

  std::vector<Warning> warnings;
  WarningReport warning_report;
  WarningNames names;

  int if_depth() const { return static_cast<int>(if_labels.entries.size()); }
  int loop_depth() const { return static_cast<int>(loops.entries.size()); }

  /// The sink that generated lines go to now.
  Sink& out() { return state.output_channel == 3 ? spool : listing; }
};

/// Address of a slot: ram_bottom + slot, in single precision.
inline float variable_address(const Compilation& c, int slot) {
  return c.state.ram_bottom + static_cast<float>(slot);
}
/// "(" address ")" for a slot, the form of a memory operand.
inline std::string_view address_operand(const Compilation& c, int slot) {
  return c.variables.address_operand(slot, c.state.ram_bottom);
}
/// The slot of `name`, if declared.
inline std::optional<int> find_variable(const Compilation& c, std::string_view name) {
  return c.variables.find(name);
}

/// Reads the next source line, counts it and folds it; the text is valid until the
/// next line is read.
inline std::string_view read_folded_line(Compilation& c) {
  ++c.line_number;
  const LineBytes line = c.source.next_line();
  if (line.needs_fold) fold_case(line.data, line.size);
  return line;
}

}  // namespace basz80
