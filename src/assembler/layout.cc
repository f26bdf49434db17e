#include "assembler/layout.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <utility>

#include "text/failure.h"

namespace basz80 {

namespace {

constexpr std::uint32_t kMemorySize = 65536;
constexpr std::uint32_t kFirstPage = 256;  // where ROM, monitors and restart vectors usually sit

int error_line(std::int64_t line) { return line > INT_MAX ? INT_MAX : static_cast<int>(line); }

std::string line_text(std::int64_t line) { return "riga " + std::to_string(line); }

/// " della riga 12", " della routine _wait", or nothing.
std::string owner_text(const CodeRange* range) {
  if (range == nullptr) return "";
  if (range->line > 0) return " della " + line_text(range->line);
  if (!range->routine.empty()) return " della routine " + range->routine;
  return "";
}

std::string span_text(std::uint32_t begin, std::uint32_t end) {
  return "da " + address_text(begin) + " a " + address_text(end - 1);
}

/// How the messages name where the variables start.
std::string variables_text(const ProgramFacts& facts, std::uint32_t begin, std::uint32_t end) {
  return (facts.ram_bottom ? "con rambottom " + address_text(*facts.ram_bottom)
                           : std::string("senza rambottom")) +
         " le variabili vanno " + span_text(begin, end);
}

/// How the messages name where the stack starts.
std::string stack_text(const ProgramFacts& facts, std::uint32_t top_byte) {
  return (facts.ram_top
              ? "con ramtop " + address_text(*facts.ram_top) + " alla " + line_text(facts.ram_top_line) + ","
              : std::string("senza ramtop")) +
         " lo stack scrive il suo primo byte in " + address_text(top_byte);
}

}  // namespace

std::string address_text(std::uint32_t address) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  std::uint32_t rest = address;
  do {
    hex.insert(hex.begin(), kDigits[rest % 16]);
    rest /= 16;
  } while (rest != 0);
  return std::to_string(address) + " (" + hex + "h)";
}

namespace {

// "della scheda rc2014-scm (da 32768 (8000h) a 64511 (FBFFh))"
std::string board_ram_text(const profiles::BoardProfile& board) {
  return "della scheda " + std::string(board.name) + " (" + span_text(board.ram->begin, board.ram->end) + ")";
}

// The checks against the RAM the board gives a program.
void check_board_ram(const profiles::BoardProfile& board, std::uint32_t code_begin, std::uint32_t code_end,
                     const ProgramFacts& facts, const AddressMap& map,
                     const std::function<void(std::int64_t, std::string)>& warn) {
  const profiles::MemoryRange& ram = *board.ram;
  if (code_end > code_begin && (!ram.contains(code_begin) || code_end > ram.end))
    throw CompileError("il codice va " + span_text(code_begin, code_end) + ", fuori dalla RAM " +
                           board_ram_text(board) +
                           ": il programma si carica solo lì; togli --org o indica un indirizzo nella "
                           "RAM, o accorcia il programma",
                       0);
  // Without rambottom the compiler has already said where the variables went.
  for (const NamedAddress& variable : facts.variables)
    if (facts.ram_bottom && !ram.contains(variable.address)) {
      warn(facts.ram_bottom_line, "la variabile " + variable.name + " è all'indirizzo " +
                                      address_text(variable.address) + ", fuori dalla RAM " +
                                      board_ram_text(board) + "; sposta rambottom nella RAM");
      break;
    }
  if (map.stack_top) {
    const std::uint32_t top_byte = (*map.stack_top - 1) & (kMemorySize - 1);
    if (!ram.contains(top_byte))
      warn(map.stack_line, stack_text(facts, top_byte) + ", fuori dalla RAM " + board_ram_text(board) + "; " +
                               (facts.ram_top ? "sposta ramtop" : "indica con ramtop un indirizzo") +
                               " nella RAM");
  }
}

}  // namespace

std::vector<Diagnostic> check_layout(const AddressMap& map, const ProgramFacts& facts,
                                     const profiles::BoardProfile* board) {
  const std::uint32_t code_begin = map.org;
  const std::uint32_t code_end = map.code_end;
  // An ORG inside an asm block may place bytes outside [org, code_end): the ranges know them.
  // The code's ranges merged, so that each variable is looked up in log time (one range
  // at a time, 277 variables against 10^4 lines took 14 M instructions).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  for (const CodeRange& range : map.code) {
    if (!spans.empty() && range.begin <= spans.back().second)
      spans.back().second = std::max(spans.back().second, range.end);
    else
      spans.emplace_back(range.begin, range.end);
  }
  const auto in_code = [&](std::uint32_t address) {
    if (address >= code_begin && address < code_end) return true;
    const auto after = std::upper_bound(spans.begin(), spans.end(), address,
                                        [](std::uint32_t a, const auto& span) { return a < span.first; });
    return after != spans.begin() && address < std::prev(after)->second;
  };
  const std::string code_span = span_text(code_begin, code_end);

  if (code_end > kMemorySize) {
    const CodeRange* crossing = nullptr;
    for (const CodeRange& range : map.code)
      if (range.end > kMemorySize) {
        crossing = &range;
        break;
      }
    throw CompileError("il codice" + owner_text(crossing) + " va oltre l'ultimo indirizzo della memoria, " +
                           address_text(kMemorySize - 1) + ": il programma parte da " +
                           address_text(code_begin) + " e finirebbe a " + address_text(code_end - 1) +
                           "; abbassa l'indirizzo di partenza o accorcia il programma",
                       error_line(crossing ? crossing->line : 0));
  }

  const std::uint32_t variables_begin = facts.ram_bottom.value_or(0);
  const std::uint32_t variables_end = variables_begin + static_cast<std::uint32_t>(facts.variables.size());
  const std::string fix_bottom = facts.ram_bottom ? "sposta rambottom fuori dal codice"
                                                  : "indica con rambottom un indirizzo fuori dal codice";
  for (const NamedAddress& variable : facts.variables)
    if (in_code(variable.address))
      throw CompileError(
          variables_text(facts, variables_begin, variables_end) + ", sovrapposte al codice del programma (" +
              code_span + "): il programma si sovrascriverebbe; la variabile " + variable.name + " (" +
              line_text(variable.line) + ") è all'indirizzo " + address_text(variable.address) +
              ", nel codice" + owner_text(map.find(variable.address)) + "; " + fix_bottom,
          error_line(facts.ram_bottom ? facts.ram_bottom_line : variable.line));

  std::vector<Diagnostic> warnings;
  const auto warn = [&warnings](std::int64_t line, std::string text) {
    Diagnostic d;
    d.severity = Severity::warning;
    d.line = line;
    d.kind = WarningKind::memory;
    d.text = std::move(text);
    warnings.push_back(std::move(d));
  };
  const bool board_ram = board != nullptr && board->ram;
  if (board_ram) check_board_ram(*board, code_begin, code_end, facts, map, warn);
  // The board's RAM says more than a guess about the first page.
  const bool code_elsewhere = code_begin >= kFirstPage && !board_ram;
  if (map.stack_top) {
    const std::uint32_t top_byte = (*map.stack_top - 1) & (kMemorySize - 1);
    const std::string fix_top = facts.ram_top ? "sposta ramtop" : "indica con ramtop un indirizzo";
    if (in_code(top_byte))
      throw CompileError(stack_text(facts, top_byte) + ", dentro il codice" + owner_text(map.find(top_byte)) +
                             " (il programma va " + code_span +
                             "): le chiamate cancellerebbero il programma; " + fix_top + " fuori dal codice",
                         error_line(map.stack_line));
    for (const NamedAddress& variable : facts.variables)
      if (variable.address == top_byte)
        throw CompileError(stack_text(facts, top_byte) + ", sulla variabile " + variable.name + " (" +
                               line_text(variable.line) + "): le chiamate cancellerebbero le variabili; " +
                               fix_top + " sopra l'ultima variabile, che è in " +
                               address_text(variables_end - 1),
                           error_line(map.stack_line));
    if (top_byte < kFirstPage && code_elsewhere)
      warn(map.stack_line, stack_text(facts, top_byte) +
                               ", nei primi 256 byte della memoria, mentre il codice parte da " +
                               address_text(code_begin) + ": su molte schede lì ci sono la ROM o il monitor");
  }
  if (!facts.variables.empty() && variables_begin < kFirstPage && code_elsewhere)
    warn(facts.ram_bottom ? facts.ram_bottom_line : facts.variables.front().line,
         variables_text(facts, variables_begin, variables_end) +
             ", nei primi 256 byte della memoria, mentre il codice parte da " + address_text(code_begin) +
             ": su molte schede lì ci sono la ROM o il monitor; " +
             (facts.ram_bottom ? "sposta rambottom" : "indica con rambottom un indirizzo") +
             " nella RAM della scheda");
  // ramtop 0 puts the stack at the top of memory: the first push writes 65535.
  if (facts.ram_top && facts.ram_bottom && *facts.ram_top != 0 && *facts.ram_top < *facts.ram_bottom)
    warn(facts.ram_top_line,
         "ramtop " + address_text(*facts.ram_top) + " è sotto rambottom " + address_text(*facts.ram_bottom) +
             ", alla " + line_text(facts.ram_bottom_line) +
             ": lo stack scende da ramtop verso indirizzi più bassi, lontano dalle variabili, e può "
             "finire sul codice");
  return warnings;
}

}  // namespace basz80
