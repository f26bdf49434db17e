// The checks of operands, values, expressions, conditions, loops and memory directives.
#include "statements/checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "statements/check_support.h"
#include "statements/habit_checks.h"
#include "statements/mistake_checks.h"
#include "text/number.h"
#include "text/number_reader.h"
#include "text/text.h"

namespace basz80 {

using namespace checks;

namespace {

// True when the whole of `text` is one decimal number in C's notation (100.0, 1e2).
bool reads_whole_as_decimal(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  return !copy.empty() && end == copy.c_str() + copy.size();
}

}  // namespace

std::optional<std::int64_t> assembler_number(std::string_view text) {
  return read_integer(text, kAssemblerSpellings);
}

bool looks_numeric(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  const char first = text.front();
  return is_digit(first) || first == '&' || first == '$' || first == '%' || first == '\'' || first == '.';
}

bool is_constant(const Compilation& c, std::string_view name) { return c.constant_values.count(name) != 0; }

void check_operand_text(Compilation& c, std::string_view name, bool is_variable, OperandUse use) {
  if (!c.options.warnings || c.names.generated || c.names.explained_line == c.line_number) return;
  if (name.empty()) {
    if (!is_variable) {
      warn(c, Kind::variable, "operando mancante: l'assemblatore rifiuterà la riga");
      return;
    }
    std::string message = "operando mancante: al suo posto il programma legge il byte all'indirizzo ";
    message += number_text(c.state.ram_bottom + static_cast<float>(c.variables.variable_count()));
    message += ", cioè un valore qualsiasi";
    warn(c, Kind::variable, message);
    return;
  }
  if (is_variable) return;
  if (check_glued_comment(c, name, Semicolon::unless_variable)) return;
  if (use == OperandUse::memory_write) {
    if (!looks_numeric(name) && !is_constant(c, name) && !assembler_reading(name).empty()) {
      warn(c, Kind::register_name,
           quoted(name) + " non è una variabile dichiarata: l'assemblatore lo legge come " +
               assembler_reading(name) + "; dichiararla prima con \"declare " + std::string(name) + "\"",
           {Fix::Shape::before, std::string(name), "declare " + std::string(name)});
      return;
    }
    if (looks_numeric(name) || is_constant(c, name)) {
      warn(c, Kind::symbol,
           quoted(name) + " non è una variabile: il programma scrive all'indirizzo " + std::string(name) +
               "; per una variabile scrivere prima \"declare nome\"");
      return;
    }
  }
  bool constant = false;
  if (const std::optional<std::int64_t> value = value_of(c, name, constant)) {
    const std::int64_t low = use == OperandUse::word ? -32768 : -128;
    const std::int64_t high = use == OperandUse::word ? 65535 : 255;
    if (*value < low || *value > high) {
      const std::string got = std::to_string(
          use == OperandUse::word ? static_cast<int>(static_cast<std::uint64_t>(*value) & 0xFFFFU)
                                  : low_byte(*value));
      std::string message;
      if (constant)
        message = "la costante " + quoted(name) + " vale " + std::to_string(*value) + ", che non sta ";
      else
        message = "il numero " + std::string(name) + " non sta ";
      message += use == OperandUse::word ? "in 16 bit" : "in un byte";
      if (use == OperandUse::wait_count)
        message += ": l'attesa dura come \"wait " + got + "\" (il massimo è 255)";
      else
        message += std::string(": il programma riceve ") + got +
                   (use == OperandUse::word ? " (valori da 0 a 65535)" : " (valori da 0 a 255)");
      warn(c, Kind::value, message);
    }
    return;
  }
  if (check_operand_habit(c, name, use)) return;
  if (looks_numeric(name)) {
    warn(c, Kind::value, quoted(name) + " non è un numero che l'assemblatore conosce: rifiuterà la riga");
    return;
  }
  if (is_constant(c, name)) return;
  if (const std::string reading = assembler_reading(name); !reading.empty()) {
    warn(c, Kind::register_name,
         quoted(name) + " non è una variabile dichiarata: l'assemblatore lo legge come " + reading +
             "; dichiarare prima la variabile con \"declare " + std::string(name) + "\"",
         {Fix::Shape::before, std::string(name), "declare " + std::string(name)});
    return;
  }
  if (is_defined_label(c, name)) {
    check_label_as_variable(c, name, use);
    return;
  }
  if (name.find(' ') != std::string_view::npos) {
    warn(c, Kind::symbol,
         quoted(name) +
             " non è né una variabile né una costante: arriva all'assemblatore così com'è, che lo "
             "rifiuterà");
    return;
  }
  note_undeclared_operand(c, name, use);
  warn(c, Kind::symbol,
       quoted(name) +
           " non è una variabile dichiarata né una costante: l'assemblatore lo cerca come etichetta "
           "e, se non c'è, rifiuta la riga; per una variabile scrivere prima \"declare " +
           std::string(name) + "\"");
}

void check_port(Compilation& c, std::string_view port) {
  if (!c.options.warnings || c.names.explained_line == c.line_number) return;
  if (check_glued_comment(c, port, Semicolon::unless_variable)) return;
  if (port.empty()) {
    warn(c, Kind::value, "manca il numero della porta dopo \"#\": l'assemblatore rifiuterà la riga");
    return;
  }
  if (c.variables.contains(port)) {
    warn(c, Kind::value,
         "la porta " + quoted(port) +
             " è una variabile: il numero della porta deve essere un numero o una costante (static)");
    return;
  }
  bool constant = false;
  if (const std::optional<std::int64_t> value = value_of(c, port, constant)) {
    if (*value < 0 || *value > 255) {
      warn(c, Kind::value,
           std::string(constant ? "la costante " + quoted(port) + " vale " + std::to_string(*value) + ", ma "
                                : "") +
               "le porte vanno da 0 a 255: il programma usa la porta " + std::to_string(low_byte(*value)));
    }
    return;
  }
  if (!looks_numeric(port) && !is_constant(c, port))
    warn(c, Kind::symbol,
         "la porta " + quoted(port) +
             " non è né un numero né una costante: l'assemblatore la cerca come simbolo e, se non c'è, "
             "rifiuta "
             "la riga");
}

void check_expression(Compilation& c, std::string_view destination, std::string_view right_side) {
  if (!warns(c, Kind::operators)) return;
  if (trailing_comment(right_side) != std::string_view::npos) return;
  // Every operator, each occurrence, in text order.
  struct Found {
    std::size_t at;
    std::size_t size;
  };
  std::array<Found, 2> found{};
  std::size_t count = 0;
  auto note = [&](Found f) {
    if (count < found.size()) found[count] = f;
    ++count;
  };
  for (std::size_t i = 0; i < right_side.size(); ++i) {
    const char ch = right_side[i];
    if (ch == '+' || ch == '-' || ch == '*' || ch == '/') {
      note({i, 1});
      continue;
    }
    if (ch != ' ' || i + 1 == right_side.size()) continue;
    const char next = right_side[i + 1];
    if (next != 'a' && next != 'x' && next != 'o') continue;
    for (std::string_view word : {" and ", " xor ", " or "}) {
      if (right_side.compare(i, word.size(), word) == 0) {
        note({i, word.size()});
        i += word.size() - 2;
        break;
      }
    }
  }
  // A sign right after another operator or at the start is part of a number for the
  // reader, but not for basz80: it counts.
  if (count < 2) return;
  const std::string_view first_left = trim(right_side.substr(0, found[0].at));
  const std::string_view first_op = trim(right_side.substr(found[0].at, found[0].size));
  const std::string_view middle =
      trim(right_side.substr(found[0].at + found[0].size, found[1].at - found[0].at - found[0].size));
  const std::string_view rest = trim(right_side.substr(found[1].at));
  std::string message =
      "più di un operatore nella stessa assegnazione: basz80 ne calcola uno solo e passa il resto "
      "all'assemblatore come un valore fisso (lo calcola se sono tutti numeri, altrimenti rifiuta la riga)";
  if (count == 2 && !first_left.empty() && !middle.empty()) {
    message += "; scrivere un calcolo per riga: \"" + std::string(destination) + " = " +
               std::string(first_left) + " " + std::string(first_op) + " " + std::string(middle) +
               "\" e poi \"" + std::string(destination) + " = " + std::string(destination) + " " +
               std::string(rest) + "\"";
  } else {
    message += "; scrivere un calcolo per riga, con una variabile di appoggio";
  }
  explain(c, Kind::operators, message);
}

void check_assignment_sign(Compilation& c, std::string_view destination, std::string_view right_side) {
  if (!warns(c, Kind::operators) || right_side.empty() || right_side.front() != '=') return;
  explain(c, Kind::operators,
          "l'assegnazione si scrive con un solo =: \"" + std::string(destination) + " = " +
              std::string(trim(right_side.substr(1))) +
              "\"; con due, il secondo finisce nel valore e "
              "l'assemblatore rifiuterà la riga");
}

void note_call(Compilation& c) {
  if (c.names.first_call_line == 0) c.names.first_call_line = c.line_number;
}

void check_condition(Compilation& c, std::string_view argument, const ConditionParts& parts) {
  if (!warns(c, Kind::condition)) return;
  struct Pair {
    std::string_view text;
    std::string_view advice;
  };
  static constexpr Pair kPairs[] = {
      {">=",
       "per \"maggiore o uguale\" si prova il contrario: \"if a < b\", e le istruzioni vanno dopo else"},
      {"=>",
       "per \"maggiore o uguale\" si prova il contrario: \"if a < b\", e le istruzioni vanno dopo else"},
      {"<=", "per \"minore o uguale\" si prova il contrario: \"if a > b\", e le istruzioni vanno dopo else"},
      {"=<", "per \"minore o uguale\" si prova il contrario: \"if a > b\", e le istruzioni vanno dopo else"},
      {"<>", "\"diverso\" si scrive # (if a # b)"},
      {"!=", "\"diverso\" si scrive # (if a # b)"},
      {"==", "\"uguale\" si scrive con un solo = (if a = b)"},
  };
  // The cut of the condition found whether any of the checks below can apply.
  if (parts.paired) {
    for (const Pair& pair : kPairs) {
      if (argument.find(pair.text) != std::string_view::npos) {
        explain(c, Kind::condition,
                "il confronto " + quoted(pair.text) +
                    " non esiste nel dialetto e l'if lo legge in un altro modo: " + std::string(pair.advice));
        return;
      }
    }
  }
  // The words after the condition.
  const std::size_t relation = parts.first_relation;
  if (relation == std::string_view::npos || (!parts.word_after && !parts.blank_after)) return;
  const std::string_view right = trim(argument.substr(relation + 1));
  for (std::string_view word : {" and ", " or "}) {
    if (parts.word_after && argument.find(word) != std::string_view::npos) {
      explain(c, Kind::condition,
              "un if prova una sola condizione: " + quoted(trim(word)) +
                  " non unisce due confronti; scrivere due if, uno dentro l'altro (per \"and\") o uno dopo "
                  "l'altro (per \"or\")");
      return;
    }
  }
  const std::size_t blank = right.find(' ');
  if (blank == std::string_view::npos) return;
  if (trailing_comment(right) != std::string_view::npos) return;  // the comment warning says it
  const std::string_view after = trim(right.substr(blank + 1));
  const std::string_view word = after.substr(0, after.find(' '));
  if (word == "then") {
    explain(c, Kind::condition,
            "\"then\" non esiste nel dialetto e finisce nell'operando: l'if vale per le righe fino a endif; "
            "togliere \"then\"");
  } else if (is_keyword(word) || after.find('=') != std::string_view::npos) {
    explain(c, Kind::condition,
            "un'istruzione sulla stessa riga dell'if non viene eseguita: finisce nell'operando "
            "e l'assemblatore rifiuterà la riga; scriverla sulla riga dopo, e chiudere il blocco con endif");
  } else {
    explain(c, Kind::condition,
            "testo dopo la condizione: " + quoted(right) +
                " diventa un solo operando e l'assemblatore rifiuterà la riga");
  }
}

void check_loop(Compilation& c, std::string_view argument, std::string_view start_text,
                std::string_view limit_text, float limit) {
  if (!c.options.warnings || c.names.explained_line == c.line_number) return;
  const std::string_view limit_trimmed = trim(limit_text);
  bool start_is_constant = false;
  const std::optional<std::int64_t> start = value_of(c, trim(start_text), start_is_constant);
  if (argument.find(" step ") != std::string_view::npos) {
    std::string message =
        "\"step\" non esiste nel dialetto e viene ignorato: il ciclo conta sempre in avanti di 1";
    const std::optional<std::int64_t> end =
        assembler_number(limit_trimmed.substr(0, limit_trimmed.find(' ')));
    if (start && end && *start >= 0 && *start <= 255 && *end >= 0 && *end <= 255 && *start > *end) {
      message += " (da " + std::to_string(*start) + " conta " + std::to_string(*start) + ", " +
                 std::to_string(*start + 1) + ", … 255, 0" + (*end >= 1 ? ", 1" : "") +
                 (*end > 1 ? ", … " + std::to_string(*end) : "") + ")";
    }
    const std::size_t step = argument.find(" step ");
    if (trim(argument.substr(step + 6)).starts_with("-"))
      message += "; per contare all'indietro usare un'altra variabile che scende";
    else
      message += "; per un passo diverso da 1 si aumenta la variabile a mano, con if e goto";
    explain(c, Kind::loop, message);
    return;
  }
  if (check_glued_comment(c, limit_trimmed, Semicolon::unless_variable)) return;
  const std::optional<std::int64_t> read = assembler_number(limit_trimmed);
  const std::optional<std::int64_t> whole = whole_number(limit);
  const std::int64_t exit_value = !whole ? 0 : *whole == 255 ? 0 : *whole + 1;
  auto iterations = [&](std::int64_t from) { return ((exit_value - from - 1) & 0xFF) + 1; };
  // The exit test compares with the limit plus one as basz80 writes the number: the
  // assembler refuses only that text, never the limit as typed.
  const bool exit_refused =
      !read && !assembler_number(number_text(limit == 255.0f ? 0.0f : limit + 1.0f)).has_value();
  if (!read && looks_numeric(limit_trimmed) && limit_trimmed.find('.') != std::string_view::npos &&
      exit_refused) {
    warn(c, Kind::value,
         "il limite del for " + std::string(limit_trimmed) +
             " non è un numero intero: l'assemblatore rifiuterà il confronto di fine ciclo");
    return;
  }
  if (!read && limit != 0.0f && exit_refused) {
    warn(c, Kind::value,
         "il limite del for " + quoted(limit_trimmed) + " per basz80 vale " + number_text(limit) +
             ", ma l'assemblatore non lo legge come un numero e rifiuterà il confronto di fine ciclo; "
             "scrivere il "
             "limite in decimale, da 0 a 255");
    return;
  }
  if (!read && limit != 0.0f) {
    // A whole number in another spelling (100.0, 1e2) is just that number; a text that
    // only begins with one (1,5) is not what it looks like.
    if (reads_whole_as_decimal(limit_trimmed)) return;
    warn(c, Kind::value,
         "il limite del for " + quoted(limit_trimmed) + " per basz80 vale " + number_text(limit) +
             ": il ciclo arriva a " + number_text(limit) + "; scrivere il limite in decimale, da 0 a 255");
    return;
  }
  if (!read) {
    std::string message = "il limite del for " + quoted(limit_trimmed) +
                          " non è un numero né una costante definita prima: per basz80 vale 0";
    if (start) message += ", e il ciclo gira " + std::to_string(iterations(*start)) + " volte";
    message += "; il limite va scritto come numero o come costante (static)";
    warn(c, Kind::loop, message);
    return;
  }
  if (!whole) {
    warn(c, Kind::value,
         "il limite del for " + std::string(limit_trimmed) +
             " non è un numero intero: l'assemblatore rifiuterà il confronto di fine ciclo");
    return;
  }
  if (*whole != *read) {
    warn(c, Kind::loop,
         "il limite " + quoted(limit_trimmed) + " per basz80 vale " + number_text(limit) + ", non " +
             std::to_string(*read) + ": in esadecimale si scrive &h" + hex_digits(limit_trimmed));
    return;
  }
  if (*read > 255 || *read < -1) {
    std::string message = "il limite " + std::to_string(*read) + " non sta in un byte";
    if (start) message += ": il ciclo gira " + std::to_string(iterations(*start)) + " volte";
    message += " (il limite più alto è 255)";
    warn(c, Kind::value, message);
  }
}

void check_next(Compilation& c, std::string_view argument, std::string_view variable,
                std::int64_t loop_line) {
  if (!warns(c, Kind::loop)) return;
  argument = trim(argument.substr(0, trailing_comment(argument)));
  if (argument.empty() || argument == trim(variable)) return;
  warn(c, Kind::loop,
       "next " + std::string(argument) + ", ma il ciclo più interno è quello di " + quoted(trim(variable)) +
           " (riga " + std::to_string(loop_line) + "): next chiude sempre il ciclo aperto per ultimo");
}

void check_memory_directive(Compilation& c, std::string_view keyword, std::string_view argument,
                            float value) {
  if (!warns(c, Kind::memory)) return;
  const std::string_view text = trim(argument.substr(0, trailing_comment(argument)));
  const std::optional<std::int64_t> read = assembler_number(text);
  if (read && (*read < 0 || *read > 65535)) {
    warn(c, Kind::memory,
         std::string(keyword) + " " + std::string(text) +
             ": gli indirizzi vanno da 0 a 65535, e l'assemblatore ne tiene solo i 16 bit bassi (" +
             std::to_string(*read & 0xFFFF) + ")");
    return;
  }
  if (!read) {
    warn(c, Kind::memory,
         std::string(keyword) + " " + quoted(text) + ": non è un numero, e per basz80 vale " +
             number_text(value) +
             "; scrivere l'indirizzo in decimale (32768) o in esadecimale con &h (&h8000)");
    return;
  }
  // An address is 16 bits: &h8000 reads as -32768, the same address as 32768.
  const std::optional<std::int64_t> whole = whole_number(value);
  if (!whole || ((*whole - *read) & 0xFFFF) != 0) {
    const std::string digits = hex_digits(text);
    warn(c, Kind::memory,
         std::string(keyword) + " " + std::string(text) + ": per basz80 vale " + number_text(value) +
             ", non " + std::to_string(*read) + "; in esadecimale si scrive &h" + digits);
  }
}

void check_jump_target(Compilation& c, std::string_view keyword, std::string_view target) {
  if (check_glued_comment(c, target, Semicolon::harmless) && target.front() != ';' &&
      target[trailing_comment(target)] != ';')
    return;
  if (!warns(c, Kind::structure)) return;
  target = trim(target.substr(0, target.find(';')));
  if (target.empty()) {
    warn(c, Kind::structure,
         std::string(keyword) + " senza il nome dell'etichetta: l'assemblatore rifiuterà la riga");
    return;
  }
  if (std::all_of(target.begin(), target.end(), is_digit)) {
    warn(c, Kind::structure,
         std::string(keyword) + " " + std::string(target) + " salta all'indirizzo " + std::string(target) +
             ", non alla riga " + std::string(target) +
             ": le righe non hanno numero; mettere un'etichetta (\"nome:\") sulla riga e scrivere " +
             std::string(keyword) + " nome");
  }
}

}  // namespace basz80
