#include "symbols/variables.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "codegen/emit.h"
#include "driver/compiler_state.h"
#include "driver/warnings.h"
#include "text/number.h"
#include "text/text.h"

namespace basz80 {

std::uint32_t VariableTable::hash(std::string_view name) {
  // Eight bytes at a time; the last word may overlap the one before it.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  const char* p = name.data();
  std::size_t n = name.size();
  std::uint64_t h = n * kMultiplier;
  auto mix = [&h](std::uint64_t word) {
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  };
  std::uint64_t word = 0;
  if (n >= 8) {
    for (; n > 8; n -= 8, p += 8) {
      std::memcpy(&word, p, 8);
      mix(word);
    }
    std::memcpy(&word, p + n - 8, 8);
    mix(word);
  } else if (n >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    mix(first | static_cast<std::uint64_t>(last) << 32);
  } else if (n > 0) {
    mix(static_cast<unsigned char>(p[0]) | static_cast<unsigned>(static_cast<unsigned char>(p[n / 2])) << 8 |
        static_cast<unsigned>(static_cast<unsigned char>(p[n - 1])) << 16);
  }
  return static_cast<std::uint32_t>(h >> 32);
}

std::size_t VariableTable::bucket_of(std::string_view name, std::uint32_t h) const {
  const std::size_t mask = buckets_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const Bucket& b = buckets_[i];
    if (b.slot < 0 || (b.hash == h && names_[static_cast<std::size_t>(b.slot)] == name)) return i;
  }
}

int VariableTable::first_slot(std::string_view name) const {
  return buckets_[bucket_of(name, hash(name))].slot;
}

int VariableTable::add(std::string_view name) {
  const int slot = variable_count();
  names_.emplace_back(name);
  if (operand_cache_.size() < names_.size()) operand_cache_.resize(names_.size() * 2);
  const std::uint32_t h = hash(name);
  Bucket& b = buckets_[bucket_of(name, h)];
  if (b.slot >= 0) return slot;  // a second declaration: the first slot stays the one found
  b = {h, slot};
  if (++distinct_ * 2 > buckets_.size()) {
    std::vector<Bucket> old(buckets_.size() * 2, Bucket{0, -1});
    old.swap(buckets_);
    for (const Bucket& moved : old)
      if (moved.slot >= 0)
        buckets_[bucket_of(names_[static_cast<std::size_t>(moved.slot)], moved.hash)] = moved;
  }
  return slot;
}

std::optional<int> VariableTable::find(std::string_view name) const {
  if (const int slot = first_slot(name); slot >= 0) return slot;
  // Slots not yet filled hold the empty name.
  if (name.empty() && variable_count() < table_capacity) return variable_count();
  return std::nullopt;
}

std::string_view VariableTable::build_operand(int slot, float ram_bottom) const {
  if (std::bit_cast<std::uint32_t>(ram_bottom) != cache_bottom_) {
    for (std::string& text : operand_cache_) text.clear();
    cache_bottom_ = std::bit_cast<std::uint32_t>(ram_bottom);
  }
  std::string& text = operand_cache_[static_cast<std::size_t>(slot)];
  if (text.empty()) {
    text.push_back('(');
    append_number(text, ram_bottom + static_cast<float>(slot));
    if (text[1] == ' ') text.erase(1, 1);
    text.push_back(')');
  }
  return text;
}

float variable_address(const Compilation& c, int slot) {
  return c.state.ram_bottom + static_cast<float>(slot);
}

std::string_view address_operand(const Compilation& c, int slot) {
  return c.variables.address_operand(slot, c.state.ram_bottom);
}

std::optional<int> find_variable(const Compilation& c, std::string_view name) {
  return c.variables.find(name);
}

void declare_variable(Compilation& c, std::string_view name) {
  if (c.variables.contains(name)) {
    std::string message = "variabile \"";
    message.append(name);
    message.append("\" già dichiarata: riceve un secondo indirizzo mai usato");
    warn(c, message);
  }
  const int slot = c.variables.add(name);
  Sink& sink = begin_line(c);
  sink.write("; variabile > ");
  sink.write(name);
  sink.write(" < allocata in ");
  sink.write_number(variable_address(c, slot));
  sink.end_line();
}

void compile_static(Compilation& c, std::string_view argument) {
  if (c.state.start_seen == 1) {
    warn(c, "static dopo start viene ignorato");
    return;
  }
  const int p = find_text(1, argument, "=");
  if (p == 0) fail(c, "manca \"=\" nell'istruzione static");
  note_constant(c, left_text(argument, p - 1));
  emit_equate(c, left_text(argument, p - 1), right_text(argument, static_cast<int>(argument.size()) - p));
}

}  // namespace basz80
