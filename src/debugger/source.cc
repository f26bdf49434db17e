#include "debugger/source.h"

#include <cstdio>

#include "board/clock.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace basz80::debugger {

std::string_view SourceText::text(std::int64_t line) const {
  if (line < 1 || static_cast<std::size_t>(line) > lines.size()) return {};
  return trim_indentation(lines[static_cast<std::size_t>(line - 1)]);
}

SourceText source_of(std::string name, std::string_view bytes) {
  SourceText source;
  source.name = std::move(name);
  LineReader reader(bytes);
  while (!reader.at_end()) source.lines.emplace_back(std::string_view(reader.next_line()));
  return source;
}

std::string seconds_text(std::uint64_t tstates, std::uint64_t clock_hz) {
  const std::uint64_t us = board::time_of(tstates, clock_hz, 1'000'000);
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%06llu s", static_cast<unsigned long long>(us / 1'000'000),
                static_cast<unsigned long long>(us % 1'000'000));
  return text;
}

}  // namespace basz80::debugger
