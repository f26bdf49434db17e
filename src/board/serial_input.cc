#include "board/serial_input.h"

#include "board/inputs.h"
#include "board/shown.h"

namespace basz80::board {

namespace {

constexpr const char* kLineForm = "si scrive tempo e testo, come 250ms ciao o 1s \"ciao\\r\"";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a quoted text, `text` after its opening quote; an error text, or "".
std::string unquote(std::string_view text, std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      if (text.substr(i + 1).find_first_not_of(" \t") != std::string_view::npos)
        return "c'è altro dopo le virgolette di chiusura";
      return "";
    }
    if (c != '\\') {
      bytes.push_back(static_cast<std::uint8_t>(c));
      continue;
    }
    if (++i == text.size()) break;
    switch (text[i]) {
      case 'r': bytes.push_back('\r'); break;
      case 'n': bytes.push_back('\n'); break;
      case 't': bytes.push_back('\t'); break;
      case '\\': bytes.push_back('\\'); break;
      case '"': bytes.push_back('"'); break;
      case 'x': {
        const int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return "dopo \\x vanno due cifre esadecimali, come \\x1b";
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        return "sequenza " + quoted(text.substr(i - 1, 2)) +
               " sconosciuta (si usano \\r \\n \\t \\\\ \\\" \\xHH)";
    }
  }
  return "mancano le virgolette di chiusura";
}

}  // namespace

std::vector<SerialText> parse_serial_scenario(std::string_view text, const std::string& file_name) {
  text = without_byte_order_mark(text);
  std::vector<SerialText> texts;
  int line_number = 0;
  std::string_view line;
  while (next_scenario_line(text, line)) {
    ++line_number;
    const std::size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos || line[begin] == '#') continue;
    line.remove_prefix(begin);
    const auto fail = [&](const std::string& message) { throw FileError(file_name, line_number, message); };
    const std::size_t gap = line.find_first_of(" \t");
    const std::string_view time = line.substr(0, gap);
    SerialText arriving;
    switch (parse_time(time, arriving.nanoseconds)) {
      case TimeText::time: break;
      case TimeText::not_a_time: fail("tempo non valido: " + quoted(time) + " (" + kLineForm + ")"); break;
      case TimeText::too_large: fail("tempo troppo grande: " + quoted(time)); break;
    }
    if (!texts.empty() && arriving.nanoseconds < texts.back().nanoseconds)
      fail("il tempo " + quoted(time) + " viene prima di quello della riga precedente");
    std::string_view rest = gap == std::string_view::npos ? std::string_view() : line.substr(gap);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
    rest = rest.substr(0, rest.find_last_not_of(" \t") + 1);
    if (rest.empty()) fail(std::string("manca il testo: ") + kLineForm);
    if (rest.front() == '"') {
      if (const std::string problem = unquote(rest.substr(1), arriving.bytes); !problem.empty())
        fail(problem);
    } else {
      arriving.bytes.assign(rest.begin(), rest.end());
    }
    texts.push_back(std::move(arriving));
  }
  return texts;
}

std::vector<SerialText> read_serial_scenario(const std::string& path) {
  return parse_serial_scenario(read_scenario_text(path), path);
}

}  // namespace basz80::board
