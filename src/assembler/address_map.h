// What an assembled program occupies in the Z80's memory, and which BASIC line each
// piece of it came from. The assembler step fills it in; the layout check, the map
// file and the board simulator read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace basz80 {

/// Bytes [begin, end) of the image that one BASIC line (or one support routine) produced.
struct CodeRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;  ///< exclusive; may reach 65536
  std::int64_t line = 0;  ///< the BASIC line; 0 when the bytes belong to a routine
  std::string routine;    ///< "_wait", "_mtp88", "_div88" for the support routines, else empty
};

/// A named address: a variable, a label or a sub.
struct NamedAddress {
  std::string name;
  std::uint32_t address = 0;
  std::int64_t line = 0;  ///< the BASIC line that declared or defined it
};

/// A constant defined by static, as the listing writes it.
struct NamedValue {
  std::string name;
  std::string value;
  std::int64_t line = 0;
};

struct AddressMap {
  std::uint32_t org = 0;  ///< the program's first address, where it starts
  /// The address of the image's first byte, when an ORG in an asm block put bytes below
  /// org (pasmo's binary starts at the lowest address it filled); org when unset.
  std::optional<std::uint32_t> image_begin;
  std::uint32_t code_end = 0;   ///< one past the last byte of code; the image is [org, code_end)
  std::vector<CodeRange> code;  ///< in address order, ranges that produced no bytes left out
  std::vector<NamedAddress> variables;
  std::vector<NamedAddress> labels;  ///< label statements and subs
  std::vector<NamedValue> constants;
  std::optional<std::uint32_t> ram_bottom;  ///< set by rambottom
  std::optional<std::uint32_t> stack_top;   ///< ramtop, when start loads SP with it
  std::int64_t stack_line = 0;              ///< the start line that set SP

  /// The range holding `address`, or nullptr.
  const CodeRange* find(std::uint32_t address) const {
    for (const CodeRange& range : code)
      if (address >= range.begin && address < range.end) return &range;
    return nullptr;
  }
};

}  // namespace basz80
