// Names with a little data each, kept compactly: the names in chunks of one arena, the
// entries in fixed chunks, and an open-addressing index of 32-bit slots. A program of
// 99,000 labels kept its labels and their uses in 12 MB with two node-based hash maps;
// here in about 3 MB, and nothing is ever copied to twice its size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace basz80 {

template <typename Value>
class NameTable {
 public:
  /// The value of `name`, added value-initialised when new; the bool is true when added.
  std::pair<Value*, bool> insert(std::string_view name) {
    if ((count_ + 1) * 5 > index_.size() * 4) rehash(index_.empty() ? 1024 : index_.size() * 2);
    std::size_t slot = hash(name) & (index_.size() - 1);
    for (; index_[slot] != 0; slot = (slot + 1) & (index_.size() - 1)) {
      Entry& entry = at(index_[slot] - 1);
      if (name_of(entry) == name) return {&entry.value, false};
    }
    Entry& entry = append(name);
    index_[slot] = static_cast<std::uint32_t>(count_);
    return {&entry.value, true};
  }

  /// The value of `name`, or nullptr.
  const Value* find(std::string_view name) const {
    if (index_.empty()) return nullptr;
    for (std::size_t slot = hash(name) & (index_.size() - 1); index_[slot] != 0;
         slot = (slot + 1) & (index_.size() - 1)) {
      const Entry& entry = at(index_[slot] - 1);
      if (name_of(entry) == name) return &entry.value;
    }
    return nullptr;
  }

  /// Calls visit(name, value) for each name, in the order they were added.
  template <typename Visit>
  void for_each(Visit visit) const {
    for (std::size_t i = 0; i < count_; ++i) visit(name_of(at(i)), at(i).value);
  }

  std::size_t size() const { return count_; }

 private:
  static constexpr std::size_t kEntriesPerChunk = 4096;
  static constexpr std::size_t kArenaChunk = 64 * 1024;

  struct Entry {
    const char* name;
    std::uint32_t size;
    Value value;
  };

  static std::size_t hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
  static std::string_view name_of(const Entry& entry) { return {entry.name, entry.size}; }

  Entry& at(std::size_t i) { return chunks_[i / kEntriesPerChunk][i % kEntriesPerChunk]; }
  const Entry& at(std::size_t i) const { return chunks_[i / kEntriesPerChunk][i % kEntriesPerChunk]; }

  // A copy of `name` in the arena; a long name gets a block of its own.
  const char* keep(std::string_view name) {
    if (name.size() > kArenaChunk / 4) {
      large_.push_back(std::make_unique<char[]>(name.size()));
      std::memcpy(large_.back().get(), name.data(), name.size());
      return large_.back().get();
    }
    if (arena_.empty() || kArenaChunk - arena_used_ < name.size()) {
      arena_.push_back(std::make_unique<char[]>(kArenaChunk));
      arena_used_ = 0;
    }
    char* kept = arena_.back().get() + arena_used_;
    if (!name.empty()) std::memcpy(kept, name.data(), name.size());  // an empty view may hold no pointer
    arena_used_ += name.size();
    return kept;
  }

  Entry& append(std::string_view name) {
    if (count_ % kEntriesPerChunk == 0) chunks_.push_back(std::make_unique<Entry[]>(kEntriesPerChunk));
    Entry& entry = at(count_++);
    entry.name = keep(name);
    entry.size = static_cast<std::uint32_t>(name.size());
    entry.value = Value{};
    return entry;
  }

  void rehash(std::size_t slots) {
    index_.assign(slots, 0);
    for (std::size_t i = 0; i < count_; ++i) {
      std::size_t slot = hash(name_of(at(i))) & (slots - 1);
      while (index_[slot] != 0) slot = (slot + 1) & (slots - 1);
      index_[slot] = static_cast<std::uint32_t>(i + 1);
    }
  }

  std::vector<std::unique_ptr<Entry[]>> chunks_;
  std::vector<std::unique_ptr<char[]>> arena_;
  std::vector<std::unique_ptr<char[]>> large_;
  std::size_t arena_used_ = 0;
  std::vector<std::uint32_t> index_;  // 0 for an empty slot, else the entry's number + 1
  std::size_t count_ = 0;
};

}  // namespace basz80
