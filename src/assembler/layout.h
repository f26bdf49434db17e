// The memory layout of an assembled program: code, variables and stack kept apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assembler/address_map.h"
#include "assembler/assembler.h"
#include "profiles/profiles.h"
#include "text/diagnostic.h"

namespace basz80 {

/// An address as messages and the map write it: "32768 (8000h)".
std::string address_text(std::uint32_t address);

/// Checks that the code [org, code_end), the variables [rambottom, rambottom + count)
/// and the stack below ramtop stay apart and inside 64 KiB. Throws CompileError for a
/// program that would overwrite itself; returns the warnings (of the kind memory, at a
/// line of the source, whose file they leave empty).
/// With a `board` whose RAM is known, code outside that RAM is an error, and variables
/// or a stack outside it are warnings (instead of the warnings about the first 256 bytes).
std::vector<Diagnostic> check_layout(const AddressMap& map, const ProgramFacts& facts,
                                     const profiles::BoardProfile* board = nullptr);

}  // namespace basz80
