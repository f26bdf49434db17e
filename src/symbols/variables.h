// Byte variables: names in numbered slots; slot i lives at ram_bottom + i.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/portable.h"
#include "text/swar.h"
#include "text/text.h"

namespace basz80 {

/// An operand as the listing writes it: a variable's "(" address ")", held by value so
/// that it stays valid whatever the table does next, or the operand's own text.
class OperandText {
 public:
  OperandText() = default;
  /// The operand's own text, which the caller keeps alive.
  static OperandText as_written(std::string_view text) {
    OperandText operand;
    operand.written_ = text;
    return operand;
  }
  /// A copy of an address text.
  static OperandText address(std::string_view text) {
    OperandText operand;
    operand.size_ = static_cast<std::uint8_t>(std::min(text.size(), sizeof operand.address_));
    std::memcpy(operand.address_, text.data(), operand.size_);
    operand.owned_ = true;
    return operand;
  }
  std::string_view view() const { return owned_ ? std::string_view(address_, size_) : written_; }
  bool empty() const { return view().empty(); }

 private:
  std::string_view written_;
  char address_[24] = {};  // "(" and ")" around at most 15 characters of a number
  std::uint8_t size_ = 0;
  bool owned_ = false;
};

/// The declared names. A search examines the slots 0 to
/// max(table_capacity, variable_count) - 1; slots never filled hold the empty name.
class VariableTable {
 public:
  static constexpr int table_capacity = 10;

  /// Stores `name` in the next slot; returns the slot.
  int add(std::string_view name);
  /// The lowest slot holding exactly `name`.
  std::optional<int> find(std::string_view name) const {
    if (const int slot = first_slot(name); slot >= 0) return slot;
    // Slots not yet filled hold the empty name.
    if (name.empty() && variable_count() < table_capacity) return variable_count();
    return std::nullopt;
  }
  bool contains(std::string_view name) const { return first_slot(name) >= 0; }
  int variable_count() const { return static_cast<int>(names_.size()); }
  /// The name in `slot`.
  std::string_view name(int slot) const { return names_[static_cast<std::size_t>(slot)]; }
  /// "(" address ")" of a slot for the given ram_bottom.
  OperandText address_operand(int slot, float ram_bottom) const {
    if (portable::bit_cast<std::uint32_t>(ram_bottom) == cache_bottom_) {
      const OperandText& text = operand_cache_[static_cast<std::size_t>(slot)];
      if (!text.empty()) return text;
    }
    return build_operand(slot, ram_bottom);
  }

 private:
  // Open addressing over the distinct names: each bucket holds the first slot of one
  // name, or -1.
  struct Bucket {
    std::uint32_t hash;
    std::int32_t slot;
  };
  OperandText build_operand(int slot, float ram_bottom) const;
  static std::uint32_t hash(std::string_view name) {
    // Eight bytes at a time: std::hash 94.18 M -> 89.47 M instructions on the 10^5 mix.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    const char* p = name.data();
    const std::size_t n = name.size();
    std::uint64_t h = n * kMultiplier;
    auto mix = [&h](std::uint64_t word) {
      h = (h ^ word) * kMultiplier;
      h ^= h >> 29;
    };
    if (n >= 8) {
      swar::any_word(n, [&](std::size_t at) {
        mix(swar::load8(p + at));
        return false;
      });
    } else if (n >= 4) {
      mix(swar::load4(p) | static_cast<std::uint64_t>(swar::load4(p + n - 4)) << 32);
    } else if (n > 0) {
      mix(static_cast<unsigned char>(p[0]) |
          static_cast<unsigned>(static_cast<unsigned char>(p[n / 2])) << 8 |
          static_cast<unsigned>(static_cast<unsigned char>(p[n - 1])) << 16);
    }
    return static_cast<std::uint32_t>(h >> 32);
  }
  /// The bucket of `name`, or the empty bucket where it would go.
  std::size_t bucket_of(std::string_view name, std::uint32_t h) const {
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Bucket& b = buckets_[i];
      if (b.slot < 0 || (b.hash == h && same_text(names_[static_cast<std::size_t>(b.slot)], name))) return i;
    }
  }
  int first_slot(std::string_view name) const { return buckets_[bucket_of(name, hash(name))].slot; }

  std::vector<std::string> names_;
  std::vector<Bucket> buckets_ = std::vector<Bucket>(64, Bucket{0, -1});
  std::size_t distinct_ = 0;
  // By slot, for the ram_bottom whose bits are cache_bottom_; an empty text is not
  // built yet. Resized only by add(), so that a statement's operands stay in place.
  mutable std::vector<OperandText> operand_cache_ = std::vector<OperandText>(table_capacity);
  mutable std::uint32_t cache_bottom_ = 0;
};

// variable_address, address_operand and find_variable are in core/compilation.h.

}  // namespace basz80
