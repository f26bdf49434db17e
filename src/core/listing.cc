#include "core/listing.h"

#include <cstring>
#include <string>

#include "core/compilation.h"
#include "core/emit.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace basz80 {

namespace {

// True when reading `lines` back gives the very same lines: every CR and LF belongs to a
// CR LF line end and no line is longer than a text may be.
bool reads_back_unchanged(std::string_view lines) {
  std::size_t start = 0;
  while (start < lines.size()) {
    const void* found = std::memchr(lines.data() + start, '\n', lines.size() - start);
    if (found == nullptr) return false;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - lines.data());
    if (end == start || lines[end - 1] != '\r' || end - 1 - start > kMaxTextLength) return false;
    if (std::memchr(lines.data() + start, '\r', end - 1 - start) != nullptr) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void append_subroutine_section(Compilation& c) {
  if (c.state.output_channel == 3)
    throw CompileError("sub \"" + c.open_sub_name + "\" non chiusa da endsub alla fine del sorgente",
                       c.open_sub_line);
  if (c.spool.empty()) return;
  emit_label(c, "; subroutines usate nel programma");
  const std::string_view spool = c.spool.completed();
  // Only a source line can bring a CR or LF into a listing line.
  const bool plain = !c.source.kept_line_break() && c.spool.longest_line() <= kMaxTextLength;
  if (plain || (!c.spool.spilled() && reads_back_unchanged(spool))) {
    c.listing.write_lines_of(c.spool);
    return;
  }
  auto read_back = [&c](LineReader&& reader) {
    std::string line;
    while (!reader.at_end()) {
      reader.read_line(line);
      write_line(c.listing, line);
    }
  };
  if (c.spool.spilled())
    read_back(LineReader(c.spool.rewound_spill()));
  else
    read_back(LineReader(spool));
}

}  // namespace basz80
