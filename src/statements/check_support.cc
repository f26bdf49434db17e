#include "statements/check_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "statements/checks.h"
#include "text/number.h"
#include "text/swar.h"
#include "text/text.h"

namespace basz80::checks {

namespace {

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

}  // namespace

void explain(Compilation& c, Kind kind, const std::string& message, Fix fix) {
  warn(c, kind, message, std::move(fix));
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

std::string assembler_reading(std::string_view name) {
  if (is_register(name)) return "il registro " + upper(name) + " della CPU";
  if (is_mnemonic(name)) return "il nome dell'istruzione Z80 " + upper(name);
  return {};
}

std::string named_like(std::string_view name) {
  if (is_register(name)) return "del registro " + upper(name);
  if (is_mnemonic(name)) return "dell'istruzione Z80 " + upper(name);
  return {};
}

int low_byte(std::int64_t value) { return static_cast<int>(static_cast<std::uint64_t>(value) & 0xFFU); }

std::optional<std::int64_t> value_of(const Compilation& c, std::string_view text, bool& is_constant_name) {
  is_constant_name = false;
  if (auto n = assembler_number(text)) return n;
  const auto found = c.constant_values.find(text);
  if (found == c.constant_values.end()) return std::nullopt;
  is_constant_name = true;
  return assembler_number(trim(found->second));
}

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

std::string code_point_name(std::uint32_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "U+";
  const int digits = code > 0xFFFF ? 6 : 4;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
  return out;
}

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

bool is_keyword(std::string_view word) {
  return std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords);
}

std::optional<std::int64_t> whole_number(float value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e15f || std::trunc(value) != value) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::string hex_digits(std::string_view text) {
  for (std::string_view prefix : {"0x", "0X", "$", "&h", "&H"})
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace basz80::checks
