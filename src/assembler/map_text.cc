#include "assembler/map_text.h"

#include <algorithm>
#include <cstdio>

namespace basz80 {

namespace {

constexpr const char* kEnd = "\n";  // each line end, made the platform's at the end
#ifdef _WIN32
constexpr const char* kPlatformLineEnd = "\r\n";
#else
constexpr const char* kPlatformLineEnd = "\n";
#endif

std::string hex(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(address));
  return text;
}

/// `text` padded with blanks to `width` on the right (or on the left for numbers).
std::string pad(const std::string& text, std::size_t width, bool right_align = false) {
  if (text.size() >= width) return text;
  const std::string blanks(width - text.size(), ' ');
  return right_align ? blanks + text : text + blanks;
}

std::string line_text(std::int64_t line) { return line > 0 ? "riga " + std::to_string(line) : ""; }

/// "8000h-8002h  32768-32770     3 byte" for [begin, end).
std::string range_text(const CodeRange& range) {
  return pad(hex(range.begin) + "-" + hex(range.end - 1), 13) + "  " +
         pad(std::to_string(range.begin) + "-" + std::to_string(range.end - 1), 13) +
         pad(std::to_string(range.end - range.begin), 6, true) + " byte";
}

/// "luce         8000h  32768  riga 11".
std::string address_row(const NamedAddress& named, std::size_t width) {
  return "  " + pad(named.name, width) + "  " + pad(hex(named.address), 6) + "  " +
         pad(std::to_string(named.address), 6) + "  " + line_text(named.line);
}

std::size_t name_width(const std::vector<NamedAddress>& names) {
  std::size_t width = 8;
  for (const NamedAddress& named : names) width = std::max(width, named.name.size());
  return width;
}

}  // namespace

namespace {

std::string map_lines(const AddressMap& map) {
  std::string text = "Mappa degli indirizzi";
  text += kEnd;
  text += kEnd;
  text += "Codice: da " + hex(map.org) + " (" + std::to_string(map.org) + ")";
  if (map.code_end > map.org)
    text += " a " + hex(map.code_end - 1) + " (" + std::to_string(map.code_end - 1) + "), " +
            std::to_string(map.code_end - map.org) + " byte";
  else
    text += ", nessun byte";
  text += kEnd;

  text += kEnd;
  text += "Righe del programma";
  text += kEnd;
  for (const CodeRange& range : map.code)
    if (range.routine.empty())
      text += "  " + pad(range.line > 0 ? line_text(range.line) : "(listato)", 11) + "  " +
              range_text(range) + kEnd;

  bool routines = false;
  for (const CodeRange& range : map.code)
    if (!range.routine.empty()) {
      if (!routines) text += std::string(kEnd) + "Routine" + kEnd;
      routines = true;
      text += "  " + pad(range.routine, 11) + "  " + range_text(range) + kEnd;
    }

  text += kEnd;
  text += map.ram_bottom ? "Variabili, da rambottom " + hex(*map.ram_bottom) + " (" +
                               std::to_string(*map.ram_bottom) + ")"
                         : std::string("Variabili, senza rambottom");
  text += kEnd;
  if (map.variables.empty()) text += std::string("  nessuna") + kEnd;
  for (const NamedAddress& variable : map.variables)
    text += address_row(variable, name_width(map.variables)) + kEnd;

  if (!map.constants.empty()) {
    text += std::string(kEnd) + "Costanti" + kEnd;
    std::size_t width = 8;
    for (const NamedValue& constant : map.constants) width = std::max(width, constant.name.size());
    for (const NamedValue& constant : map.constants)
      text += "  " + pad(constant.name, width) + "  = " + pad(constant.value, 10) + line_text(constant.line) +
              kEnd;
  }

  if (!map.labels.empty()) {
    text += std::string(kEnd) + "Etichette e sub" + kEnd;
    for (const NamedAddress& label : map.labels) text += address_row(label, name_width(map.labels)) + kEnd;
  }

  text += kEnd;
  if (map.stack_top) {
    text += "Stack: SP = " + hex(*map.stack_top & 0xFFFF) + " (" + std::to_string(*map.stack_top & 0xFFFF) +
            "), impostato da start";
    if (map.stack_line > 0) text += " alla " + line_text(map.stack_line);
    text += "; scende verso gli indirizzi più bassi";
  } else {
    text += "Stack: non impostato dal programma";
  }
  text += kEnd;
  return text;
}

}  // namespace

std::string map_text(const AddressMap& map) {
  // The columns are padded on the right: a line does not end in blanks.
  const std::string lines = map_lines(map);
  std::string text;
  text.reserve(lines.size() + lines.size() / 16);
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::size_t last = end;
    while (last > start && lines[last - 1] == ' ') --last;
    text.append(lines, start, last - start);
    text += kPlatformLineEnd;
    start = end + 1;
  }
  return text;
}

}  // namespace basz80
