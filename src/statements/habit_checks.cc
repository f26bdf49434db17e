// The habits of other languages, each told with what this dialect writes instead.
#include "statements/habit_checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/operators.h"
#include "statements/check_support.h"
#include "statements/checks.h"
#include "text/text.h"

namespace basz80 {

using namespace checks;

namespace {

// The statement around an operand, for the fix a warning proposes.
struct OperandPlace {
  std::string_view keyword;   // "output", "wait", "if", "input"; empty for an assignment
  std::string_view argument;  // the text after the keyword (a whole assignment), holding the operand
};

// The statement of the line being compiled, split as the scanner splits it.
OperandPlace place_of(const Compilation& c) {
  const std::string_view line = c.names.statement;
  const std::size_t blank = line.find(' ');
  const std::size_t cut = blank != std::string_view::npos ? blank : line.find('#');
  const std::string_view keyword = line.substr(0, cut);
  if (cut == std::string_view::npos || !is_keyword(keyword)) return {{}, line};
  const std::string_view argument =
      blank != std::string_view::npos ? trim(line.substr(blank + 1)) : line.substr(cut);
  if (keyword == "let") return {{}, argument};
  return {keyword, argument};
}

// One unit of wait, counted on the _wait routine: (7 + 11 * 14 + 14) * 96 + 7 T-states
// in its two loops, then 31 for its test and step of the count. The emulator test of
// wait measures the same 16838.
constexpr double kWaitUnitCycles = 16838.0;
constexpr double kClockHz = 4e6;

// Records a warning that explains the line's mistake; `dropped` when the line compiles
// into other code than it says, whatever the kind.
void tell(Compilation& c, Kind kind, const std::string& message, bool dropped = false, Fix fix = {}) {
  if (dropped)
    warn_dropped(c, kind, message, std::move(fix));
  else
    warn(c, kind, message, std::move(fix));
  c.names.explained_line = c.line_number;
}

// "a", "b" e poi "c": the statements a fix writes, one per line.
std::string steps(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += i + 1 == lines.size() ? " e poi " : ", ";
    text += quoted(lines[i]);
  }
  return text;
}

// The statement as written: its keyword, a blank and its argument.
std::string statement_text(std::string_view keyword, std::string_view argument) {
  if (keyword.empty()) return std::string(argument);
  return std::string(keyword) + " " + std::string(argument);
}

// The statement of `place` with `operand` written as `replacement`; the operand is a
// part of the argument.
std::string with_operand(const OperandPlace& place, std::string_view operand, std::string_view replacement) {
  const std::less<const char*> before;
  const char* start = place.argument.data();
  const char* end = start + place.argument.size();
  if (before(operand.data(), start) || before(end, operand.data() + operand.size()))
    return statement_text(place.keyword, replacement);
  const std::size_t at = static_cast<std::size_t>(operand.data() - start);
  std::string argument(place.argument.substr(0, at));
  argument.append(replacement);
  argument.append(place.argument.substr(at + operand.size()));
  return statement_text(place.keyword, argument);
}

// Where `ch` first stands in `text` outside quotes and before a comment; npos if not.
std::size_t find_outside_quotes(std::string_view text, char ch) {
  const std::size_t end = std::min(text.size(), trailing_comment(text));
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == ch) return i;
    if (text[i] == '\'' || text[i] == '"') {
      const std::size_t close = text.find(text[i], i + 1);
      if (close == std::string_view::npos || close >= end) return std::string_view::npos;
      i = close;
    }
  }
  return std::string_view::npos;
}

// The same for a sign of two bytes.
std::size_t find_outside_quotes(std::string_view text, std::string_view sign) {
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t at = find_outside_quotes(text.substr(from), sign[0]);
    if (at == std::string_view::npos) return at;
    if (text.compare(from + at, sign.size(), sign) == 0) return from + at;
    from += at + 1;
  }
  return std::string_view::npos;
}

// The bytes without which an operand holds none of the habits, but for a 0b prefix.
constexpr std::array<bool, 256> make_habit_bytes() {
  std::array<bool, 256> marks{};
  for (unsigned char ch : std::string_view(" :.\"%&|!<>(+-*/")) marks[ch] = true;
  return marks;
}
constexpr std::array<bool, 256> kHabitBytes = make_habit_bytes();

bool may_hold_habit(std::string_view operand) {
  if (operand.size() > 2 && operand[0] == '0' && operand[1] == 'b') return true;
  for (char ch : operand)
    if (kHabitBytes[static_cast<unsigned char>(ch)]) return true;
  return false;
}

bool is_separator(char ch) { return std::string_view(" +-*/%&|<>!()#=,").find(ch) != std::string_view::npos; }

// The names and numbers of an expression, without its operators.
std::vector<std::string_view> tokens_of(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    const std::string_view token = text.substr(start, i - start);
    if (!token.empty() && token != "and" && token != "or" && token != "xor" && token != "mod" &&
        token != "not")
      tokens.push_back(token);
  }
  return tokens;
}

// True when a name of the expression is neither a number, nor a constant, nor a
// label: the assembler, which computes numbers and constants, rejects the line then.
bool holds_a_variable(const Compilation& c, std::string_view text) {
  for (std::string_view token : tokens_of(text))
    if (!assembler_number(token) && !is_constant(c, token) && !is_defined_label(c, token)) return true;
  return false;
}

// A name for an intermediate value that the expression does not use, undeclared if
// one of them is.
std::string_view spare_name(const Compilation& c, std::string_view expression, std::string_view taken) {
  static constexpr std::string_view kSpare[] = {"t", "tmp", "appoggio"};
  const std::vector<std::string_view> used = tokens_of(expression);
  auto free = [&](std::string_view name) {
    return name != taken && !is_constant(c, name) && std::find(used.begin(), used.end(), name) == used.end();
  };
  for (std::string_view name : kSpare)
    if (free(name) && !c.variables.contains(name)) return name;
  for (std::string_view name : kSpare)
    if (free(name)) return name;
  return "appoggio";
}

// The destination of an assignment: the text before its "=".
std::string_view destination_of(const OperandPlace& place) {
  return trim(place.argument.substr(0, place.argument.find('=')));
}

// The part of a one-operator expression left and right of the operator at `at`.
struct Sides {
  std::string_view left;
  std::string_view right;
};
Sides sides_of(std::string_view expression, std::size_t at, std::size_t size) {
  return {trim(expression.substr(0, at)), trim(expression.substr(at + size))};
}

// The operators of other languages: the sign, its place in the expression, its size.
struct Foreign {
  std::string_view sign;
  std::size_t at;
};
Foreign foreign_operator(std::string_view operand) {
  for (std::string_view sign : {"&&", "||", "<<", ">>", "%"})
    if (const std::size_t at = operand.find(sign); at != std::string_view::npos) return {sign, at};
  if (const std::size_t at = operand.find(" mod "); at != std::string_view::npos) return {"mod", at + 1};
  if (operand.starts_with("not ")) return {"not", 0};
  return {{}, std::string_view::npos};
}

// The position of the first operator of the dialect in `operand`, if it holds one.
std::size_t dialect_operator(std::string_view operand) {
  for (std::size_t i = 1; i < operand.size(); ++i) {
    const char ch = operand[i];
    if (ch == '+' || ch == '-' || ch == '*' || ch == '/') return i;
    if (ch == ' ')
      for (std::string_view word : {" and ", " or ", " xor "})
        if (operand.compare(i, word.size(), word) == 0) return i;
  }
  return std::string_view::npos;
}

// The port of "input #0", "input(0)" or "inp(0)" used as a value; empty if not one.
std::string_view port_read_as_value(std::string_view operand) {
  std::string_view rest;
  if (operand.starts_with("input"))
    rest = operand.substr(5);
  else if (operand.starts_with("inp"))
    rest = operand.substr(3);
  else
    return {};
  if (rest.empty() || (rest.front() != ' ' && rest.front() != '#' && rest.front() != '(')) return {};
  rest = trim(rest);
  if (!rest.empty() && rest.front() == '#') rest = trim(rest.substr(1));
  if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')')
    rest = trim(rest.substr(1, rest.size() - 2));
  if (rest.empty() || rest.find(' ') != std::string_view::npos) return {};
  return rest;
}

// "0b1010": the digits after 0b, if the operand is written so.
std::string_view binary_digits(std::string_view operand) {
  if (operand.size() < 3 || operand[0] != '0' || operand[1] != 'b') return {};
  const std::string_view digits = operand.substr(2);
  return digits.find_first_not_of("01") == std::string_view::npos ? digits : std::string_view{};
}

// The value of a number with a decimal point, "0.5" or ".5", if the operand is one.
std::optional<double> decimal_value(std::string_view operand) {
  const std::size_t point = operand.find('.');
  if (point == std::string_view::npos || operand.size() < 2) return std::nullopt;
  double value = 0;
  double scale = 1;
  for (std::size_t i = 0; i < operand.size(); ++i) {
    if (i == point) continue;
    if (!is_digit(operand[i])) return std::nullopt;
    if (i < point) {
      value = value * 10 + (operand[i] - '0');
    } else {
      scale /= 10;
      value += (operand[i] - '0') * scale;
    }
  }
  return value;
}

// What the fix of a wait of `seconds` is: the count, or more waits past 255.
std::string wait_for(std::string_view written, double seconds) {
  const double units = std::round(seconds * kClockHz / kWaitUnitCycles);
  const std::string time = "per " + std::string(written) + " secondi ";
  if (units < 1) return time + "basta \"wait 2\", l'attesa più breve";
  if (units > 254) return time + "servono più wait uno dopo l'altro: \"wait 255\" attende circa 1,07 secondi";
  return time + "si scrive \"wait " + std::to_string(static_cast<int>(units) + 1) + "\"";
}

void tell_colon(Compilation& c, std::string_view keyword, std::string_view argument) {
  const std::string statement = statement_text(keyword, argument);
  std::vector<std::string> pieces;
  std::string_view rest = statement;
  while (!rest.empty()) {
    const std::size_t colon = find_outside_quotes(rest, ':');
    const std::string_view piece = trim(rest.substr(0, colon));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);
  }
  // The next or endif after the colon does not close the block opened before it.
  const std::string_view closing = keyword == "for" ? "next" : keyword == "if" ? "endif" : "";
  for (std::size_t i = 1; i < pieces.size() && !closing.empty(); ++i) {
    const std::string_view word = std::string_view(pieces[i]).substr(0, pieces[i].find(' '));
    if (word == closing) c.names.blocks_told.push_back(c.line_number);
  }
  std::string message =
      "\":\" non separa le istruzioni: basz80 legge la riga come una sola istruzione e quello che segue il "
      "primo \":\" non viene eseguito; scrivere un'istruzione per riga";
  if (pieces.size() > 1) {
    message += ": ";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) message += i + 1 == pieces.size() ? " e " : ", ";
      message += quoted(pieces[i]);
    }
  }
  tell(c, Kind::structure, message, true);
}

// A string in double quotes where a value goes; false for a text that is not one.
bool tell_string(Compilation& c, std::string_view operand) {
  if (operand.size() < 2 || operand.front() != '"' || operand.back() != '"') return false;
  const std::string_view inner = operand.substr(1, operand.size() - 2);
  if (inner.find('"') != std::string_view::npos) return false;
  if (inner.size() == 1) {
    const std::string code = std::to_string(static_cast<unsigned char>(inner[0]));
    std::string message = "le stringhe non esistono nel dialetto: l'assemblatore legge " +
                          std::string(operand) + " come il codice del carattere, " + code +
                          "; in questo dialetto un carattere si scrive ";
    if (inner[0] != '\'') message += "fra apici, '" + std::string(inner) + "', o ";
    message += "con il suo codice, " + code;
    tell(c, Kind::character, message);
    return true;
  }
  tell(
      c, Kind::value,
      "le stringhe non esistono nel dialetto: una variabile tiene un solo byte, e l'assemblatore rifiuterà " +
          std::string(operand) +
          "; per un carattere si scrive il suo codice (65 per A) o una costante definita con static");
  return true;
}

// The operators of other languages, where a variable makes the assembler reject them.
bool tell_foreign_operator(Compilation& c, const OperandPlace& place, std::string_view operand) {
  const Foreign foreign = foreign_operator(operand);
  if (foreign.sign.empty() || !holds_a_variable(c, operand)) return false;
  const Sides sides = sides_of(operand, foreign.at, foreign.sign.size());
  if (foreign.sign != "not" && (sides.left.empty() || sides.right.empty())) return false;
  // The fix computes into the destination, or into a spare variable that the
  // statement then uses.
  const bool assignment = place.keyword.empty();
  const std::string_view target = assignment ? destination_of(place) : spare_name(c, operand, {});
  std::vector<std::string> fix;
  std::string advice;
  std::string after;
  const std::string left(sides.left);
  const std::string right(sides.right);
  const std::string t(target);
  std::string message = quoted(foreign.sign) + " non esiste nel dialetto";
  if (foreign.sign == "%" || foreign.sign == "mod") {
    message += ", che non ha il resto della divisione";
    // The quotient goes where it does not overwrite an operand still needed.
    const std::string q(target == sides.left || target == sides.right ? spare_name(c, operand, target)
                                                                      : target);
    fix = {q + " = " + left + " / " + right, q + " = " + q + " * " + right, t + " = " + left + " - " + q};
    advice = "il resto si calcola con / e *: ";
  } else if (foreign.sign == "not") {
    fix = {t + " = " + right + " xor 255"};
    advice = "per invertire i bit si scrive ";
  } else if (foreign.sign == "&&" || foreign.sign == "||") {
    fix = {t + " = " + left + (foreign.sign == "&&" ? " and " : " or ") + right};
    advice = "fra i bit di due byte si scrive ";
  } else {
    const bool to_left = foreign.sign == "<<";
    const std::optional<std::int64_t> count = assembler_number(sides.right);
    const bool known = count && *count >= 1 && *count <= 7;
    const std::string places =
        known && *count > 1 ? "di " + std::to_string(*count) + " posti" : "di un posto";
    fix = {t + " = " + left + (to_left ? " * " : " / ") + (known ? std::to_string(1 << *count) : "2")};
    advice =
        std::string("per spostare i bit a ") + (to_left ? "sinistra " : "destra ") + places + " si scrive ";
    after = " (rotate invece ruota una variabile: \"rotate " + left + (to_left ? ",l" : ",r") +
            "\" rimette " +
            (to_left ? "a destra il bit che esce a sinistra)" : "a sinistra il bit che esce a destra)");
  }
  if (!assignment) fix.push_back(with_operand(place, operand, target));
  message +=
      ": basz80 non lo calcola e lo passa all'assemblatore, che calcola solo fra numeri e costanti e qui "
      "rifiuterà la riga; " +
      advice + steps(fix) + after;
  tell(c, Kind::operators, message);
  return true;
}

}  // namespace

bool check_operand_habit(Compilation& c, std::string_view operand, OperandUse use) {
  // A character in quotes, 'a' or '+', is a number; a comment is told by its own check.
  if (c.names.generated || operand.empty() || operand.front() == '\'' || !may_hold_habit(operand))
    return false;
  const OperandPlace place = place_of(c);
  if (place.keyword == "if" && place.argument.size() > 2 && place.argument.front() == '(' &&
      place.argument.back() == ')') {
    const std::string_view inner = place.argument.substr(1, place.argument.size() - 2);
    if (inner.find_first_of("()") == std::string_view::npos) {
      const std::string fix = "if " + std::string(trim(inner));
      tell(c, Kind::condition,
           "le parentesi attorno alla condizione non servono: l'if le lascia negli operandi e l'assemblatore "
           "rifiuterà la riga; scrivere \"" +
               fix + "\"",
           false, {Fix::Shape::statement, {}, fix});
      return true;
    }
  }
  if (find_outside_quotes(operand, ':') != std::string_view::npos) {
    tell_colon(c, place.keyword, place.argument);
    return true;
  }
  // Where the statement writes, only a variable goes: its own warning says so.
  if (use == OperandUse::memory_write) return false;
  if (tell_string(c, operand)) return true;
  if (const std::string_view port = port_read_as_value(operand); !port.empty()) {
    const bool assignment = place.keyword.empty();
    const std::string_view target = assignment ? destination_of(place) : spare_name(c, operand, {});
    std::vector<std::string> fix = {"input #" + std::string(port) + ", " + std::string(target)};
    const std::string then = with_operand(place, operand, target);
    if (!assignment || then != std::string(target) + " = " + std::string(target)) fix.push_back(then);
    tell(
        c, Kind::operators,
        "input è un'istruzione, non un valore: basz80 passa " + quoted(operand) +
            " all'assemblatore come un operando, e l'assemblatore rifiuterà la riga; per leggere la porta si "
            "scrive " +
            steps(fix));
    return true;
  }
  if (const std::string_view digits = binary_digits(operand); !digits.empty()) {
    tell(c, Kind::value,
         quoted(operand) +
             " non è un numero che l'assemblatore conosce: rifiuterà la riga; in binario si scrive %" +
             std::string(digits) + " o " + std::string(digits) + "b (0b vale solo negli scenari di --input)",
         false, {Fix::Shape::word, std::string(operand), "%" + std::string(digits)});
    return true;
  }
  if (const std::optional<double> value = decimal_value(operand)) {
    std::string message = quoted(operand) + " non è un numero intero, e l'assemblatore rifiuterà la riga";
    if (place.keyword == "wait")
      message +=
          ": wait conta unità intere di circa 4,2 ms a 4 MHz (16 838 cicli di clock) e \"wait n\" ne attende "
          "n - 1; " +
          wait_for(operand, *value);
    else
      message += ": i valori sono numeri interi da 0 a 255";
    tell(c, Kind::value, message);
    return true;
  }
  if (tell_foreign_operator(c, place, operand)) return true;
  // A calculation where a statement other than an assignment wants one value.
  if (!place.keyword.empty() && dialect_operator(operand) != std::string_view::npos &&
      holds_a_variable(c, operand)) {
    const std::string_view target = spare_name(c, operand, {});
    const std::string doer = place.keyword == "if" ? "l'if" : std::string(place.keyword);
    tell(c, Kind::operators,
         doer + " non fa calcoli: basz80 passa " + quoted(operand) +
             " all'assemblatore, che calcola solo fra numeri e costanti e qui rifiuterà la riga; calcolare "
             "prima "
             "il valore in una variabile: " +
             steps(
                 {std::string(target) + " = " + std::string(operand), with_operand(place, operand, target)}));
    return true;
  }
  return false;
}

bool check_compound_assignment(Compilation& c, std::string_view destination, std::string_view right_side) {
  if (!c.options.warnings || c.names.generated || destination.empty() || right_side.empty()) return false;
  std::string_view op;
  switch (destination.back()) {
    case '+': op = "+"; break;
    case '-': op = "-"; break;
    case '*': op = "*"; break;
    case '/': op = "/"; break;
    case '&': op = "and"; break;
    case '|': op = "or"; break;
    case '^': op = "xor"; break;
    default: return false;
  }
  const std::string_view name = trim(destination.substr(0, destination.size() - 1));
  if (!is_plain_name(name)) return false;
  const std::string n(name);
  // A calculation on the right goes first into a variable of its own: one operator a line.
  std::vector<std::string> fix;
  std::string value(right_side);
  if (right_side.find(' ') != std::string_view::npos ||
      dialect_operator(right_side) != std::string_view::npos) {
    value = spare_name(c, right_side, name);
    fix.push_back(value + " = " + std::string(right_side));
  }
  fix.push_back(n + " = " + n + " " + std::string(op) + " " + value);
  std::string lines;
  for (const std::string& step : fix) lines += (lines.empty() ? "" : "\n") + step;
  explain(c, Kind::operators,
          quoted(std::string(1, destination.back()) + "=") + " non esiste nel dialetto: basz80 legge " +
              quoted(destination) + " come il nome di un'altra variabile, e " + n + " non cambia; scrivere " +
              steps(fix),
          {Fix::Shape::statement, {}, lines});
  return true;
}

bool check_condition_habit(Compilation& c, std::string_view argument) {
  if (!c.options.warnings) return false;
  if (check_statement_colon(c, "if", argument)) return true;
  for (std::string_view sign : {"&&", "||"}) {
    const std::size_t at = find_outside_quotes(argument, sign);
    if (at == std::string_view::npos) continue;
    const Sides sides = sides_of(argument, at, 2);
    const bool both = sign == "&&";
    std::string message = quoted(sign) +
                          " non esiste nel dialetto e l'if lo legge in un altro modo: un if prova una sola "
                          "condizione; per \"" +
                          (both ? "e" : "o") + "\" scrivere due if, " +
                          (both ? "uno dentro l'altro" : "uno dopo l'altro");
    if (!sides.left.empty() && !sides.right.empty())
      message +=
          both ? ": \"if " + std::string(sides.left) + "\" e sotto \"if " + std::string(sides.right) + "\""
               : ": \"if " + std::string(sides.left) + "\" e \"if " + std::string(sides.right) + "\"";
    explain(c, Kind::condition, message);
    return true;
  }
  return false;
}

bool tell_statement_colon(Compilation& c, std::string_view keyword, std::string_view argument) {
  if (c.names.generated || find_outside_quotes(argument, ':') == std::string_view::npos) return false;
  tell_colon(c, keyword, argument);
  return true;
}

bool check_ignored_habit(Compilation& c, std::string_view line) {
  if (!c.options.warnings || line.size() < 3) return false;
  std::string_view sign;
  std::string_view name;
  if (line.ends_with("++") || line.ends_with("--")) {
    sign = line.substr(line.size() - 2);
    name = trim(line.substr(0, line.size() - 2));
  } else if (line.starts_with("++")) {
    sign = "++";
    name = line.substr(2);
  }
  if (sign.empty() || !is_plain_name(name)) return false;
  const std::string n(name);
  const bool up = sign == "++";
  const std::string fix = n + " = " + n + (up ? " + 1" : " - 1");
  tell(c, Kind::operators,
       "riga ignorata: " + quoted(sign) + " non esiste nel dialetto; per " +
           (up ? "aumentare" : "diminuire") + " " + n + " di uno si scrive \"" + fix + "\"",
       true, {Fix::Shape::statement, {}, fix});
  return true;
}

bool check_double_quoted_letter(Compilation& c, std::string_view line, std::string_view original) {
  if (!c.options.warnings || line.size() != original.size()) return false;
  // Only where a value goes: an if, an output, a wait, an assignment.
  const std::string_view keyword = line.substr(0, std::min(line.find(' '), line.find('#')));
  const bool value_goes = keyword == "if" || keyword == "output" || keyword == "wait" || keyword == "let" ||
                          (!is_keyword(keyword) && keyword.find(':') == std::string_view::npos &&
                           line.find('=') != std::string_view::npos);
  if (!value_goes) return false;
  const std::size_t end = std::min(line.size(), trailing_comment(line));
  for (std::size_t i = 0; i + 2 < end; ++i) {
    const char letter = original[i + 1];
    if (original[i] != '"' || original[i + 2] != '"' || letter < 'A' || letter > 'Z') continue;
    const std::string code = std::to_string(static_cast<int>(letter));
    const std::string fix = std::string(line.substr(0, i)) + code + std::string(line.substr(i + 3));
    tell(c, Kind::value,
         "le stringhe non esistono nel dialetto: \"" + std::string(1, letter) +
             "\" viene ridotto in minuscolo, e l'assemblatore legge " + std::string(line.substr(i, 3)) +
             " come il codice " + std::to_string(letter + 32) + "; per il carattere " +
             std::string(1, letter) + " si scrive il suo codice, " + code + ": " + quoted(fix) +
             " (o una costante definita con static)");
    return true;
  }
  return false;
}

bool check_end_habit(Compilation& c, std::string_view argument) {
  if (!c.options.warnings) return false;
  const std::string_view word = argument.substr(0, argument.find_first_of(" ;'"));
  struct Block {
    std::string_view word;
    std::string_view noun;   // "un if"
    std::string_view close;  // "endif"
  };
  static constexpr Block kBlocks[] = {
      {"if", "un if", "endif"}, {"for", "un for", "next"}, {"sub", "una sub", "endsub"}};
  const Block* named = nullptr;
  for (const Block& block : kBlocks)
    if (block.word == word) named = &block;
  if (named == nullptr) return false;
  // The innermost open block: the latest line among the open if, for and sub.
  const std::int64_t if_line = c.if_labels.entries.empty() ? 0 : c.if_labels.entries.back().line;
  const std::int64_t for_line = c.loops.entries.empty() ? 0 : c.loops.entries.back().line;
  const std::int64_t sub_line = c.state.output_channel == Channel::subroutines ? c.open_sub_line : 0;
  const std::int64_t open_line = std::max({if_line, for_line, sub_line});
  const Block* open = open_line == 0          ? nullptr
                      : open_line == if_line  ? &kBlocks[0]
                      : open_line == for_line ? &kBlocks[1]
                                              : &kBlocks[2];
  std::string open_block;
  if (open != nullptr)
    open_block = (open == &kBlocks[0]   ? "l'if"
                  : open == &kBlocks[1] ? "il for"
                                        : "la sub " + quoted(c.open_sub_name)) +
                 std::string(" della riga ") + std::to_string(open_line);
  std::string message = "\"end " + std::string(word) + "\" è l'istruzione end, che ferma il programma (" +
                        std::string(c.options.end_instruction) + "), e \"" + std::string(word) +
                        "\" viene ignorato; " + std::string(named->noun) + " si chiude con " +
                        std::string(named->close);
  if (open == named) {
    message += " (il blocco aperto è " + open_block + ")";
    if (open != &kBlocks[2]) c.names.blocks_told.push_back(open_line);
  } else if (open != nullptr) {
    message += ", ma il blocco aperto è " + open_block + ", che si chiude con " + std::string(open->close);
  } else {
    message += ", e qui non c'è nessun blocco aperto";
  }
  // The block it names is the one open: its closing word is the fix.
  Fix fix;
  if (open == named) fix = {Fix::Shape::statement, {}, std::string(named->close)};
  tell(c, Kind::structure, message, true, std::move(fix));
  return true;
}

bool block_close_told(const Compilation& c, std::int64_t line) {
  return std::find(c.names.blocks_told.begin(), c.names.blocks_told.end(), line) != c.names.blocks_told.end();
}

}  // namespace basz80
