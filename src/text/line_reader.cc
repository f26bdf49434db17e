#include "text/line_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "text/failure.h"
#include "text/text.h"

namespace basz80 {

namespace {

constexpr std::size_t kBlockSize = 1 << 18;
constexpr char kEndOfFile = 0x1A;

// Every byte that ends or changes a line is at most 0x1A.
bool is_special(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x1A && (u == '\r' || u == '\n' || u == 0 || u == 0x1A);
}

// The first byte at or after `p` that is at most 0x1A, or `end`; eight bytes at a time.
const char* skip_plain_bytes(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // Flags bytes below 0x1B; the lowest flag always marks a real one.
    const std::uint64_t low = (word - 0x1B * kOnes) & ~word & kHigh;
    if (low != 0) {
      if constexpr (std::endian::native == std::endian::little) return p + (std::countr_zero(low) >> 3);
      break;
    }
    p += 8;
  }
  while (p != end && static_cast<unsigned char>(*p) > 0x1A) ++p;
  return p;
}

}  // namespace

LineReader::LineReader(std::string_view bytes) : data_(bytes) {}

LineReader::LineReader(std::FILE* file)
    : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kBlockSize)) {}

bool LineReader::refill() {
  if (stopped_) return false;
  if (position_ < data_.size()) return true;
  if (file_ != nullptr) {
    std::size_t got = std::fread(buffer_.get(), 1, kBlockSize, file_);
    if (got == 0 && std::ferror(file_)) throw CompileError("errore di lettura del sorgente");
    data_ = std::string_view(buffer_.get(), got);
    position_ = 0;
    if (got > 0) return true;
  }
  stopped_ = true;
  return false;
}

int LineReader::peek() {
  if (!fill()) return -1;
  char c = data_[position_];
  if (c == kEndOfFile) {
    stopped_ = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

bool LineReader::at_end() { return peek() < 0; }

void LineReader::read_line(std::string& line) {
  if (at_end()) throw CompileError("fine del sorgente inattesa");
  line.clear();
  for (;;) {
    if (!fill()) return;
    const char* begin = data_.data() + position_;
    const char* end = data_.data() + data_.size();
    const char* p = begin;
    for (;;) {
      p = skip_plain_bytes(p, end);
      if (p == end || is_special(*p)) break;
      ++p;
    }
    line.append(begin, p);
    position_ += static_cast<std::size_t>(p - begin);
    if (line.size() > kMaxTextLength) throw CompileError("riga più lunga di 32767 caratteri");
    if (p == end) continue;
    char c = *p;
    if (c == kEndOfFile) {
      stopped_ = true;
      return;
    }
    ++position_;
    if (c == '\0') continue;
    if (c == '\n' || (!line.empty() && line.back() == '\n')) {
      // A line feed, and a carriage return right after a stored line feed, are characters.
      line.push_back(c);
      if (line.size() > kMaxTextLength) throw CompileError("riga più lunga di 32767 caratteri");
      continue;
    }
    if (peek() == '\n') ++position_;
    return;
  }
}

}  // namespace basz80
