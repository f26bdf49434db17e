// The checks of lines that compile as written but not as meant.
#include "statements/mistake_checks.h"

#include <algorithm>
#include <string>

#include "statements/check_support.h"
#include "statements/checks.h"
#include "text/text.h"

namespace basz80 {

using namespace checks;

namespace {

// "8, 9, … 255, 0, 1": the values a byte loop takes from `start` up through 255 and on
// from 0 to `limit`, below `start`.
std::string values_up_and_around(std::int64_t start, std::int64_t limit) {
  std::string out = std::to_string(start);
  if (start + 1 <= 255) out += ", " + std::to_string(start + 1);
  if (start + 2 < 255) out += ", …";
  if (start + 2 <= 255) out += (start + 2 < 255 ? " " : ", ") + std::string("255");
  out += ", 0";
  if (limit >= 1) out += ", 1";
  if (limit >= 3) out += ", …";
  if (limit >= 2) out += (limit >= 3 ? " " : ", ") + std::to_string(limit);
  return out;
}

// True when an open loop counts with `variable`. A loop's variable is the text before
// "=" of an argument without leading blanks: trim_right is enough to compare it.
bool counts_with(const Compilation& c, std::string_view variable) {
  const std::size_t depth = c.loops.entries.size();
  for (std::size_t i = 0; i < std::min(depth, kShallowLoops); ++i)
    if (trim_right(c.loops.entries[i].variable_name) == variable) return true;
  if (depth <= kShallowLoops) return false;
  const std::uint32_t* deep = c.names.mistakes.deep_loops.find(variable);
  return deep != nullptr && *deep != 0;
}

// A name for another loop variable: one that no open loop counts with.
std::string other_variable(const Compilation& c, std::string_view variable) {
  for (std::string_view name : {"j", "k", "n", "t"})
    if (name != variable && !counts_with(c, name)) return std::string(name);
  return std::string(variable) + "2";
}

// The innermost open loop that counts with `variable`, if one does. The deep loops are
// looked at only when their count says one of them counts with it.
const LoopEntry* open_loop_on(const Compilation& c, std::string_view variable) {
  const std::size_t depth = c.loops.entries.size();
  std::size_t from = std::min(depth, kShallowLoops);
  if (depth > kShallowLoops) {
    const std::uint32_t* deep = c.names.mistakes.deep_loops.find(variable);
    if (deep != nullptr && *deep != 0) from = depth;
  }
  for (std::size_t i = from; i-- > 0;)
    if (trim_right(c.loops.entries[i].variable_name) == variable) return &c.loops.entries[i];
  return nullptr;
}

void check_same_variable(Compilation& c, const LoopEntry& inner, const LoopEntry& outer,
                         std::string_view start, std::string_view limit) {
  const std::string_view variable = trim_right(inner.variable_name);
  const std::string v(variable);
  std::string message =
      "for " + v + " dentro il ciclo for " + v + " della riga " + std::to_string(outer.line);
  const std::optional<std::int64_t> inner_exit = assembler_number(inner.exit_text);
  const std::optional<std::int64_t> outer_exit = assembler_number(outer.exit_text);
  // An if opened inside the outer loop may leave the inner one out; the innermost if
  // is the latest.
  const bool always = c.if_labels.entries.empty() || c.if_labels.entries.back().line < outer.line;
  if (inner_exit && outer_exit && always) {
    const int left = low_byte(*inner_exit);
    const int outer_limit = low_byte(*outer_exit - 1);
    if (left == outer_limit)
      message += ": il ciclo interno lascia " + v + " a " + std::to_string(left) +
                 ", il limite di quello esterno, che così gira una volta sola";
    else
      message += ": il ciclo interno lascia " + v + " a " + std::to_string(left) +
                 ", e quello esterno, che esce solo se arriva al suo next con " + v + " a " +
                 std::to_string(outer_limit) + ", ricomincia ogni volta e non finisce più";
  } else {
    message +=
        ": i due cicli contano con la stessa variabile, e quello interno cambia il conto di quello esterno";
  }
  message += "; per il ciclo interno usare un'altra variabile (\"for " + other_variable(c, variable) + " = " +
             std::string(trim(start)) + " to " + std::string(trim(limit.substr(0, limit.find(';')))) + "\")";
  warn(c, Kind::loop, message);
}

// The value of one to three decimal digits between blanks, the way most starts and
// limits are written.
std::optional<int> small_decimal(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  int value = 0;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
    if (digits < 3) value = value * 10 + (text[at] - '0');  // more digits are refused below
  while (at < text.size() && text[at] == ' ') ++at;
  if (digits == 0 || digits > 3 || at != text.size()) return std::nullopt;
  return value;
}

void check_count_down(Compilation& c, const LoopEntry& entry, std::string_view start_text,
                      std::string_view limit_text, float limit_value) {
  // Most loops count up from a number: told apart here without reading more.
  const std::optional<int> quick_start = small_decimal(start_text);
  if (quick_start && static_cast<float>(*quick_start) <= limit_value) return;
  if (c.names.explained_line == c.line_number || limit_text.find(" step ") != std::string_view::npos) return;
  start_text = trim(start_text);
  limit_text = trim(limit_text.substr(0, limit_text.find(';')));  // a ";" comment stays out of the code
  bool constant = false;
  const std::optional<std::int64_t> start = value_of(c, start_text, constant);
  const std::optional<std::int64_t> limit = value_of(c, limit_text, constant);
  const std::optional<std::int64_t> exit = assembler_number(entry.exit_text);
  // The limit as the exit test reads it: a number that basz80 and the assembler agree on.
  if (!start || !limit || !exit || *limit < 0 || *start <= *limit || *start > 255 || *exit != *limit + 1)
    return;
  const std::string v(trim_right(entry.variable_name));
  const std::string other = other_variable(c, v);
  warn(c, Kind::loop,
       "il for conta solo in avanti: " + v + " vale " + values_up_and_around(*start, *limit) +
           " e il ciclo gira " + std::to_string(257 - *start + *limit) +
           " volte; per contare all'indietro, contare in avanti con un'altra variabile e calcolare da "
           "quella " +
           v + " (\"for " + other + " = 0 to " + std::to_string(*start - *limit) + "\" e nel ciclo \"" + v +
           " = " + std::string(start_text) + " - " + other + "\"), oppure far scendere " + v +
           " a mano con if e goto");
}

// What a line does with a label's address where it names the label as a variable.
std::string label_as_value(bool written, bool whole_address, std::string_view place) {
  if (written) return "il programma scrive sopra il proprio codice, all'indirizzo " + std::string(place);
  if (whole_address) return "il programma usa al posto del valore l'indirizzo " + std::string(place);
  return "il programma usa al posto del valore il byte basso dell'indirizzo " + std::string(place);
}

bool is_sub_line(const Compilation& c, std::uint32_t line) {
  const std::vector<std::uint32_t>& lines = c.names.mistakes.sub_lines;
  return std::binary_search(lines.begin(), lines.end(), line);
}

// What a name that begins with digits becomes with the digits moved to its end:
// "1prova" gives "prova1". A name of digits alone gets `word` in front.
std::string letters_first(std::string_view name, std::string_view word) {
  const std::size_t letters = name.find_first_not_of("0123456789");
  if (letters == std::string_view::npos) return std::string(word) + std::string(name);
  return std::string(name.substr(letters)) + std::string(name.substr(0, letters));
}

// What the assembler does with a definition line "NAME:" whose name begins with a
// digit: it takes the digits for a line number and defines the rest, or refuses the
// line when the rest is no name. `what` is "l'etichetta", "la sub" or "la costante",
// `of_what` the same after "il nome"; `word` goes before a name of digits alone.
std::string digit_definition(std::string_view name, std::string_view what, std::string_view of_what,
                             std::string_view word) {
  const std::size_t letters = name.find_first_not_of("0123456789");
  const std::string advice =
      "; un nome comincia con una lettera, per esempio " + quoted(letters_first(name, word));
  if (letters == std::string_view::npos)
    return "il nome " + std::string(of_what) + " " + quoted(name) +
           " è un numero: l'assemblatore rifiuterà la riga" + advice;
  const std::string_view rest = name.substr(letters);
  std::string message = "il nome " + std::string(of_what) + " " + quoted(name) + " comincia con una cifra: ";
  if (is_register(rest) || is_mnemonic(rest))
    message += "l'assemblatore rifiuterà la riga";
  else
    message += "l'assemblatore prende " + quoted(name.substr(0, letters)) +
               " per un numero di riga e definisce " + std::string(what) + " " + quoted(rest) + ", non " +
               quoted(name);
  return message + advice;
}

// The text between the parentheses of "NAME(...)", trimmed.
std::string_view between_parentheses(std::string_view name) {
  const std::size_t open = name.find('(');
  const std::size_t close = name.rfind(')');
  if (close == std::string_view::npos || close < open) return trim(name.substr(open + 1));
  return trim(name.substr(open + 1, close - open - 1));
}

// Takes a name written with parentheses as defined without them: the jumps that name it
// as meant are right, and are not told about it.
void define_meant_name(Compilation& c, std::string_view bare) {
  WarningNames::Label& meant = *c.names.labels.insert(bare).first;
  if (meant.defined_line == 0) meant.defined_line = kept_line(c.line_number);
}

const char kNoParameters[] = " (una sub non ha parametri: i valori passano nelle variabili)";

}  // namespace

void check_for_text(Compilation& c, const LoopEntry& entry, std::string_view start, std::string_view limit,
                    float limit_value) {
  const std::string_view variable = trim_right(entry.variable_name);
  if (variable.empty()) return;  // the assembler refuses its assignment
  if (const LoopEntry* outer = open_loop_on(c, variable)) check_same_variable(c, entry, *outer, start, limit);
  if (c.loops.entries.size() >= kShallowLoops) ++*c.names.mistakes.deep_loops.insert(variable).first;
  check_count_down(c, entry, start, limit, limit_value);
}

void note_deep_loop_closed(Compilation& c, const LoopEntry& entry) {
  std::uint32_t& open = *c.names.mistakes.deep_loops.insert(trim_right(entry.variable_name)).first;
  if (open != 0) --open;
}

void check_wait_count_text(Compilation& c, std::string_view count) {
  if (c.names.explained_line == c.line_number) return;
  count = trim(count.substr(0, count.find(';')));  // a ";" comment stays out of the code
  bool constant = false;
  const std::optional<std::int64_t> value = value_of(c, count, constant);
  if (!value || *value != 0) return;
  std::string message;
  if (constant)
    message = "la costante " + quoted(count) + " vale 0, e ";
  else if (count != "0")
    message = quoted(count) + " vale 0, e ";
  // _wait makes max(1, A) delays of 16 838 T-states each, A the count less one: for 0,
  // 255 delays, 4 293 690 T-states, 1.073 s at 4 MHz.
  message +=
      "wait 0 non è un'attesa nulla: il conteggio scende di uno prima della chiamata, diventa 255 e "
      "l'attesa dura 255 unità, circa 1,07 secondi a 4 MHz; per non aspettare togliere la riga, per "
      "l'attesa più breve scrivere \"wait 1\"";
  warn(c, Kind::value, message);
}

void check_label_as_variable(Compilation& c, std::string_view name, OperandUse use) {
  const WarningNames::Label* label = c.names.labels.find(name);
  if (label == nullptr || label->defined_line == 0) return;
  const bool sub = is_sub_line(c, label->defined_line);
  warn(c, Kind::register_name,
       quoted(name) + " è " + (sub ? "il nome di una sub" : "un'etichetta") + " (riga " +
           std::to_string(label->defined_line) + "), non una variabile: " +
           label_as_value(use == OperandUse::memory_write, use == OperandUse::word,
                          sub ? "della sub" : "dell'etichetta") +
           "; per una variabile scegliere un altro nome e dichiararla con \"declare\"");
}

void note_undeclared_operand(Compilation& c, std::string_view name, OperandUse use) {
  if (!warns(c, Kind::register_name)) return;
  const auto [operand, added] = c.names.mistakes.undeclared_operands.insert(name);
  if (!added) return;
  operand->line = kept_line(c.line_number);
  operand->written = use == OperandUse::memory_write;
  operand->whole_address = use == OperandUse::word;
}

void check_label_after_use_text(Compilation& c, std::string_view label) {
  if (c.names.mistakes.undeclared_operands.find(label) == nullptr) return;
  MistakeNotes::Operand* operand = c.names.mistakes.undeclared_operands.insert(label).first;
  if (operand->line == 0) return;
  const bool sub = is_sub_line(c, kept_line(c.line_number));
  warn(c, Kind::register_name,
       "il nome " + quoted(label) + " è già usato come variabile alla riga " + std::to_string(operand->line) +
           ", senza declare: lì " +
           label_as_value(operand->written, operand->whole_address,
                          sub ? "di questa sub" : "di questa etichetta") +
           "; per la variabile scegliere un altro nome e dichiararla con \"declare\"");
  operand->line = 0;
}

void check_label_name_text(Compilation& c, std::string_view label) {
  label = trim(label);
  if (c.names.explained_line == c.line_number || !odd_name(label)) return;
  if (label.find('(') != std::string_view::npos) {
    const std::string_view bare = trim(label.substr(0, label.find('(')));
    if (bare.empty()) return;
    explain(c, Kind::structure,
            "le parentesi non vanno nel nome dell'etichetta: l'assemblatore rifiuterà la riga; scrivere " +
                quoted(std::string(bare) + ":"));
    define_meant_name(c, bare);
    return;
  }
  if (is_digit(label.front()))
    explain(c, Kind::structure, digit_definition(label, "l'etichetta", "dell'etichetta", "riga"));
}

void check_sub_definition_text(Compilation& c, std::string_view name) {
  c.names.mistakes.sub_lines.push_back(kept_line(c.line_number));
  name = trim(name.substr(0, name.find(';')));
  if (c.names.explained_line == c.line_number || !odd_name(name)) return;
  if (name.find('(') != std::string_view::npos) {
    const std::string_view bare = trim(name.substr(0, name.find('(')));
    if (bare.empty()) return;
    explain(c, Kind::structure,
            "le parentesi non vanno dopo il nome della sub: l'assemblatore rifiuterà la riga; scrivere " +
                quoted("sub " + std::string(bare)) +
                (between_parentheses(name).empty() ? "" : kNoParameters));
    define_meant_name(c, bare);
    return;
  }
  if (is_digit(name.front()))
    explain(c, Kind::structure, digit_definition(name, "la sub", "della sub", "sub"));
}

void check_jump_name_text(Compilation& c, std::string_view keyword, std::string_view target) {
  target = trim(target.substr(0, target.find(';')));
  if (c.names.explained_line == c.line_number || !odd_name(target) ||
      std::all_of(target.begin(), target.end(), is_digit))
    return;
  const std::string k(keyword);
  if (target.find('(') != std::string_view::npos) {
    const std::string_view bare = trim(target.substr(0, target.find('(')));
    if (bare.empty()) return;
    const bool call = keyword == "gosub";
    explain(c, Kind::structure,
            std::string("le parentesi non vanno dopo il nome ") + (call ? "della sub" : "dell'etichetta") +
                ": l'assemblatore rifiuterà la riga; scrivere " + quoted(k + " " + std::string(bare)) +
                (call && !between_parentheses(target).empty() ? kNoParameters : ""));
    return;
  }
  if (!is_digit(target.front())) return;
  const std::string advice =
      "; un nome comincia con una lettera, per esempio " + quoted(letters_first(target, "riga"));
  if (const std::optional<std::int64_t> address = assembler_number(target)) {
    explain(c, Kind::structure,
            k + " " + std::string(target) + " salta all'indirizzo " + std::to_string(*address & 0xFFFF) +
                ": per l'assemblatore " + quoted(target) + " è un numero, non un nome" + advice);
    return;
  }
  explain(c, Kind::structure,
          "il nome " + quoted(target) + " comincia con una cifra: l'assemblatore rifiuterà la riga" + advice);
}

void check_constant_name_text(Compilation& c, std::string_view name) {
  name = trim(name);
  if (c.names.explained_line == c.line_number || !odd_name(name)) return;
  if (name.find('(') != std::string_view::npos) return;  // the assembler names it in its own words
  if (is_digit(name.front()))
    explain(c, Kind::structure, digit_definition(name, "la costante", "della costante", "k"));
}

}  // namespace basz80
