// Word-at-a-time primitives: eight bytes of a text tested or compared in one 64-bit word.
// Each user notes beside it the instructions it saves against the plain form, counted
// by valgrind --tool=callgrind on a Release build and the bench_gen sources, seed 1.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace basz80::swar {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
/// Only on a little-endian machine does the lowest set bit lie in the first byte.
inline constexpr bool kLittleEndian = std::endian::native == std::endian::little;

/// The eight bytes at `p`, which needs no alignment.
inline std::uint64_t load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}
/// Writes `word` as the eight bytes at `p`.
inline void store8(char* p, std::uint64_t word) { std::memcpy(p, &word, 8); }
/// The four bytes at `p`.
inline std::uint32_t load4(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

/// Bit 7 set in the bytes of `word` below `limit` (at most 0x80). A borrow may also flag
/// a byte after a flagged one, so only the lowest flag is certain.
constexpr std::uint64_t bytes_below(std::uint64_t word, unsigned limit) {
  return (word - limit * kOnes) & ~word & kHigh;
}
/// Bit 7 set in the bytes of `word` equal to `c`; only the lowest flag is certain.
constexpr std::uint64_t bytes_equal(std::uint64_t word, unsigned char c) {
  return bytes_below(word ^ (kOnes * c), 1);
}
/// Bit 7 set in exactly the bytes of `word` equal to `c`: no borrow runs between bytes,
/// so every flag is certain.
constexpr std::uint64_t exact_bytes_equal(std::uint64_t word, unsigned char c) {
  const std::uint64_t x = word ^ (kOnes * c);
  return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
}
/// True when a byte of `word` is from 0x80.
constexpr bool any_high(std::uint64_t word) { return (word & kHigh) != 0; }
/// The position in its word of the lowest flagged byte; `flags` is not 0 and the
/// machine is little-endian.
constexpr std::size_t first_flagged(std::uint64_t flags) {
  return static_cast<std::size_t>(std::countr_zero(flags)) >> 3;
}
/// Calls `visit(at)` for the words of a text of `n` bytes, n at least 8, at 0, 8, 16, ...
/// and last at n - 8, which may overlap the word before it: `visit` must not mind
/// seeing a byte twice. Stops at the first call that returns true and says whether one
/// did. Always inlined: a call per text costs more than the loop saves.
template <typename Visit>
[[gnu::always_inline]] inline bool any_word(std::size_t n, Visit visit) {
  for (std::size_t at = 0; at + 8 < n; at += 8)
    if (visit(at)) return true;
  return visit(n - 8);
}

}  // namespace basz80::swar
