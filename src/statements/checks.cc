#include "statements/checks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/compilation.h"
#include "core/diagnostics.h"
#include "text/number.h"
#include "text/swar.h"
#include "text/text.h"

namespace basz80 {

namespace {

using Kind = WarningKind;

// Records a warning that explains the line's mistake: the operand warnings that would
// follow from it are left out.
void explain(Compilation& c, Kind kind, const std::string& message) {
  warn(c, kind, message);
  c.names.explained_line = c.line_number;
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_letter(char ch) { return ch >= 'a' && ch <= 'z'; }

std::string quoted(std::string_view text) {
  std::string out = "\"";
  out.append(text);
  out += '"';
  return out;
}

// Reads digits of `base` from the whole of `digits`.
std::optional<std::int64_t> read_digits(std::string_view digits, int base) {
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char ch : digits) {
    int d;
    if (is_digit(ch))
      d = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else
      return std::nullopt;
    if (d >= base) return std::nullopt;
    value = value * base + d;
  }
  return value;
}

// Z80 registers and conditions: an undeclared operand with one of these names is the
// register, not a variable.
constexpr std::string_view kRegisters[] = {"a",  "b",  "c",  "d",  "e",  "h",  "l",  "i",
                                           "r",  "ix", "iy", "sp", "af", "bc", "de", "hl",
                                           "nz", "z",  "nc", "po", "pe", "p",  "m"};
constexpr std::string_view kMnemonics[] = {
    "adc",  "add",  "and",  "bit",  "call", "ccf",  "cp",   "cpd",  "cpdr", "cpi",  "cpir", "cpl",
    "daa",  "dec",  "di",   "djnz", "ei",   "ex",   "exx",  "halt", "im",   "in",   "inc",  "ind",
    "indr", "ini",  "inir", "jp",   "jr",   "ld",   "ldd",  "lddr", "ldi",  "ldir", "neg",  "nop",
    "or",   "otdr", "otir", "out",  "outd", "outi", "pop",  "push", "res",  "ret",  "reti", "retn",
    "rl",   "rla",  "rlc",  "rlca", "rld",  "rr",   "rra",  "rrc",  "rrca", "rrd",  "rst",  "sbc",
    "scf",  "set",  "sla",  "sll",  "sra",  "srl",  "sub",  "xor",  "org",  "equ",  "db",   "dw",
    "ds",   "defb", "defw", "defs", "end",  "if",   "else", "endif"};

bool is_register(std::string_view name) {
  if (name.size() > 2) return false;
  return std::find(std::begin(kRegisters), std::end(kRegisters), name) != std::end(kRegisters);
}
bool is_mnemonic(std::string_view name) {
  if (name.size() > 5) return false;
  return std::find(std::begin(kMnemonics), std::end(kMnemonics), name) != std::end(kMnemonics);
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (is_letter(ch)) ch = static_cast<char>(ch - 32);
  return out;
}

// What the assembler makes of a name that is not a variable, when it is a register or
// an instruction; empty otherwise.
std::string assembler_reading(std::string_view name) {
  if (is_register(name)) return "il registro " + upper(name) + " della CPU";
  if (is_mnemonic(name)) return "il nome dell'istruzione Z80 " + upper(name);
  return {};
}
// The same after "il nome": "del registro R", "dell'istruzione Z80 OUT".
std::string named_like(std::string_view name) {
  if (is_register(name)) return "del registro " + upper(name);
  if (is_mnemonic(name)) return "dell'istruzione Z80 " + upper(name);
  return {};
}

// The byte a value becomes when the assembler keeps its low eight bits.
int low_byte(std::int64_t value) { return static_cast<int>(static_cast<std::uint64_t>(value) & 0xFFU); }

// The value of a number or of a constant defined by a number, if `text` is one.
std::optional<std::int64_t> value_of(const Compilation& c, std::string_view text, bool& is_constant_name) {
  is_constant_name = false;
  if (auto n = assembler_number(text)) return n;
  const auto found = c.constant_values.find(text);
  if (found == c.constant_values.end()) return std::nullopt;
  is_constant_name = true;
  return assembler_number(trim(found->second));
}

// The start of a comment written at the end of a statement: ";", or "'" or "rem"
// after a blank ("'a'" is a character, not a comment). npos when there is none.
// True when `text` holds a byte below 0x20 (a tab, a control byte) or from 0x80 (a
// character that is not ASCII); most lines hold none. Eight bytes at a time.
bool has_control_or_high_byte(std::string_view text) {
  if (text.size() >= 8) {
    return swar::any_word(text.size(), [&](std::size_t at) {
      const std::uint64_t word = swar::load8(text.data() + at);
      return swar::any_high(word) || swar::bytes_below(word, 0x20) != 0;
    });
  }
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte >= 0x80) return true;
  }
  return false;
}

std::size_t trailing_comment(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch != ';' && ch != '\'' && ch != ' ') continue;
    if (ch == ';') return i;
    if (ch == '\'' && i > 0 && text[i - 1] == ' ') {
      if (i + 2 < text.size() && text[i + 2] == '\'') {
        i += 2;  // a character in quotes
        continue;
      }
      return i;
    }
    if (ch == ' ' && i + 1 < text.size() && text[i + 1] == 'r' && text.compare(i, 4, " rem") == 0 &&
        (i + 4 == text.size() || text[i + 4] == ' '))
      return i + 1;
  }
  return std::string_view::npos;
}

// A code point of `text` from `at`, with its size; a lone byte when the text is not
// UTF-8 there.
struct CodePoint {
  std::uint32_t value;
  std::size_t size;
  bool utf8;
};

CodePoint code_point_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
  if (extra < 0 || at + static_cast<std::size_t>(extra) >= text.size()) return {lead, 1, false};
  std::uint32_t value = lead & (extra == 1 ? 0x1FU : extra == 2 ? 0x0FU : 0x07U);
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return {lead, 1, false};
    value = value << 6 | (next & 0x3FU);
  }
  return {value, static_cast<std::size_t>(extra) + 1, true};
}

struct SpecialCharacter {
  std::uint32_t code;
  std::string_view name;
  bool invisible;
  std::string_view instead;  ///< what to type instead, for the visible ones
};

// Characters that editors and word processors put in by themselves.
constexpr SpecialCharacter kSpecialCharacters[] = {
    {0x00A0, "spazio unificatore", true, ""},
    {0x00AD, "trattino morbido", true, ""},
    {0x2007, "spazio per cifre", true, ""},
    {0x200B, "spazio di larghezza zero", true, ""},
    {0x200C, "separatore invisibile", true, ""},
    {0x200D, "unione invisibile", true, ""},
    {0x202F, "spazio unificatore stretto", true, ""},
    {0x2060, "unione di parole invisibile", true, ""},
    {0xFEFF, "segno di ordine dei byte", true, ""},
    {0x2018, "apice tipografico aperto", false, "'"},
    {0x2019, "apostrofo tipografico", false, "'"},
    {0x201C, "virgolette tipografiche aperte", false, "\""},
    {0x201D, "virgolette tipografiche chiuse", false, "\""},
    {0x2013, "trattino medio", false, "-"},
    {0x2014, "trattino lungo", false, "-"},
};

std::string code_point_name(std::uint32_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "U+";
  const int digits = code > 0xFFFF ? 6 : 4;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
  return out;
}

// Warns once per character of `text` the assembler does not take: non-ASCII letters,
// invisible and typographic characters, control bytes other than the tab.
void check_characters(Compilation& c, std::string_view text) {
  std::vector<std::uint32_t> seen;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++i;
      continue;
    }
    if (byte == '\t') {
      ++i;
      continue;
    }
    const CodePoint cp = byte < 0x80 ? CodePoint{byte, 1, true} : code_point_at(text, i);
    i += cp.size;
    const std::uint32_t key = cp.utf8 ? cp.value : 0x80000000U | cp.value;
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    if (!cp.utf8) {
      if (std::find(seen.begin(), seen.end(), 0x80000000U) != seen.end()) continue;
      seen.push_back(0x80000000U);
      explain(c, Kind::character,
              "carattere non ASCII in una riga che non è UTF-8: l'assemblatore accetta solo lettere senza "
              "accento, cifre e _ nei nomi; togliere il carattere, o salvare il sorgente in UTF-8");
      continue;
    }
    if (cp.value < 0x20 || cp.value == 0x7F) {
      explain(c, Kind::character,
              "carattere di controllo invisibile " + code_point_name(cp.value) +
                  " nella riga: l'assemblatore non lo accetta; cancellarlo");
      continue;
    }
    const SpecialCharacter* special = nullptr;
    for (const SpecialCharacter& s : kSpecialCharacters)
      if (s.code == cp.value) special = &s;
    const std::string shown = std::string(text.substr(i - cp.size, cp.size));
    if (special != nullptr && special->invisible) {
      explain(c, Kind::character,
              "carattere invisibile " + code_point_name(cp.value) + " " + std::string(special->name) +
                  " nella riga: per basz80 e per l'assemblatore non è uno spazio; sostituirlo con uno spazio "
                  "normale "
                  "o cancellarlo");
    } else if (special != nullptr) {
      explain(c, Kind::character,
              "carattere tipografico " + code_point_name(cp.value) + " " + std::string(special->name) + " (" +
                  shown + "): l'assemblatore non lo riconosce; al suo posto scrivere " +
                  std::string(special->instead) +
                  " (un programma di scrittura lo cambia da solo: meglio un editor di testo)");
    } else {
      explain(c, Kind::character,
              "lettera \"" + shown + "\" (" + code_point_name(cp.value) +
                  "): l'assemblatore accetta solo lettere senza accento, cifre e _ nei nomi");
    }
  }
}

// How harmless a ";" comment is where it stands.
enum class Semicolon {
  harmless,          ///< the assembler reads it as its own comment (after a jump target)
  unless_variable,   ///< the same, unless a variable or an operator stands before it
  changes_the_name,  ///< it becomes part of a name (declare, sub)
};

// Warns when a comment is glued to `text`, an operand or a name: true when there is
// one, so that the other checks of `text` leave it alone.
bool check_glued_comment(Compilation& c, std::string_view text, Semicolon semicolon) {
  const std::size_t at = trailing_comment(text);
  if (at == std::string_view::npos) return false;
  if (!warns(c, Kind::comment)) return true;
  if (text[at] == ';') {
    const std::string_view before = trim(text.substr(0, at));
    const std::string_view after = text.substr(at + 1);
    const bool variable = c.variables.contains(before);
    if (semicolon == Semicolon::harmless) return true;
    if (semicolon == Semicolon::unless_variable && !variable &&
        after.find_first_of("=<>#+-*/,") == std::string_view::npos)
      return true;
    std::string message =
        "commento in fondo all'istruzione: basz80 lo prende come parte del testo " + quoted(trim(text));
    if (variable) {
      const std::string reading = assembler_reading(before);
      message += ", e l'assemblatore legge " + quoted(before) + " come " +
                 (reading.empty() ? std::string("un simbolo, non come la variabile")
                                  : reading + ", non come la variabile");
    }
    message += "; i commenti vanno su una riga a sé";
    explain(c, Kind::comment, message);
    return true;
  }
  explain(c, Kind::comment,
          "commento in fondo all'istruzione: " + quoted(trim(text.substr(at))) +
              " diventa parte del testo compilato e l'assemblatore rifiuterà la riga; i commenti vanno su "
              "una riga "
              "a sé, con rem o '");
  return true;
}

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

constexpr std::string_view kKeywords[] = {"rotate", "if",      "for",  "next",   "endif",  "else",
                                          "asm",    "rem",     "sub",  "endsub", "ramtop", "rambottom",
                                          "static", "declare", "let",  "start",  "input",  "output",
                                          "goto",   "gosub",   "wait", "end",    "endasm"};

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

bool is_keyword(std::string_view word) {
  return std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords);
}

// The integer a single-precision value holds, when it holds one within reach.
std::optional<std::int64_t> whole_number(float value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e15f || std::trunc(value) != value) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// The digits of a hexadecimal number without its prefix or suffix: "0x10", "$10" and
// "10h" give "10".
std::string hex_digits(std::string_view text) {
  for (std::string_view prefix : {"0x", "0X", "$", "&h", "&H"})
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::optional<std::int64_t> assembler_number(std::string_view text) {
  // The usual operand: a few decimal digits.
  if (!text.empty() && text.size() <= 5 && is_digit(text.front()) && is_digit(text.back())) {
    std::int64_t value = 0;
    bool digits = true;
    for (char ch : text) {
      digits = digits && is_digit(ch);
      value = value * 10 + (ch - '0');
    }
    if (digits) return value;
  }
  text = trim(text);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text = trim_left(text.substr(1));
    if (text.empty()) return std::nullopt;
  }
  std::optional<std::int64_t> value;
  const char first = text.front();
  const char last = text.back();
  if (text.size() == 3 && first == '\'' && last == '\'') {
    value = static_cast<unsigned char>(text[1]);
  } else if (first == '&' && text.size() > 2 && (text[1] == 'h' || text[1] == 'H')) {
    value = read_digits(text.substr(2), 16);
  } else if (first == '&' && text.size() > 2 && (text[1] == 'o' || text[1] == 'O')) {
    value = read_digits(text.substr(2), 8);
  } else if (first == '&' && text.size() > 2 && (text[1] == 'b' || text[1] == 'B')) {
    value = read_digits(text.substr(2), 2);
  } else if (first == '$' && text.size() > 1) {
    value = read_digits(text.substr(1), 16);
  } else if (first == '%' && text.size() > 1) {
    value = read_digits(text.substr(1), 2);
  } else if (is_digit(first)) {
    if (text.size() > 2 && first == '0' && (text[1] == 'x' || text[1] == 'X'))
      value = read_digits(text.substr(2), 16);
    else if (last == 'h' || last == 'H')
      value = read_digits(text.substr(0, text.size() - 1), 16);
    else if ((last == 'b' || last == 'B') && text.find_first_not_of("01") == text.size() - 1)
      value = read_digits(text.substr(0, text.size() - 1), 2);
    else if (last == 'o' || last == 'O' || last == 'q' || last == 'Q')
      value = read_digits(text.substr(0, text.size() - 1), 8);
    else
      value = read_digits(text, 10);
  }
  if (value && negative) *value = -*value;
  return value;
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
               assembler_reading(name) + "; dichiararla prima con \"declare " + std::string(name) + "\"");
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
  if (looks_numeric(name)) {
    warn(c, Kind::value, quoted(name) + " non è un numero che l'assemblatore conosce: rifiuterà la riga");
    return;
  }
  if (is_constant(c, name)) return;
  if (const std::string reading = assembler_reading(name); !reading.empty()) {
    warn(c, Kind::register_name,
         quoted(name) + " non è una variabile dichiarata: l'assemblatore lo legge come " + reading +
             "; dichiarare prima la variabile con \"declare " + std::string(name) + "\"");
    return;
  }
  if (c.names.labels.count(name) != 0) return;
  if (name.find(' ') != std::string_view::npos) {
    warn(c, Kind::symbol,
         quoted(name) +
             " non è né una variabile né una costante: arriva all'assemblatore così com'è, che lo "
             "rifiuterà");
    return;
  }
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

void check_condition(Compilation& c, std::string_view argument) {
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
  // One pass finds whether any of the checks below can apply.
  bool paired = false;
  bool words = false;
  bool blank_after = false;
  std::size_t relation = std::string_view::npos;
  for (std::size_t i = 0; i + 1 < argument.size(); ++i) {
    const char ch = argument[i];
    const char next = argument[i + 1];
    if (ch == '=' || ch == '<' || ch == '>' || ch == '!' || ch == '#') {
      if (relation == std::string_view::npos && ch != '!') relation = i;
      paired = paired || (ch != '#' && (next == '=' || next == '<' || next == '>'));
    } else if (ch == ' ') {
      words = words || next == 'a' || next == 'o';
      blank_after = blank_after || (relation != std::string_view::npos && i > relation + 1 && next != ' ');
    }
  }
  for (const Pair& pair : kPairs) {
    if (paired && argument.find(pair.text) != std::string_view::npos) {
      explain(c, Kind::condition,
              "il confronto " + quoted(pair.text) +
                  " non esiste nel dialetto e l'if lo legge in un altro modo: " + std::string(pair.advice));
      return;
    }
  }
  // The words after the condition.
  if (relation == std::string_view::npos || (!words && !blank_after)) return;
  const std::string_view right = trim(argument.substr(relation + 1));
  for (std::string_view word : {" and ", " or "}) {
    {
      if (words && argument.find(word) != std::string_view::npos) {
        explain(c, Kind::condition,
                "un if prova una sola condizione: " + quoted(trim(word)) +
                    " non unisce due confronti; scrivere due if, uno dentro l'altro (per \"and\") o uno dopo "
                    "l'altro (per \"or\")");
        return;
      }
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
  if (!read && looks_numeric(limit_trimmed) && limit_trimmed.find('.') != std::string_view::npos) {
    warn(c, Kind::value,
         "il limite del for " + std::string(limit_trimmed) +
             " non è un numero intero: l'assemblatore rifiuterà il confronto di fine ciclo");
    return;
  }
  const std::optional<std::int64_t> whole = whole_number(limit);
  const std::int64_t exit_value = !whole ? 0 : *whole == 255 ? 0 : *whole + 1;
  auto iterations = [&](std::int64_t from) { return ((exit_value - from - 1) & 0xFF) + 1; };
  if (!read && limit != 0.0f) {
    warn(c, Kind::value,
         "il limite del for " + quoted(limit_trimmed) + " per basz80 vale " + number_text(limit) +
             ", ma l'assemblatore non lo legge come un numero e rifiuterà il confronto di fine ciclo; "
             "scrivere il "
             "limite in decimale, da 0 a 255");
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
  if (keyword == "rambottom") c.names.rambottom_seen = true;
  if (keyword == "ramtop") c.names.ramtop_line = c.line_number;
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
  if (!warns(c, Kind::character)) return;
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
    warn(c, Kind::structure,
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
    warn(c, Kind::structure,
         "riga ignorata: un'etichetta va da sola sulla riga, senza altro dopo; scrivere " + quoted(keyword) +
             " e l'istruzione sulla riga seguente");
    return;
  }
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (static_cast<unsigned char>(keyword[i]) < 0x80) continue;
    const CodePoint cp = code_point_at(keyword, i);
    for (const SpecialCharacter& s : kSpecialCharacters) {
      if (s.code == cp.value && cp.utf8 && s.invisible) {
        explain(c, Kind::character,
                "riga ignorata: " + quoted(keyword) + " contiene " + code_point_name(cp.value) + " " +
                    std::string(s.name) +
                    ", un carattere invisibile che sembra uno spazio ma non lo è; "
                    "sostituirlo con uno spazio normale");
        return;
      }
    }
  }
  std::string message = "riga ignorata, non produce codice: parola chiave sconosciuta " + quoted(keyword);
  if (keyword.find('\t') != std::string_view::npos)
    message += " (contiene una tabulazione al posto di uno spazio)";
  else if (const std::string_view instead = other_basic(keyword); !instead.empty())
    message += ": in questo dialetto si scrive " + std::string(instead);
  else if (const std::string_view nearest = nearest_keyword(keyword); !nearest.empty())
    message += ": forse " + quoted(nearest) + "?";
  warn(c, Kind::unknown, message);
}

void note_declaration(Compilation& c, std::string_view name, bool by_declare) {
  if (!c.options.warnings) return;
  const bool comment = by_declare && check_glued_comment(c, name, Semicolon::changes_the_name);
  c.names.variables.emplace(name, c.line_number);
  if (!c.names.rambottom_seen && !c.names.variable_without_rambottom) {
    c.names.variable_without_rambottom = true;
    warn(c, Kind::memory,
         "variabile " + quoted(name) + " all'indirizzo " +
             number_text(c.state.ram_bottom + static_cast<float>(c.variables.variable_count())) +
             ": manca rambottom, e le variabili finiscono sui primi byte della memoria, dove di solito c'è "
             "la ROM con il programma; scrivere in testa per esempio \"rambottom 32768\"");
  }
  if (comment || c.names.explained_line == c.line_number ||
      name.find_first_of(", ") == std::string_view::npos)
    return;
  if (by_declare && name.find('=') != std::string_view::npos) {
    warn(c, Kind::variable,
         "declare non dà un valore: dichiara una variabile di nome " + quoted(name) +
             "; scrivere \"declare " + std::string(trim(name.substr(0, name.find('=')))) +
             "\" e sotto l'assegnazione");
    return;
  }
  if (by_declare)
    warn(c, Kind::variable,
         "declare dichiara una sola variabile, di nome " + quoted(name) +
             ": scrivere una dichiarazione per riga");
  else
    warn(c, Kind::variable,
         "il nome " + quoted(name) +
             " contiene spazi o virgole: l'assegnazione crea una variabile con questo nome, che "
             "l'assemblatore non "
             "accetta; nei nomi solo lettere, cifre e _");
}

void note_constant(Compilation& c, std::string_view name, std::string_view value) {
  if (!c.options.warnings) return;
  name = trim(name);
  c.names.constants.emplace(name);
  check_glued_comment(c, value, Semicolon::harmless);
  if (const std::string reading = named_like(name); !reading.empty())
    warn(c, Kind::register_name,
         "la costante " + quoted(name) + " ha il nome " + reading +
             ": un assemblatore può leggerla così (z80asm lo fa); sceglierne un altro");
}

void note_label_definition(Compilation& c, std::string_view label) {
  if (!c.options.warnings) return;
  label = trim(label.substr(0, label.find(';')));
  if (const auto [at, added] = c.names.labels.emplace(label, c.line_number); !added) {
    warn(c, Kind::structure,
         "l'etichetta " + quoted(label) + " è già definita alla riga " + std::to_string(at->second) +
             ": l'assemblatore rifiuta la seconda; cambiare uno dei due nomi");
    return;
  }
  if (const std::string reading = named_like(label); !reading.empty())
    warn(c, Kind::register_name,
         "l'etichetta " + quoted(label) + " ha il nome " + reading +
             ": l'assemblatore la rifiuta; sceglierne un altro");
}

void note_label_use(Compilation& c, std::string_view label) {
  if (!c.options.warnings || c.names.explained_line == c.line_number) return;
  label = trim(label.substr(0, label.find(';')));
  if (label.empty() || std::all_of(label.begin(), label.end(), is_digit)) return;
  c.names.label_uses.emplace_back(c.line_number, std::string(label));
}

void note_main_statement(Compilation& c, bool ends_flow) {
  if (c.state.output_channel != Channel::listing) return;
  c.names.last_main_line = c.line_number;
  c.names.last_main_ends_flow = ends_flow;
}

void finish_warnings(Compilation& c) {
  if (!c.options.warnings) return;
  std::vector<Warning> found;
  auto add = [&](std::int64_t line, Kind kind, std::string message) {
    if (warns(c, kind)) found.push_back({line, kind, std::move(message)});
  };
  for (const IfEntry& block : c.if_labels.entries)
    add(block.line, Kind::structure, "blocco if non chiuso da endif alla fine del sorgente");
  for (const LoopEntry& loop : c.loops.entries)
    add(loop.line, Kind::structure, "ciclo for non chiuso da next alla fine del sorgente");
  for (const auto& [line, label] : c.names.label_uses)
    if (c.names.labels.count(label) == 0)
      add(line, Kind::symbol, "etichetta " + quoted(label) + " mai definita nel sorgente");
  for (const auto& [name, line] : c.names.variables) {
    if (const auto label = c.names.labels.find(name); label != c.names.labels.end())
      add(line, Kind::register_name,
          "la variabile " + quoted(name) + " ha lo stesso nome di un'etichetta (riga " +
              std::to_string(label->second) + "): l'assemblatore confonde i due; cambiare uno dei nomi");
  }
  const bool something_follows =
      !c.spool.empty() || c.state.wait_used || c.state.multiply_used || c.state.divide_used;
  if (c.names.last_main_line != 0 && !c.names.last_main_ends_flow && something_follows)
    add(c.names.last_main_line, Kind::structure,
        std::string("il programma principale finisce qui senza end né goto: la CPU prosegue nelle ") +
            (c.spool.empty() ? "routine di supporto" : "subroutine") +
            " come se fossero chiamate; aggiungere end");
  if (c.names.first_call_line != 0 && !c.state.start_seen && c.names.ramtop_line == 0)
    add(c.names.first_call_line, Kind::memory,
        "gosub, wait, * e / usano lo stack, ma manca start: lo stack non viene mai impostato e "
        "all'accensione "
        "può stare ovunque; scrivere ramtop e start prima del programma");
  if (c.names.ramtop_line != 0 && !c.state.start_seen)
    add(c.names.ramtop_line, Kind::memory,
        "ramtop senza start: lo stack non viene mai impostato (è start che carica SP con ramtop)");
  std::stable_sort(found.begin(), found.end(),
                   [](const Warning& a, const Warning& b) { return a.line < b.line; });
  for (Warning& w : found) report_warning(c, std::move(w));
}

}  // namespace basz80
