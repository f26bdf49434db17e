// A memory image as Intel HEX text, record for record what pasmo writes with --hex,
// and right up to the last address of the Z80's memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace basz80 {

/// Addresses [begin, end) of a memory image that hold bytes.
struct ImageRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;  ///< exclusive; may reach 65536
};

/// The Intel HEX text of `bytes` loaded from address `first`: data records of at most
/// 16 bytes, counted from `first` (not aligned), then the end record `:00000001FF`.
/// Upper-case digits, each record ending in CR LF. Bytes past FFFFh are left out.
std::string intel_hex(std::uint32_t first, std::string_view bytes);

/// The same for only the bytes inside `ranges`: the addresses between them get no
/// record. Each run of ranges that overlap or touch is written as one range, from its
/// first address up, runs in address order; ranges are cut to the image and to FFFFh.
std::string intel_hex(std::uint32_t first, std::string_view bytes, const std::vector<ImageRange>& ranges);

}  // namespace basz80
