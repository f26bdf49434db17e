#include "text/sink.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "text/block_writer.h"
#include "text/failure.h"
#include "text/number.h"
#include "text/output_file.h"

namespace basz80 {

using sink_detail::kZone;
using sink_detail::kZoneWidth;

Sink::Sink(std::FILE* file, std::string name) : file_(file), name_(std::move(name)), threaded_(true) {
  grow(kFlushSize + (1 << 16));
  flush_at_ = kFlushSize;
}

Sink::Sink() = default;
Sink::Sink(Sink&&) noexcept = default;
Sink& Sink::operator=(Sink&&) noexcept = default;
Sink::~Sink() = default;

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
  // In blocks that fill the buffer up to where a file sink writes it out, so that the
  // buffer does not grow.
  while (!lines.empty()) {
    const std::size_t room = flush_at_ > size_ ? std::min(flush_at_ - size_, kFlushSize) : 1;
    std::size_t take = std::min(lines.size(), room);
    while (take < lines.size() && lines[take - 1] != '\n') ++take;
    note_line_length(take);
    write(lines.substr(0, take));
    lines.remove_prefix(take);
    line_ended();
  }
}

void Sink::write_lines_of(Sink& other) {
  if (other.spilled()) {
    read_lines_from(other.rewound_spill());
    return;
  }
  // Straight to the file when no block is on its way there: the lines need no copy.
  if (file_ == nullptr || size_ != line_start_ || writer_ != nullptr) {
    write_lines(other.completed());
    return;
  }
  flush();
  write_to_file(other.completed());
}

void Sink::read_lines_from(std::FILE* from) {
  constexpr std::size_t kLeast = 1 << 16;
  for (;;) {
    // Up to where a file sink writes its buffer out, which a line longer than that
    // passes by a little at a time.
    const std::size_t room = std::clamp(flush_at_ > size_ ? flush_at_ - size_ : 0, kLeast, kFlushSize);
    char* out = reserve(room);
    const std::size_t got = std::fread(out, 1, room, from);
    if (got == 0) break;
    size_ += got;
    note_line_length(got);
    std::size_t end = got;
    while (end > 0 && out[end - 1] != '\n') --end;
    if (end == 0) continue;
    line_start_ = static_cast<std::size_t>(out + end - data_.get());
    if (size_ >= flush_at_) pass_on();
  }
  if (std::ferror(from))
    throw CompileError("errore di lettura del file temporaneo delle subroutine", kNoLine);
}

std::FILE* Sink::rewound_spill() {
  flush();
  std::rewind(file_);
  return file_;
}

void Sink::write_to_file(std::string_view bytes) {
  write_block(file_, name_, bytes, file_ != spill_.get() ? copy_ : nullptr);
  if (!bytes.empty()) flushed_ = true;
}

bool Sink::start_writer() {
  if (writer_ != nullptr) return true;
  if (!threaded_) return false;
  try {
    writer_ = std::make_unique<BlockWriter>(file_, name_, copy_);
    return true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  threaded_ = false;  // no thread to be had (a tight limit): the lines are written at once
  return false;
}

void Sink::pass_on() {
  if (!start_writer()) {
    flush();
    return;
  }
  // The full buffer goes to the thread whole, and a free one takes the unfinished line.
  Block next = writer_->free_block(capacity_);
  const std::size_t partial = size_ - line_start_;
  std::memcpy(next.data.get(), data_.get() + line_start_, partial);
  writer_->write(Block{Bytes(data_.release()), capacity_, line_start_});
  data_.reset(next.data.release());
  capacity_ = next.capacity;
  size_ = partial;
  line_start_ = 0;
  flushed_ = true;
}

void Sink::flush() {
  if (writer_ != nullptr) {
    // The thread ends here, even when a write failed: the file is idle from now on.
    const std::unique_ptr<BlockWriter> writer = std::move(writer_);
    writer->finish();
  }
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
