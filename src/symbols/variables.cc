#include "symbols/variables.h"

#include <algorithm>
#include <cstring>

#include "text/number.h"
#include "text/portable.h"
#include "text/text.h"

namespace basz80 {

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

OperandText VariableTable::build_operand(int slot, float ram_bottom) const {
  if (portable::bit_cast<std::uint32_t>(ram_bottom) != cache_bottom_) {
    std::fill(operand_cache_.begin(), operand_cache_.end(), OperandText());
    cache_bottom_ = portable::bit_cast<std::uint32_t>(ram_bottom);
  }
  OperandText& cached = operand_cache_[static_cast<std::size_t>(slot)];
  if (cached.empty()) {
    std::string text = "(";
    append_number(text, ram_bottom + static_cast<float>(slot));
    if (text[1] == ' ') text.erase(1, 1);
    text.push_back(')');
    cached = OperandText::address(text);
  }
  return cached;
}

}  // namespace basz80
