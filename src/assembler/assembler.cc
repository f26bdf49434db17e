#include "assembler/assembler.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "assembler/process.h"
#include "text/failure.h"

namespace basz80 {

namespace fs = std::filesystem;

namespace {

int error_line(std::int64_t line) { return line > INT_MAX ? INT_MAX : static_cast<int>(line); }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw CompileError("l'assemblatore non ha scritto il file \"" + path.filename().string() + "\"", kNoLine);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out.flush())
    throw CompileError("impossibile scrivere il file temporaneo \"" + path.string() + "\"", kNoLine);
}

/// The listing's lines without their line ends, as pasmo counts them.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

/// The next line of `text` after `pos` that begins with `prefix`, or npos.
std::size_t find_line_starting(std::string_view text, std::string_view prefix, std::size_t pos = 0) {
  for (; pos < text.size(); pos = text.find('\n', pos) + 1) {
    if (text.substr(pos, prefix.size()) == prefix) return pos;
    if (text.find('\n', pos) == std::string_view::npos) break;
  }
  return std::string_view::npos;
}

std::string_view rest_of_line(std::string_view text, std::size_t pos) {
  return trim(text.substr(pos, text.find('\n', pos) - pos));
}

// pasmo stops at the first fault and writes on standard error
//   ERROR on line 12 of file /tmp/basz80-Ab12Cd/programma.asm
//   ERROR: Symbol 'giallo' is undefined
// (inside a macro, "ERROR expanding macro on line N of file F" comes first; the line
// inside the macro body is the one named by "ERROR on line").
[[noreturn]] void throw_rejection(std::string_view err, int exit_code, const fs::path& source,
                                  const Listing& listing, const std::vector<std::string_view>& lines) {
  constexpr std::string_view kOnLine = "ERROR on line ";
  constexpr std::string_view kMessage = "ERROR: ";
  std::size_t on_line = std::string_view::npos;
  for (std::size_t pos = find_line_starting(err, kOnLine); pos != std::string_view::npos;
       pos = find_line_starting(err, kOnLine, pos + 1))
    on_line = pos;
  const std::size_t message_pos =
      find_line_starting(err, kMessage, on_line == std::string_view::npos ? 0 : on_line);
  if (message_pos == std::string_view::npos)
    throw CompileError("l'assemblatore ha rifiutato il listato (codice di uscita " +
                           std::to_string(exit_code) + ") senza dire perché",
                       kNoLine)
        .with_tool_text(std::string(trim(err)));
  const std::string message(rest_of_line(err, message_pos + kMessage.size()));
  if (on_line == std::string_view::npos)
    throw CompileError("l'assemblatore ha rifiutato il listato", kNoLine).with_tool_text(message);

  const std::size_t number = std::strtoul(err.data() + on_line + kOnLine.size(), nullptr, 10);
  // A file the listing includes has lines of its own.
  constexpr std::string_view kOfFile = " of file ";
  const std::string_view where = rest_of_line(err, on_line);
  const std::size_t of_file = where.find(kOfFile);
  if (of_file != std::string_view::npos && where.substr(of_file + kOfFile.size()) != source.string())
    throw CompileError("l'assemblatore rifiuta la riga " + std::to_string(number) + " del file \"" +
                           std::string(where.substr(of_file + kOfFile.size())) + "\"",
                       kNoLine)
        .with_tool_text(message);
  if (number == 0 || number > lines.size())
    throw CompileError("l'assemblatore rifiuta la riga " + std::to_string(number) + " del listato", kNoLine)
        .with_tool_text(message);
  const std::string quoted = "l'assemblatore rifiuta \"" + std::string(trim(lines[number - 1])) + "\"";
  const LineOrigin origin = number <= listing.origins.size() ? listing.origins[number - 1] : LineOrigin{};
  if (origin.line > 0) throw CompileError(quoted, error_line(origin.line)).with_tool_text(message);
  if (!origin.routine.empty())
    throw CompileError(quoted + " nella routine " + origin.routine, kNoLine)
        .with_tool_text(message)
        .in_routine(origin.routine);
  throw CompileError(quoted + " alla riga " + std::to_string(number) + " del listato", kNoLine)
      .with_tool_text(message);
}

std::string seconds_text(std::chrono::milliseconds limit) {
  const long long seconds = (limit.count() + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " secondo" : " secondi");
}

/// Runs pasmo; throws when it could not start or ran past the time limit.
ProcessResult run_pasmo(const fs::path& pasmo, const std::vector<std::string>& args,
                        const AssemblerSettings& settings) {
  ProcessResult result = run_process(pasmo, args, settings.time_limit);
  if (!result.started)
    throw CompileError("impossibile avviare l'assemblatore \"" + pasmo.string() + "\"", kNoLine);
  if (result.timed_out)
    throw CompileError(
        "l'assemblatore non ha finito entro " + seconds_text(settings.time_limit) + " ed è stato fermato",
        kNoLine);
  return result;
}

// The address of every BASIC line comes from labels of our own: the listing is
// assembled with a marker label before each run of lines of one BASIC line (or routine),
// and pasmo's symbol file (lines "NAME\t\tEQU 08003H") gives each marker's address.
// Labels produce no bytes, so the image is the same; a marker that pasmo never reached (a
// false IF, the lines after END) has no address. Macro and repeat bodies get no markers,
// since each expansion would define them again: their bytes count for the line that
// expands them.
constexpr std::string_view kMarker = "__basz80_";

/// The directives that decide where markers go.
enum class Directive : std::uint8_t { none, org, end, block_open, block_close };

/// The directive among a line's first two words (a label's colon separates words too),
/// in any case, before its comment. Scanned once per line without copies: with a copy of
/// each word, found anew wherever asked, the step after the listing took 290 M
/// instructions on 10^4 statements with --hex --map; 112 M with this and the layout
/// check's merged ranges.
Directive directive_of(std::string_view line) {
  struct Name {
    std::string_view text;
    Directive directive;
  };
  static constexpr Name kNames[] = {{"ORG", Directive::org},          {"END", Directive::end},
                                    {"MACRO", Directive::block_open}, {"REPT", Directive::block_open},
                                    {"IRP", Directive::block_open},   {"IRPC", Directive::block_open},
                                    {"ENDM", Directive::block_close}};
  const auto separates = [](char c) { return c == ' ' || c == '\t' || c == ':'; };
  std::size_t pos = 0;
  for (int word = 0; word < 2; ++word) {
    while (pos < line.size() && separates(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !separates(line[pos]) && line[pos] != ';') ++pos;
    const std::size_t size = pos - start;
    if (size == 0) return Directive::none;  // the end of the line, or its comment
    if (size > 5) continue;
    char upper[5];
    for (std::size_t k = 0; k < size; ++k) {
      const char c = line[start + k];
      upper[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (const Name& name : kNames)
      if (std::string_view(upper, size) == name.text) return name.directive;
  }
  return Directive::none;
}

/// The listing's lines, each with its directive.
struct ListingLines {
  std::vector<std::string_view> text;
  std::vector<Directive> directive;
  std::size_t size() const { return text.size(); }
};

ListingLines listing_lines(std::string_view listing) {
  ListingLines lines;
  lines.text = split_lines(listing);
  lines.directive.reserve(lines.text.size());
  for (std::string_view line : lines.text) lines.directive.push_back(directive_of(line));
  return lines;
}

std::string marker(std::size_t line) { return std::string(kMarker) + std::to_string(line); }

bool same_origin(const LineOrigin& a, const LineOrigin& b) {
  return a.line == b.line && a.routine == b.routine;
}

/// True when listing line `i` (from 1) starts a run of lines that belong together: the
/// first line, a line of another BASIC line or routine than the one before, an ORG and
/// the line after it, an END. One marker per run is enough to find each BASIC line's
/// bytes, and costs pasmo far less than one per listing line.
bool starts_run(const ListingLines& lines, const std::vector<LineOrigin>& origins, std::size_t i) {
  if (i == 1 || i > lines.size()) return true;
  static const LineOrigin kNone;
  const LineOrigin& here = i <= origins.size() ? origins[i - 1] : kNone;
  const LineOrigin& before = i - 1 <= origins.size() ? origins[i - 2] : kNone;
  const Directive directive = lines.directive[i - 1];
  return !same_origin(here, before) || directive == Directive::org || directive == Directive::end ||
         lines.directive[i - 2] == Directive::org;
}

/// The listing with a marker before each run of lines (outside macro bodies) and after
/// the last line.
std::string marked_listing(const ListingLines& lines, const std::vector<LineOrigin>& origins) {
  std::string text;
  int depth = 0;
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    if (depth == 0 && starts_run(lines, origins, i + 1)) text += marker(i + 1) + ":\r\n";
    if (i == lines.size()) break;
    text.append(lines.text[i]).append("\r\n");
    if (lines.directive[i] == Directive::block_open)
      ++depth;
    else if (depth > 0 && lines.directive[i] == Directive::block_close)
      --depth;
  }
  return text;
}

/// True when an ORG after the first line may place bytes apart from the rest, so that
/// the image's extent alone does not tell where its bytes are.
bool has_later_org(const ListingLines& lines) {
  return std::find(lines.directive.begin() + (lines.size() > 0 ? 1 : 0), lines.directive.end(),
                   Directive::org) != lines.directive.end();
}

/// pasmo's symbol file: one "NAME\t\tEQU 0ABCDH" line per symbol.
std::unordered_map<std::string, std::uint32_t> parse_symbols(std::string_view text) {
  std::unordered_map<std::string, std::uint32_t> symbols;
  for (std::string_view line : split_lines(text)) {
    const std::size_t name_end = line.find_first_of(" \t");
    const std::size_t equ = line.find("EQU ");
    if (name_end == std::string_view::npos || equ == std::string_view::npos) continue;
    const std::string value(trim(line.substr(equ + 4)));
    symbols[std::string(line.substr(0, name_end))] =
        static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 16)) & 0xFFFF;
  }
  return symbols;
}

/// The code ranges of the listing's lines, from the markers' addresses. Addresses are
/// followed past 65535 (where the Z80's wrap around), so code too long shows as an end
/// beyond 65536.
void fill_code(AddressMap& map, const ListingLines& lines, const std::vector<LineOrigin>& origins,
               const std::unordered_map<std::string, std::uint32_t>& symbols) {
  std::vector<std::optional<std::uint32_t>> at(lines.size() + 2);
  for (std::size_t i = 1; i < at.size(); ++i)
    if (i > lines.size() || starts_run(lines, origins, i))
      if (const auto found = symbols.find(marker(i)); found != symbols.end()) at[i] = found->second;
  map.org = lines.size() > 0 && lines.directive[0] == Directive::org && at[2] ? *at[2] : at[1].value_or(0);
  std::uint32_t address = map.org;
  for (std::size_t i = 1; i <= lines.size(); ++i) {
    if (!at[i]) continue;
    // The bytes up to the next marker pasmo reached: a repeat block's belong to its first line.
    std::size_t next = i + 1;
    while (next < at.size() && !at[next]) ++next;
    if (next == at.size()) break;
    if (lines.directive[i - 1] == Directive::org) {
      address = *at[next];
      continue;
    }
    const std::uint32_t size = (*at[next] - *at[i]) & 0xFFFF;
    if (size == 0) continue;
    const LineOrigin origin = i <= origins.size() ? origins[i - 1] : LineOrigin{};
    if (!map.code.empty() && map.code.back().end == address && map.code.back().line == origin.line &&
        map.code.back().routine == origin.routine)
      map.code.back().end += size;
    else
      map.code.push_back({address, address + size, origin.line, origin.routine});
    address += size;
  }
  std::stable_sort(map.code.begin(), map.code.end(),
                   [](const CodeRange& a, const CodeRange& b) { return a.begin < b.begin; });
  map.code_end = map.org;
  for (const CodeRange& range : map.code) map.code_end = std::max(map.code_end, range.end);
}

/// What the map holds of the program's memory apart from its code.
AddressMap memory_map(const ProgramFacts& facts) {
  AddressMap map;
  map.variables = facts.variables;
  map.constants = facts.constants;
  map.ram_bottom = facts.ram_bottom;
  if (facts.start_sets_stack) {
    map.stack_top = facts.ram_top.value_or(0);
    map.stack_line = facts.start_line;
  }
  return map;
}

AddressMap per_line_map(const ListingLines& lines, const Listing& listing, const ProgramFacts& facts,
                        const std::unordered_map<std::string, std::uint32_t>& symbols) {
  AddressMap map = memory_map(facts);
  fill_code(map, lines, listing.origins, symbols);
  for (const NamedLine& label : facts.labels)
    if (const auto found = symbols.find(label.name); found != symbols.end())
      map.labels.push_back({label.name, found->second, label.line});
  return map;
}

/// The program as one range from its first address, when pasmo's binary is all there is.
AddressMap extent_map(const Listing& listing, const ProgramFacts& facts, std::size_t image_size) {
  AddressMap map = memory_map(facts);
  map.org = listing.origin;
  map.code_end = listing.origin + static_cast<std::uint32_t>(image_size);
  if (image_size > 0) map.code.push_back({map.org, map.code_end, 0, {}});
  return map;
}

}  // namespace

// pasmo's warning when the code wraps past FFFFh to address 0.
constexpr std::string_view kPast64k = "64KB limit passed";

AssembledProgram assemble(const Listing& listing, const ProgramFacts& facts, Addresses addresses,
                          const AssemblerSettings& settings) {
  const fs::path pasmo = find_assembler(settings);
  TempDir dir;
  const ListingLines lines = listing_lines(listing.text);
  const fs::path source = dir.path() / "programma.asm";
  const fs::path binary = dir.path() / "programma.bin";
  // The listing as it stands, once: what the assembler says of it is what the user
  // would see running pasmo by hand.
  auto assemble_plain = [&] {
    write_file(source, listing.text);
    const ProcessResult result = run_pasmo(pasmo, {"--bin", source.string(), binary.string()}, settings);
    if (result.exit_code != 0) throw_rejection(result.err, result.exit_code, source, listing, lines.text);
    return result;
  };

  AssembledProgram program;
  if (addresses == Addresses::extent && !has_later_org(lines)) {
    const ProcessResult result = assemble_plain();
    // Past 64 KiB pasmo wraps to address 0 and warns; where the code crosses the end
    // needs the address of each line.
    if (result.err.find(kPast64k) == std::string::npos) {
      program.image = read_file(binary);
      program.map = extent_map(listing, facts, program.image.size());
      return program;
    }
  }

  const fs::path marked = dir.path() / "indirizzi.asm";
  const fs::path symbols = dir.path() / "indirizzi.sym";
  write_file(marked, marked_listing(lines, listing.origins));
  const ProcessResult result =
      run_pasmo(pasmo, {"--bin", marked.string(), binary.string(), symbols.string()}, settings);
  if (result.exit_code != 0) {
    // The error names a line of the marked listing: the plain one gives pasmo's own words.
    assemble_plain();
    throw CompileError("impossibile ricavare dall'assemblatore l'indirizzo di ogni riga del listato",
                       kNoLine);
  }
  program.image = read_file(binary);
  program.map = per_line_map(lines, listing, facts, parse_symbols(read_file(symbols)));
  // The binary starts at the lowest address pasmo filled, which an ORG may put below org.
  for (const CodeRange& range : program.map.code)
    if (range.begin < program.map.image_begin.value_or(program.map.org))
      program.map.image_begin = range.begin;
  program.per_line = true;
  return program;
}

}  // namespace basz80
