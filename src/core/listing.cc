#include "core/listing.h"

#include <string>

#include "core/compilation.h"
#include "core/emit.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace basz80 {

void append_subroutine_section(Compilation& c) {
  if (c.state.output_channel == Channel::subroutines)
    throw CompileError("sub \"" + c.open_sub_name + "\" non chiusa da endsub alla fine del sorgente",
                       c.open_sub_line);
  if (c.spool.empty()) return;
  emit_label(c, "; subroutines usate nel programma");
  auto& origins = c.facts.listing_origins;
  // No listing line holds a CR or LF, since none can come from a source line, so
  // reading the section back changes nothing unless a line is longer than a text.
  if (c.spool.longest_line() <= kMaxTextLength) {
    c.listing.write_lines_of(c.spool);
    origins.insert(origins.end(), c.facts.spool_origins.begin(), c.facts.spool_origins.end());
    return;
  }
  auto read_back = [&c, &origins](LineReader&& reader) {
    std::string line;
    for (std::size_t n = 0; !reader.at_end(); ++n) {
      reader.read_line(line);
      write_line(c.listing, line);
      if (c.facts.enabled) origins.push_back(c.facts.spool_origins[n]);
    }
  };
  if (c.spool.spilled())
    read_back(LineReader(c.spool.rewound_spill(), LineReader::Start::text));
  else
    read_back(LineReader(c.spool.completed(), LineReader::Start::text));
}

}  // namespace basz80
