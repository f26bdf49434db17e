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
                           std::to_string(exit_code) + ") senza dire perché" +
                           (trim(err).empty() ? "" : ": " + std::string(trim(err))),
                       kNoLine);
  const std::string message(rest_of_line(err, message_pos + kMessage.size()));
  if (on_line == std::string_view::npos)
    throw CompileError("l'assemblatore ha rifiutato il listato: " + message, kNoLine);

  const std::size_t number = std::strtoul(err.data() + on_line + kOnLine.size(), nullptr, 10);
  // A file the listing includes has lines of its own.
  constexpr std::string_view kOfFile = " of file ";
  const std::string_view where = rest_of_line(err, on_line);
  const std::size_t of_file = where.find(kOfFile);
  if (of_file != std::string_view::npos && where.substr(of_file + kOfFile.size()) != source.string())
    throw CompileError("l'assemblatore rifiuta la riga " + std::to_string(number) + " del file \"" +
                           std::string(where.substr(of_file + kOfFile.size())) + "\": " + message,
                       kNoLine);
  if (number == 0 || number > lines.size())
    throw CompileError(
        "l'assemblatore rifiuta la riga " + std::to_string(number) + " del listato: " + message, kNoLine);
  const std::string quoted = "l'assemblatore rifiuta \"" + std::string(trim(lines[number - 1])) + "\"";
  const LineOrigin origin = number <= listing.origins.size() ? listing.origins[number - 1] : LineOrigin{};
  if (origin.line > 0) throw CompileError(quoted + ": " + message, error_line(origin.line));
  if (!origin.routine.empty())
    throw CompileError(quoted + " nella routine " + origin.routine + ": " + message, kNoLine);
  throw CompileError(quoted + " alla riga " + std::to_string(number) + " del listato: " + message, kNoLine);
}

std::string seconds_text(std::chrono::milliseconds limit) {
  const long long seconds = (limit.count() + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " secondo" : " secondi");
}

/// Runs pasmo; throws when it could not start or ran past the time limit.
ProcessResult run_pasmo(const fs::path& pasmo, const std::vector<std::string>& args, const TempDir& dir,
                        const AssemblerSettings& settings) {
  ProcessResult result = run_process(pasmo, args, dir.path(), settings.time_limit);
  if (!result.started)
    throw CompileError("impossibile avviare l'assemblatore \"" + pasmo.string() + "\"", kNoLine);
  if (result.timed_out)
    throw CompileError(
        "l'assemblatore non ha finito entro " + seconds_text(settings.time_limit) + " ed è stato fermato",
        kNoLine);
  return result;
}

// The address of every listing line comes from labels of our own: the listing is
// assembled a second time with a marker label before each line, and pasmo's symbol
// file (lines "NAME\t\tEQU 08003H") gives each marker's address. Labels produce no
// bytes, so the image is the same; a marker that pasmo never reached (a false IF, the
// lines after END) has no address. Macro and repeat bodies get no markers, since each
// expansion would define them again: their bytes count for the line that expands them.
constexpr std::string_view kMarker = "__basz80_";

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

/// The first two words of a line, upper case, without its comment; a label's colon
/// separates words too.
std::pair<std::string, std::string> leading_words(std::string_view line) {
  line = line.substr(0, line.find(';'));
  std::string words[2];
  std::size_t pos = 0;
  for (std::string& word : words) {
    pos = line.find_first_not_of(" \t:", pos);
    if (pos == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t:", pos), line.size());
    word = upper(line.substr(pos, end - pos));
    pos = end;
  }
  return {words[0], words[1]};
}

bool has_directive(std::string_view line, std::initializer_list<std::string_view> names) {
  const auto [first, second] = leading_words(line);
  for (std::string_view name : names)
    if (first == name || second == name) return true;
  return false;
}

bool is_org(std::string_view line) { return has_directive(line, {"ORG"}); }

std::string marker(std::size_t line) { return std::string(kMarker) + std::to_string(line); }

/// The listing with a marker before each line (outside macro bodies) and after the last.
std::string marked_listing(const std::vector<std::string_view>& lines) {
  std::string text;
  int depth = 0;
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    if (depth == 0) text += marker(i + 1) + ":\r\n";
    if (i == lines.size()) break;
    text.append(lines[i]).append("\r\n");
    if (has_directive(lines[i], {"MACRO", "REPT", "IRP", "IRPC"}))
      ++depth;
    else if (depth > 0 && has_directive(lines[i], {"ENDM"}))
      --depth;
  }
  return text;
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
void fill_code(AddressMap& map, const std::vector<std::string_view>& lines,
               const std::vector<LineOrigin>& origins,
               const std::unordered_map<std::string, std::uint32_t>& symbols) {
  std::vector<std::optional<std::uint32_t>> at(lines.size() + 2);
  for (std::size_t i = 1; i < at.size(); ++i)
    if (const auto found = symbols.find(marker(i)); found != symbols.end()) at[i] = found->second;
  map.org = !lines.empty() && is_org(lines[0]) && at.size() > 2 && at[2] ? *at[2] : at[1].value_or(0);
  std::uint32_t address = map.org;
  for (std::size_t i = 1; i <= lines.size(); ++i) {
    if (!at[i]) continue;
    // The bytes up to the next marker pasmo reached: a repeat block's belong to its first line.
    std::size_t next = i + 1;
    while (next < at.size() && !at[next]) ++next;
    if (next == at.size()) break;
    if (is_org(lines[i - 1])) {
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

AddressMap build_map(const Listing& listing, const ProgramFacts& facts,
                     const std::unordered_map<std::string, std::uint32_t>& symbols) {
  AddressMap map;
  fill_code(map, split_lines(listing.text), listing.origins, symbols);
  map.variables = facts.variables;
  for (const NamedLine& label : facts.labels)
    if (const auto found = symbols.find(label.name); found != symbols.end())
      map.labels.push_back({label.name, found->second, label.line});
  map.constants = facts.constants;
  map.ram_bottom = facts.ram_bottom;
  if (facts.start_sets_stack) {
    map.stack_top = facts.ram_top.value_or(0);
    map.stack_line = facts.start_line;
  }
  return map;
}
}  // namespace

AssembledProgram assemble(const Listing& listing, const ProgramFacts& facts, ImageFormat format,
                          const AssemblerSettings& settings) {
  const fs::path pasmo = find_assembler(settings);
  TempDir dir;
  const fs::path source = dir.path() / "programma.asm";
  const fs::path image = dir.path() / (format == ImageFormat::binary ? "programma.bin" : "programma.hex");
  write_file(source, listing.text);
  const ProcessResult result =
      run_pasmo(pasmo, {format == ImageFormat::binary ? "--bin" : "--hex", source.string(), image.string()},
                dir, settings);
  if (result.exit_code != 0)
    throw_rejection(result.err, result.exit_code, source, listing, split_lines(listing.text));
  AssembledProgram program;
  program.image = read_file(image);

  const fs::path marked = dir.path() / "indirizzi.asm";
  const fs::path marked_binary = dir.path() / "indirizzi.bin";
  const fs::path symbols = dir.path() / "indirizzi.sym";
  write_file(marked, marked_listing(split_lines(listing.text)));
  const ProcessResult marked_result =
      run_pasmo(pasmo, {"--bin", marked.string(), marked_binary.string(), symbols.string()}, dir, settings);
  if (marked_result.exit_code != 0 ||
      (format == ImageFormat::binary && read_file(marked_binary) != program.image))
    throw CompileError("impossibile ricavare dall'assemblatore l'indirizzo di ogni riga del listato",
                       kNoLine);
  program.map = build_map(listing, facts, parse_symbols(read_file(symbols)));
  return program;
}

}  // namespace basz80
