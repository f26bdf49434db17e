// Texts from files or the command line, made safe to put inside a message.
#pragma once

#include <string>
#include <string_view>

namespace basz80::board {

/// `text` in double quotes, each control byte written as \xNN so a message stays one line.
inline std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace basz80::board
