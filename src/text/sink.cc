#include "text/sink.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "text/failure.h"
#include "text/number.h"

namespace basz80 {

namespace {
constexpr std::size_t kFlushSize = 1 << 20;
}

Sink::Sink(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {
  buffer_.reserve(kFlushSize + (1 << 16));
}

void Sink::write_number(float value) {
  append_number(buffer_, value);
  buffer_.push_back(' ');
}

int Sink::column() const {
  unsigned column = 0;
  for (std::size_t i = line_start_; i < buffer_.size(); ++i) {
    auto c = static_cast<unsigned char>(buffer_[i]);
    if (c == '\r')
      column = 0;
    else if (c >= 0x20)
      column = (column + 1) & 0xFF;
  }
  return static_cast<int>(column);
}

void Sink::write_zone() {
  const int blanks = 14 - column() % 14;
  buffer_.append(static_cast<std::size_t>(blanks), ' ');
}

void Sink::end_line() {
  buffer_.append("\r\n");
  line_start_ = buffer_.size();
  if (file_ != nullptr && buffer_.size() >= kFlushSize) flush();
}

void Sink::flush() {
  if (file_ == nullptr || line_start_ == 0) return;
  if (std::fwrite(buffer_.data(), 1, line_start_, file_) != line_start_ || std::fflush(file_) != 0) {
    const char* reason = errno == ENOSPC ? "disco pieno" : std::strerror(errno);
    throw CompileError("errore di scrittura su \"" + name_ + "\": " + reason, kNoLine);
  }
  buffer_.erase(0, line_start_);
  line_start_ = 0;
  flushed_ = true;
}

void write_line(Sink& sink, std::string_view text) {
  sink.write(text);
  sink.end_line();
}

void write_instruction(Sink& sink, std::string_view text) {
  sink.write_zone();
  sink.write(text);
  sink.end_line();
}

}  // namespace basz80
