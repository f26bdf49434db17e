// Reads source lines: CR or CR LF ends a line, a lone LF is a character, 0x1A ends
// the file and 0x00 bytes are dropped.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace basz80 {

class LineReader {
 public:
  /// Reads from bytes held by the caller, which must outlive the reader.
  explicit LineReader(std::string_view bytes);
  /// Reads from an open file, a large block at a time.
  explicit LineReader(std::FILE* file);

  /// True when no further byte can be read or the next byte is 0x1A.
  bool at_end();
  /// Reads the next line into `line`; at the end of the file the run ends.
  void read_line(std::string& line);

 private:
  bool fill() { return position_ < data_.size() ? !stopped_ : refill(); }
  bool refill();
  int peek();

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::string_view data_;
  std::size_t position_ = 0;
  bool stopped_ = false;  // end of file or 0x1A seen
};

}  // namespace basz80
