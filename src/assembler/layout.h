// The memory layout of an assembled program: code, variables and stack kept apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assembler/address_map.h"
#include "assembler/assembler.h"

namespace basz80 {

/// A warning about the layout, for the driver to show at `line` with its name.
struct LayoutWarning {
  std::int64_t line = 0;  ///< the BASIC line; 0 for none
  std::string text;
  std::string name;  ///< the short name of the warning group, shown as [-Wname]
};

/// The warning group of every layout warning.
inline constexpr const char* kLayoutWarningName = "memoria";

/// An address as messages and the map write it: "32768 (8000h)".
std::string address_text(std::uint32_t address);

/// Checks that the code [org, code_end), the variables [rambottom, rambottom + count)
/// and the stack below ramtop stay apart and inside 64 KiB. Throws CompileError for a
/// program that would overwrite itself; returns the warnings.
std::vector<LayoutWarning> check_layout(const AddressMap& map, const ProgramFacts& facts);

}  // namespace basz80
