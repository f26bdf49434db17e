// Byte variables: names in numbered slots; slot i lives at ram_bottom + i.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  bool contains(std::string_view name) const { return first_slot_.find(name) != first_slot_.end(); }
  int variable_count() const { return static_cast<int>(names_.size()); }
  const std::string& name(int slot) const { return names_[static_cast<std::size_t>(slot)]; }
  /// "(" address ")" of a slot for the given ram_bottom; kept until ram_bottom changes.
  const std::string& address_operand(int slot, float ram_bottom) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const {
      std::size_t h = 14695981039346656037ULL;  // FNV-1a: names are short
      for (char ch : s) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
      return h;
    }
  };
  std::vector<std::string> names_;
  std::unordered_map<std::string, int, Hash, std::equal_to<>> first_slot_;
  mutable std::vector<std::string> operand_cache_;
  mutable float cache_bottom_ = 0;
};

/// Address of a slot: ram_bottom + slot, in single precision.
float variable_address(const Compilation& c, int slot);
/// "(" address ")" for a slot, the form of a memory operand.
std::string address_operand(const Compilation& c, int slot);
/// The slot of `name`, if declared.
std::optional<int> find_variable(const Compilation& c, std::string_view name);
/// A declared name becomes its memory operand; anything else stays as written.
std::string operand_text(const Compilation& c, std::string_view name);

// declare NAME
void declare_variable(Compilation& c, std::string_view name);
// static NAME=VALUE
void compile_static(Compilation& c, std::string_view argument);

}  // namespace basz80
