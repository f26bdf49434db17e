#include "text/sink.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "text/failure.h"
#include "text/number.h"
#include "text/output_file.h"

namespace basz80 {

using sink_detail::kZone;
using sink_detail::kZoneWidth;

Sink::Sink(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {
  grow(kFlushSize + (1 << 16));
  flush_at_ = kFlushSize;
}

void Sink::grow(std::size_t n) {
  // A sink that writes its lines out from flush_at_ bytes needs little more room than
  // that: doubling past it took the spilled subroutine section to 2 MB for 1 MB of lines.
  std::size_t doubled = capacity_ * 2;
  if (flush_at_ != SIZE_MAX) doubled = std::min(doubled, flush_at_ + flush_at_ / 8);
  const std::size_t capacity = std::max({doubled, size_ + n, std::size_t{1} << 12});
  void* data = std::realloc(data_.get(), capacity);
  if (data == nullptr) throw std::bad_alloc();
  data_.release();
  data_.reset(static_cast<char*>(data));
  capacity_ = capacity;
}

NumberItem::NumberItem(float value) {
  std::string text;
  append_number(text, value);
  text.push_back(' ');
  size_ = static_cast<std::uint8_t>(std::min(text.size(), sizeof text_));
  std::memcpy(text_, text.data(), size_);
}

int Sink::column() const {
  unsigned column = 0;
  for (std::size_t i = line_start_; i < size_; ++i) {
    auto c = static_cast<unsigned char>(data_.get()[i]);
    if (c == '\r')
      column = 0;
    else if (c >= 0x20)
      column = (column + 1) & 0xFF;
  }
  return static_cast<int>(column);
}

void Sink::write_zone() {
  write(std::string_view(kZone, kZoneWidth - static_cast<std::size_t>(column()) % kZoneWidth));
}

void Sink::write_lines(std::string_view lines) {
  // In blocks, so that a file sink never holds much more than one block.
  while (!lines.empty()) {
    std::size_t take = std::min(lines.size(), kFlushSize);
    while (take < lines.size() && lines[take - 1] != '\n') ++take;
    note_line_length(take);
    write(lines.substr(0, take));
    lines.remove_prefix(take);
    line_ended();
  }
}

void Sink::write_lines_of(Sink& other) {
  if (other.spilled()) {
    std::FILE* from = other.rewound_spill();
    std::string block;
    std::string pending;  // a line cut by the end of a block, for a sink in memory
    block.resize(kFlushSize / 4);
    if (file_ != nullptr) flush();
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), from)) > 0;) {
      const std::string_view bytes(block.data(), got);
      if (file_ != nullptr && size_ == line_start_) {
        write_to_file(bytes);
        continue;
      }
      pending += bytes;
      const std::size_t whole = pending.rfind('\n') + 1;
      write_lines(std::string_view(pending).substr(0, whole));
      pending.erase(0, whole);
    }
    if (std::ferror(from))
      throw CompileError("errore di lettura del file temporaneo delle subroutine", kNoLine);
    return;
  }
  // Straight to the file when there is one: the lines need no copy here.
  if (file_ == nullptr || size_ != line_start_) {
    write_lines(other.completed());
    return;
  }
  flush();
  write_to_file(other.completed());
}

std::FILE* Sink::rewound_spill() {
  flush();
  std::rewind(file_);
  return file_;
}

void Sink::write_to_file(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
    throw CompileError("errore di scrittura su \"" + name_ + "\": " + describe_errno(errno), kNoLine);
  }
  if (copy_ != nullptr && file_ != spill_.get()) copy_->append(bytes);
  if (!bytes.empty()) flushed_ = true;
}

void Sink::flush() {
  if (line_start_ == 0) return;
  if (file_ == nullptr) {
    if (flush_at_ == SIZE_MAX) return;  // held in memory
    spill_.reset(std::tmpfile());
    if (spill_ == nullptr)
      throw CompileError("impossibile creare il file temporaneo delle subroutine: " + describe_errno(errno),
                         kNoLine);
    file_ = spill_.get();
    name_ = "file temporaneo delle subroutine";
  }
  write_to_file(completed());
  std::memmove(data_.get(), data_.get() + line_start_, size_ - line_start_);
  size_ -= line_start_;
  line_start_ = 0;
  flushed_ = true;
}

void write_line(Sink& sink, std::string_view text) { sink.write_label_line(text); }

void write_instruction(Sink& sink, std::string_view text) { sink.write_instruction_line(text); }

}  // namespace basz80
