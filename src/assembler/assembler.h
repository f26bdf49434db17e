// From a listing in the pasmo syntax to the bytes a board loads: runs pasmo, maps its
// errors back to BASIC lines, and finds the address of every listing line.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assembler/address_map.h"
#include "assembler/pasmo_path.h"

namespace basz80 {

/// Where one listing line came from.
struct LineOrigin {
  std::int64_t line = 0;  ///< the BASIC line; 0 for routine lines and for ORG, END, headings
  std::string routine;    ///< "_wait", "_mtp88", "_div88" for support-routine lines, else empty
};

/// A listing in the pasmo syntax whose first line is `ORG n`, with each line's origin.
struct Listing {
  std::string text;                 ///< lines end with CR LF
  std::vector<LineOrigin> origins;  ///< origins[i] belongs to listing line i + 1
  std::uint32_t origin = 0;         ///< the n of the first line's ORG
};

/// A name and the BASIC line that defined it; its address comes from the assembler.
struct NamedLine {
  std::string name;
  std::int64_t line = 0;
};

/// What the compiler knows about the program's memory.
struct ProgramFacts {
  std::optional<std::uint32_t> ram_bottom;  ///< rambottom, when given
  std::int64_t ram_bottom_line = 0;
  std::optional<std::uint32_t> ram_top;  ///< ramtop, when given
  std::int64_t ram_top_line = 0;
  bool start_sets_stack = false;  ///< start loaded SP with ramtop (0 without one)
  std::int64_t start_line = 0;
  std::vector<NamedAddress> variables;  ///< in declaration order, with their addresses
  std::vector<NamedLine> labels;        ///< label statements and subs, as the listing names them
  std::vector<NamedValue> constants;    ///< static constants
};

/// How much the assembler step finds out about where the bytes are.
enum class Addresses {
  extent,    ///< the image and where it starts and ends: one run of pasmo on the listing
  per_line,  ///< also the bytes of each BASIC line and routine, and the labels: one run
             ///< on the listing with a label of basz80's own before each BASIC line
};

/// An assembled program.
struct AssembledProgram {
  std::string image;      ///< the bytes from map.org on, as pasmo's binary holds them (NAME.bin)
  AddressMap map;         ///< where the program is; with per_line, every address's BASIC line
  bool per_line = false;  ///< map.code names each line's bytes; else one range holds them all
};

/// Assembles `listing` with one run of pasmo and fills the address map as `addresses`
/// asks (per line also when an ORG inside the listing or code past 64 KiB needs it).
/// Throws CompileError at the BASIC line of the listing line pasmo rejects, or at line
/// 0 for a missing or failing assembler.
AssembledProgram assemble(const Listing& listing, const ProgramFacts& facts, Addresses addresses,
                          const AssemblerSettings& settings);

}  // namespace basz80
