// The protocol's frames on a byte stream: headers ("Content-Length: N"), a blank line,
// then N bytes of JSON.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace basz80::lsp {

/// The largest message body read; a larger one is skipped and answered as malformed.
inline constexpr std::size_t kMaxBody = 64 << 20;

struct Frame {
  enum class Status { message, malformed, end };
  Status status = Status::end;
  std::string body;  ///< the message, for Status::message
};

/// Reads the next frame. A frame whose headers name no length, or a length past
/// kMaxBody, is malformed: its bytes are skipped and the stream goes on after them.
Frame read_frame(std::FILE* in);
/// Writes `body` as one frame and flushes the stream.
void write_frame(std::FILE* out, std::string_view body);

}  // namespace basz80::lsp
