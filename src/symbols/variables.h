// Byte variables: names in numbered slots; slot i lives at ram_bottom + i.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace basz80 {

struct Compilation;

/// The declared names. A search examines the slots 0 to
/// max(table_capacity, variable_count) - 1; slots never filled hold the empty name.
class VariableTable {
 public:
  static constexpr int table_capacity = 10;

  /// Stores `name` in the next slot; returns the slot.
  int add(std::string_view name);
  /// The lowest slot holding exactly `name`.
  std::optional<int> find(std::string_view name) const;
  bool contains(std::string_view name) const { return first_slot(name) >= 0; }
  int variable_count() const { return static_cast<int>(names_.size()); }
  /// "(" address ")" of a slot for the given ram_bottom; the text stays valid until
  /// ram_bottom changes or a name is added.
  std::string_view address_operand(int slot, float ram_bottom) const {
    if (std::bit_cast<std::uint32_t>(ram_bottom) == cache_bottom_) {
      const std::string& text = operand_cache_[static_cast<std::size_t>(slot)];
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
  std::string_view build_operand(int slot, float ram_bottom) const;
  static std::uint32_t hash(std::string_view name);
  /// The bucket of `name`, or the empty bucket where it would go.
  std::size_t bucket_of(std::string_view name, std::uint32_t h) const;
  int first_slot(std::string_view name) const;

  std::vector<std::string> names_;
  std::vector<Bucket> buckets_ = std::vector<Bucket>(64, Bucket{0, -1});
  std::size_t distinct_ = 0;
  // By slot, for the ram_bottom whose bits are cache_bottom_; an empty text is not
  // built yet. Resized only by add(), so that a statement's operands stay in place.
  mutable std::vector<std::string> operand_cache_ = std::vector<std::string>(table_capacity);
  mutable std::uint32_t cache_bottom_ = 0;
};

/// Address of a slot: ram_bottom + slot, in single precision.
float variable_address(const Compilation& c, int slot);
/// "(" address ")" for a slot, the form of a memory operand.
std::string_view address_operand(const Compilation& c, int slot);
/// The slot of `name`, if declared.
std::optional<int> find_variable(const Compilation& c, std::string_view name);

// declare NAME
void declare_variable(Compilation& c, std::string_view name);
// static NAME=VALUE
void compile_static(Compilation& c, std::string_view argument);

}  // namespace basz80
