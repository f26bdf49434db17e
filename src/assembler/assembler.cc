#include "assembler/assembler.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include "assembler/process.h"
#include "text/failure.h"

namespace basz80 {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char kPathSeparator = ';';
constexpr const char* kPasmoFile = "pasmo.exe";
constexpr const char* kMissingPasmo =
    "non trovo l'assemblatore pasmo, che serve per scrivere il file da caricare sulla scheda: "
    "scarica pasmo.exe da https://pasmo.speccy.org/ e mettilo in una cartella del PATH, "
    "oppure scrivi il suo percorso nella variabile d'ambiente BASZ80_PASMO";
#else
constexpr char kPathSeparator = ':';
constexpr const char* kPasmoFile = "pasmo";
constexpr const char* kMissingPasmo =
    "non trovo l'assemblatore pasmo, che serve per scrivere il file da caricare sulla scheda: "
    "installalo con \"sudo apt-get install pasmo\" (il pacchetto Debian pasmo), "
    "oppure scrivi il suo percorso nella variabile d'ambiente BASZ80_PASMO";
#endif

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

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
[[noreturn]] void throw_rejection(std::string_view err, int exit_code, const Listing& listing,
                                  const std::vector<std::string_view>& lines) {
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

/// Runs pasmo on `source`; throws when it could not run or rejected the listing.
void run_pasmo(const fs::path& pasmo, const std::vector<std::string>& args, const TempDir& dir,
               const AssemblerSettings& settings, const Listing& listing) {
  const ProcessResult result = run_process(pasmo, args, dir.path(), settings.time_limit);
  if (!result.started)
    throw CompileError("impossibile avviare l'assemblatore \"" + pasmo.string() + "\"", kNoLine);
  if (result.timed_out)
    throw CompileError(
        "l'assemblatore non ha finito entro " + seconds_text(settings.time_limit) + " ed è stato fermato",
        kNoLine);
  if (result.exit_code != 0)
    throw_rejection(result.err, result.exit_code, listing, split_lines(listing.text));
}

}  // namespace

AssemblerSettings AssemblerSettings::from_environment() {
  AssemblerSettings settings;
  settings.pasmo_variable = environment("BASZ80_PASMO");
  settings.path_variable = environment("PATH");
  return settings;
}

fs::path find_assembler(const AssemblerSettings& settings) {
  if (!settings.pasmo_variable.empty()) {
    if (is_executable_file(settings.pasmo_variable)) return settings.pasmo_variable;
    throw CompileError("la variabile d'ambiente BASZ80_PASMO indica \"" + settings.pasmo_variable +
                           "\", ma lì non c'è un programma che si possa avviare",
                       kNoLine);
  }
  std::string_view path = settings.path_variable;
  while (true) {
    const std::size_t end = path.find(kPathSeparator);
    const std::string_view folder = path.substr(0, end);
    const fs::path candidate = (folder.empty() ? fs::path(".") : fs::path(folder)) / kPasmoFile;
    if (is_executable_file(candidate)) return candidate;
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  throw CompileError(kMissingPasmo, kNoLine);
}

AssembledProgram assemble(const Listing& listing, const ProgramFacts& facts, ImageFormat format,
                          const AssemblerSettings& settings) {
  (void)facts;
  const fs::path pasmo = find_assembler(settings);
  TempDir dir;
  const fs::path source = dir.path() / "programma.asm";
  const fs::path image = dir.path() / (format == ImageFormat::binary ? "programma.bin" : "programma.hex");
  write_file(source, listing.text);
  run_pasmo(pasmo, {format == ImageFormat::binary ? "--bin" : "--hex", source.string(), image.string()}, dir,
            settings, listing);
  AssembledProgram program;
  program.image = read_file(image);
  return program;
}

}  // namespace basz80
