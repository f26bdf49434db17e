// The checks of whole lines: characters, tabs, quoted letters, lines that compile to nothing.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "statements/check_support.h"
#include "statements/checks.h"
#include "text/number.h"
#include "text/text.h"

namespace basz80 {

using namespace checks;

namespace {

// Edit distance with transpositions, for the keyword suggestions.
std::size_t distance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::vector<std::size_t> d((n + 1) * (m + 1));
  auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * (m + 1) + j]; };
  for (std::size_t i = 0; i <= n; ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= m; ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
    }
  }
  return at(n, m);
}

// The keyword closest to an unknown word, when one is close enough to be a typo.
std::string_view nearest_keyword(std::string_view word) {
  if (word.size() < 2 || word.size() > 12) return {};
  std::string_view best;
  std::size_t best_distance = word.size() <= 4 ? 2 : 3;
  for (std::string_view keyword : kKeywords) {
    const std::size_t d = distance(word, keyword);
    if (d < best_distance) {
      best = keyword;
      best_distance = d;
    }
  }
  return best;
}

// Words of other BASICs that beginners write, with what this dialect writes instead.
struct OtherBasic {
  std::string_view word;
  std::string_view instead;
};

constexpr OtherBasic kOtherBasics[] = {
    {"print", "output #porta, valore"},
    {"out", "output #porta, valore"},
    {"inp", "input #porta, variabile"},
    {"return", "endsub, alla fine della sub"},
    {"dim", "declare nome"},
    {"const", "static nome = valore"},
    {"stop", "end"},
    {"call", "gosub nome"},
    {"delay", "wait conteggio"},
    {"pause", "wait conteggio"},
    {"sleep", "wait conteggio"},
    {"endfor", "next"},
    {"loop", "goto con un'etichetta (loop: da solo su una riga è un'etichetta)"},
    {"while", "if e goto con un'etichetta"},
    {"wend", "goto all'etichetta dell'inizio del ciclo"},
    {"elseif", "else e poi un if dentro"},
    {"poke", "un blocco asm"},
    {"peek", "un blocco asm"},
};

std::string_view other_basic(std::string_view word) {
  for (const OtherBasic& other : kOtherBasics)
    if (other.word == word) return other.instead;
  return {};
}

}  // namespace

void check_statement_line(Compilation& c, std::string_view line, std::string_view keyword) {
  if (c.plain_line) return;
  if (!warns(c, Kind::character) || keyword == "rem" || keyword == "'" ||
      c.names.explained_line == c.line_number || !has_control_or_high_byte(line))
    return;
  const std::string_view code = line.substr(0, trailing_comment(line));
  check_characters(c, code);
  if (code.find('\t') != std::string_view::npos && keyword.find('\t') == std::string_view::npos)
    explain(c, Kind::character,
            "tabulazione dentro l'istruzione: basz80 la lascia nel testo come un carattere qualsiasi e "
            "l'assemblatore non la capisce; usare uno spazio");
}

void check_sub_name(Compilation& c, std::string_view name) {
  if (c.options.warnings) check_glued_comment(c, name, Semicolon::changes_the_name);
}

void check_asm_line(Compilation& c, std::string_view line) {
  // Most lines hold no byte it looks for: told at once, eight bytes at a time, instead of
  // gathering their code a byte at a time (the long source of the benchmark, whose asm
  // lines run to 32,000 bytes: about 4,900 instructions a statement).
  if (!warns(c, Kind::character) || !has_control_or_high_byte(line)) return;
  // The text outside quotes and before a ";" comment.
  std::string code;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (ch == ';') break;
    if (ch == '\'' || ch == '"') {
      const std::size_t close = line.find(ch, i + 1);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    code += ch;
  }
  for (char ch : code) {
    if (static_cast<unsigned char>(ch) >= 0x80 || (static_cast<unsigned char>(ch) < 0x20 && ch != '\t')) {
      check_characters(c, code);
      return;
    }
  }
}

void check_quoted_letters(Compilation& c, std::string_view original) {
  if (!warns(c, Kind::character)) return;
  for (std::size_t i = 0; i + 2 < original.size(); ++i) {
    const char ch = original[i + 1];
    if ((original[i] == '\'' || original[i] == '"') && original[i + 2] == original[i] && ch >= 'A' &&
        ch <= 'Z') {
      const std::string was = std::string(1, original[i]) + ch + original[i];
      const std::string becomes = std::string(1, original[i]) + static_cast<char>(ch + 32) + original[i];
      warn(c, Kind::character,
           "le lettere tra apici vengono ridotte in minuscolo: " + was + " diventa " + becomes + " (codice " +
               std::to_string(ch + 32) + " invece di " + std::to_string(static_cast<int>(ch)) +
               "); scrivere il numero " + std::to_string(static_cast<int>(ch)));
      return;
    }
  }
}

void check_numbered_line(Compilation& c, std::string_view keyword) {
  if (!warns(c, Kind::structure) || keyword.empty() || !std::all_of(keyword.begin(), keyword.end(), is_digit))
    return;
  explain(c, Kind::structure,
          "numero di riga " + quoted(keyword) +
              " davanti all'istruzione: in questo dialetto le righe non hanno numero, e qui la riga diventa "
              "un'assegnazione a una variabile dal nome che comincia con " +
              quoted(keyword) + "; togliere il numero");
}

void warn_ignored_line(Compilation& c, std::string_view line, std::string_view keyword) {
  if (!c.options.warnings) return;
  if (keyword == "endasm") {
    warn(c, Kind::structure, "endasm senza un blocco asm aperto: la riga viene ignorata");
    return;
  }
  if (!keyword.empty() && std::all_of(keyword.begin(), keyword.end(), is_digit)) {
    warn_dropped(
        c, Kind::structure,
        "numero di riga " + quoted(keyword) +
            " davanti all'istruzione: la riga viene ignorata tutta; in questo dialetto le righe non hanno "
            "numero");
    return;
  }
  if (line.front() == '\'') {
    warn(c, Kind::comment, "riga ignorata: un commento con ' vuole uno spazio dopo l'apostrofo");
    return;
  }
  if (!keyword.empty() && keyword.back() == ':') {
    warn_dropped(c, Kind::structure,
                 "riga ignorata: un'etichetta va da sola sulla riga, senza altro dopo; scrivere " +
                     quoted(keyword) + " e l'istruzione sulla riga seguente");
    return;
  }
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (static_cast<unsigned char>(keyword[i]) < 0x80) continue;
    const CodePoint cp = code_point_at(keyword, i);
    for (const SpecialCharacter& s : kSpecialCharacters) {
      if (s.code == cp.value && cp.utf8 && s.invisible) {
        warn_dropped(c, Kind::character,
                     "riga ignorata: " + quoted(keyword) + " contiene " + code_point_name(cp.value) + " " +
                         std::string(s.name) +
                         ", un carattere invisibile che sembra uno spazio ma non lo è; "
                         "sostituirlo con uno spazio normale");
        c.names.explained_line = c.line_number;
        return;
      }
    }
  }
  std::string message = "riga ignorata, non produce codice: parola chiave sconosciuta " + quoted(keyword);
  Fix fix;
  if (keyword.find('\t') != std::string_view::npos) {
    message += " (contiene una tabulazione al posto di uno spazio)";
  } else if (const std::string_view instead = other_basic(keyword); !instead.empty()) {
    message += ": in questo dialetto si scrive " + std::string(instead);
  } else if (const std::string_view nearest = nearest_keyword(keyword); !nearest.empty()) {
    message += ": forse " + quoted(nearest) + "?";
    fix = {Fix::Shape::word, std::string(keyword), std::string(nearest)};
  }
  warn(c, Kind::unknown, message, std::move(fix));
}

}  // namespace basz80
