#include "text/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/failure.h"
#include "text/portable.h"
#include "text/swar.h"
#include "text/text.h"

namespace basz80 {

namespace {

constexpr std::size_t kBlockSize = 1 << 18;
constexpr std::size_t kSmallestBlock = 1 << 12;
// The buffer holds kPadding bytes more than its capacity, for scans that read ahead.
constexpr std::size_t kPadding = 16;

// Every byte that ends or changes a line is at most 0x1A.
bool is_special(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x1A && (u == '\r' || u == '\n' || u == 0 || u == 0x1A);
}

// The first byte at or after `p` that is at most 0x1A, or `end`. Eight bytes at a time,
// against a byte loop: 178.1 M -> 174.1 M instructions on the long 10^4 source, and
// 435.4 M -> 261.9 M with BASZ80_PORTABLE, where every line goes this way.
const char* skip_plain_bytes(const char* p, const char* end) {
  while (end - p >= 8) {
    if (const std::uint64_t low = swar::bytes_below(swar::load8(p), 0x1B); low != 0) {
      if constexpr (swar::kLittleEndian) return p + swar::first_flagged(low);
      break;
    }
    p += 8;
  }
  while (p != end && static_cast<unsigned char>(*p) > 0x1A) ++p;
  return p;
}

// The first special byte at or after `p`, or `end`.
const char* find_special(const char* p, const char* end) {
  for (;;) {
    p = skip_plain_bytes(p, end);
    if (p == end || is_special(*p)) return p;
    ++p;
  }
}

[[noreturn]] void fail_line_too_long() { throw CompileError("riga più lunga di 32767 caratteri"); }

}  // namespace

// Bytes in memory need no larger buffer than they are: a small source costs a small
// allocation. Any capacity reads every line; a line longer than half of it is put
// together piece by piece.
LineReader::LineReader(std::string_view bytes)
    : memory_(bytes), capacity_(std::clamp(bytes.size(), kSmallestBlock, kBlockSize)) {
  buffer_ = portable::make_unique_for_overwrite<char[]>(capacity_ + kPadding);
}

LineReader::LineReader(std::FILE* file)
    : file_(file),
      buffer_(portable::make_unique_for_overwrite<char[]>(kBlockSize + kPadding)),
      capacity_(kBlockSize) {}

bool LineReader::refill() {
  if (stopped_) return false;
  if (!exhausted_ && (position_ != 0 || end_ != capacity_)) {
    if (position_ != 0) {
      std::memmove(buffer_.get(), buffer_.get() + position_, end_ - position_);
      end_ -= position_;
      position_ = 0;
    }
    std::size_t got = 0;
    if (file_ != nullptr) {
      got = std::fread(buffer_.get() + end_, 1, capacity_ - end_, file_);
      if (got == 0 && std::ferror(file_)) throw CompileError("errore di lettura del sorgente");
    } else {
      got = std::min(memory_.size(), capacity_ - end_);
      std::memcpy(buffer_.get() + end_, memory_.data(), got);
      memory_.remove_prefix(got);
    }
    end_ += got;
    if (got == 0) exhausted_ = true;
    if (!started_) {
      started_ = true;
      if (end_ >= 3 && std::memcmp(buffer_.get(), "\xEF\xBB\xBF", 3) == 0) position_ = 3;
    }
    std::memset(buffer_.get() + end_, 0, kPadding);  // what a scan reads past the end is defined
  }
  return position_ < end_;
}

LineBytes LineReader::next_line_in_general() {
  if (at_end()) throw CompileError("fine del sorgente inattesa");
  // A usual line cut by the end of the buffer, or not read yet, is whole after a read.
  for (bool refilled = false;; refilled = true) {
    if (LineBytes line; take_plain_line(line)) return line;
    const char* p = find_special(buffer_.get() + position_, buffer_.get() + end_);
    const bool cut = p == buffer_.get() + end_ || (*p == '\r' && p + 1 == buffer_.get() + end_);
    // Read on only where the line found so far leaves room in the buffer.
    if (refilled || !cut || exhausted_ || end_ - position_ > capacity_ / 2) break;
    refill();
  }
  return assemble_line();
}

LineBytes LineReader::assemble_line() {
  assembled_.clear();
  std::string& line = assembled_;
  std::size_t read = 0;  // bytes of the line as read, the dropped 0x00 bytes included
  for (;;) {
    if (position_ == end_ && !refill()) break;
    const char* begin = buffer_.get() + position_;
    const char* end = buffer_.get() + end_;
    const char* p = find_special(begin, end);
    line.append(begin, p);
    position_ += static_cast<std::size_t>(p - begin);
    read += static_cast<std::size_t>(p - begin);
    if (read > kMaxTextLength) fail_line_too_long();
    if (p == end) continue;
    const char c = *p;
    if (c == kEndOfFile) {
      stopped_ = true;
      break;
    }
    ++position_;
    if (c == '\0') {
      if (++read > kMaxTextLength) fail_line_too_long();
      continue;
    }
    if (c == '\r' && (position_ < end_ || refill()) && buffer_[position_] == '\n') ++position_;
    break;
  }
  return {line.data(), line.size(), true};
}

}  // namespace basz80
