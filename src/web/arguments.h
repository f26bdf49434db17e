// The page hands the module a command line as one text, an argument a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace basz80 {

inline std::vector<std::string> argument_lines(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    words.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return words;
}

}  // namespace basz80
