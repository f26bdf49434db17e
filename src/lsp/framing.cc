#include "lsp/framing.h"

#include <cctype>
#include <optional>

namespace basz80::lsp {

namespace {

// One header line without its line end; nothing at the end of the stream.
std::optional<std::string> read_header(std::FILE* in) {
  std::string line;
  for (;;) {
    const int ch = std::getc(in);
    if (ch == EOF) {
      if (line.empty()) return std::nullopt;
      return line;
    }
    if (ch == '\n') break;
    if (line.size() < 4096) line.push_back(static_cast<char>(ch));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The value of a Content-Length header: digits only, at most 12 of them.
std::optional<std::size_t> length_of(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty() || value.size() > 12) return std::nullopt;
  std::size_t length = 0;
  for (char ch : value) {
    if (ch < '0' || ch > '9') return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(ch - '0');
  }
  return length;
}

}  // namespace

Frame read_frame(std::FILE* in) {
  std::optional<std::size_t> length;
  bool malformed = false;
  bool any = false;
  for (;;) {
    const std::optional<std::string> header = read_header(in);
    if (!header) return {any ? Frame::Status::malformed : Frame::Status::end, {}};
    if (header->empty()) {
      if (!any) continue;  // blank lines between frames
      break;
    }
    any = true;
    const std::size_t colon = header->find(':');
    if (colon == std::string::npos) {
      malformed = true;
      continue;
    }
    if (same_name(std::string_view(*header).substr(0, colon), "Content-Length")) {
      length = length_of(std::string_view(*header).substr(colon + 1));
      if (!length) malformed = true;
    }
  }
  if (!length) return {Frame::Status::malformed, {}};
  Frame frame;
  frame.status = malformed || *length > kMaxBody ? Frame::Status::malformed : Frame::Status::message;
  std::size_t left = *length;
  char block[65536];
  while (left > 0) {
    const std::size_t n = std::fread(block, 1, left < sizeof block ? left : sizeof block, in);
    if (n == 0) return {Frame::Status::end, {}};
    if (frame.status == Frame::Status::message) frame.body.append(block, n);
    left -= n;
  }
  return frame;
}

void write_frame(std::FILE* out, std::string_view body) {
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  std::fwrite(header.data(), 1, header.size(), out);
  std::fwrite(body.data(), 1, body.size(), out);
  std::fflush(out);
}

}  // namespace basz80::lsp
