#include "board/inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "board/clock.h"
#include "board/shown.h"
#include "text/native_file.h"
#include "text/number_reader.h"
#include "text/output_file.h"

namespace basz80::board {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  for (const char c : text)
    if (!is_digit(c)) return false;
  return true;
}

constexpr std::string_view kLineForm = "ogni riga è \"tempo porta valore\", per esempio \"250ms 2 1\"";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TimeText parse_time(std::string_view text, std::uint64_t& nanoseconds) {
  struct Unit {
    std::string_view suffix;
    std::uint64_t nanoseconds;  // in one unit
    std::size_t digits;         // the fraction digits it takes: the power of ten of the above
  };
  // Longest suffixes first, so "ms" is not read as "s".
  static constexpr Unit kUnits[] = {
      {"ms", 1'000'000, 6}, {"us", 1'000, 3}, {"ns", 1, 0}, {"s", 1'000'000'000, 9}};
  Unit unit = kUnits[3];  // a bare number is seconds
  for (const Unit& u : kUnits) {
    if (text.size() > u.suffix.size() && text.substr(text.size() - u.suffix.size()) == u.suffix) {
      text.remove_suffix(u.suffix.size());
      unit = u;
      break;
    }
  }
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (point != std::string_view::npos && fraction.empty()) return TimeText::not_a_time;
  if (whole.empty() || fraction.size() > unit.digits || !all_digits(whole) || !all_digits(fraction))
    return TimeText::not_a_time;
  // Whole units, refused as soon as they pass the latest time: no product below wraps.
  std::uint64_t units = 0;
  for (const char c : whole) {
    units = units * 10 + static_cast<std::uint64_t>(c - '0');
    if (units > kLatestNanoseconds / unit.nanoseconds) return TimeText::too_large;
  }
  // Fewer digits than a unit has, so less than one unit.
  std::uint64_t part = 0;
  for (std::size_t i = 0; i < unit.digits; ++i)
    part = part * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
  const std::uint64_t value = units * unit.nanoseconds + part;
  if (value > kLatestNanoseconds) return TimeText::too_large;
  nanoseconds = value;
  return TimeText::time;
}

bool parse_byte(std::string_view text, std::uint8_t& value) {
  const std::optional<std::int64_t> read = read_integer(text, kInputSpellings, 0, 255);
  if (read) value = static_cast<std::uint8_t>(*read);
  return read.has_value();
}

std::string_view without_byte_order_mark(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

bool next_scenario_line(std::string_view& text, std::string_view& line) {
  if (text.empty()) return false;
  const std::size_t end = text.find_first_of("\r\n");
  line = text.substr(0, end);
  if (end == std::string_view::npos) {
    text = {};
  } else {
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return true;
}

std::vector<InputChange> parse_scenario(std::string_view text, const std::string& file_name) {
  text = without_byte_order_mark(text);
  std::vector<InputChange> changes;
  int line_number = 0;
  std::string_view line;
  while (next_scenario_line(text, line)) {
    ++line_number;
    line = line.substr(0, line.find('#'));
    std::string_view fields[4];
    int count = 0;
    while (count < 4) {
      const std::size_t begin = line.find_first_not_of(" \t");
      if (begin == std::string_view::npos) break;
      line.remove_prefix(begin);
      const std::size_t stop = line.find_first_of(" \t");
      fields[count++] = line.substr(0, stop);
      line.remove_prefix(stop == std::string_view::npos ? line.size() : stop);
    }
    if (count == 0) continue;
    auto fail = [&](const std::string& message) { throw FileError(file_name, line_number, message); };
    InputChange change;
    if (fields[0][0] == ';' || fields[0][0] == '\'')
      fail("un commento comincia con \"#\": " + quoted(fields[0].substr(0, 1)) + " non è un tempo");
    switch (parse_time(fields[0], change.nanoseconds)) {
      case TimeText::time: break;
      case TimeText::not_a_time:
        fail("tempo non valido: " + quoted(fields[0]) + " (si scrive per esempio 0, 250ms, 1.5s, 20us)");
        break;
      case TimeText::too_large:
        fail("tempo troppo grande: " + quoted(fields[0]) + " (al massimo " +
             std::to_string(kLatestNanoseconds / 1'000'000'000) + " s)");
        break;
    }
    if (count == 1) fail("mancano la porta e il valore: " + std::string(kLineForm));
    std::uint64_t unused = 0;
    if (parse_time(std::string("1") + std::string(fields[1]), unused) == TimeText::time &&
        !is_digit(fields[1][0]))
      fail("tra il numero e l'unità del tempo non va lo spazio: " +
           quoted(std::string(fields[0]) + std::string(fields[1])));
    if (!parse_byte(fields[1], change.port))
      fail("porta non valida: " + quoted(fields[1]) + " (un numero da 0 a 255)");
    if (count == 2) fail("manca il valore: " + std::string(kLineForm));
    if (!parse_byte(fields[2], change.value))
      fail("valore non valido: " + quoted(fields[2]) + " (da 0 a 255, anche &h1f o 0b00010001)");
    if (count == 4) fail("c'è altro dopo il valore: " + quoted(fields[3]) + "; " + std::string(kLineForm));
    changes.push_back(change);
  }
  return changes;
}

std::string read_scenario_text(const std::string& path) {
  std::FILE* file = open_file(path, "rb");
  if (file == nullptr)
    throw CompileError("impossibile aprire " + quoted(path) + ": " + describe_errno(errno), kNoLine);
  // In blocks, until past the limit: a device that never ends (/dev/zero) stops there.
  constexpr std::size_t kBlock = 64 * 1024;
  std::string text;
  while (text.size() <= kLargestScenario) {
    const std::size_t held = text.size();
    text.resize(held + kBlock);
    const std::size_t got = std::fread(text.data() + held, 1, kBlock, file);
    text.resize(held + got);
    if (got < kBlock) break;
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed)
    throw CompileError("impossibile leggere " + quoted(path) + ": " + describe_errno(error), kNoLine);
  if (text.size() > kLargestScenario)
    throw CompileError("lo scenario " + quoted(path) + " è troppo grande: al massimo " +
                           std::to_string(kLargestScenario / (1024 * 1024)) + " MiB",
                       kNoLine);
  return text;
}

std::vector<InputChange> read_scenario(const std::string& path) {
  return parse_scenario(read_scenario_text(path), path);
}

std::pair<std::uint8_t, std::uint8_t> parse_port_setting(std::string_view text) {
  const std::size_t equals = text.find('=');
  std::uint8_t port = 0;
  std::uint8_t value = 0;
  if (equals == std::string_view::npos || !parse_byte(text.substr(0, equals), port) ||
      !parse_byte(text.substr(equals + 1), value))
    throw CompileError("valore di ingresso non valido: " + quoted(text) +
                           " (si scrive PORTA=VALORE, numeri da 0 a 255, per esempio 2=0b00000001)",
                       kNoLine);
  return {port, value};
}

void InputPorts::set_constant(std::uint8_t port, std::uint8_t value) {
  ports_[port].set = true;
  ports_[port].constant = value;
}

void InputPorts::add(const std::vector<InputChange>& changes) {
  for (const InputChange& change : changes) {
    ports_[change.port].set = true;
    ports_[change.port].changes.push_back(change);
  }
}

void InputPorts::prepare(std::uint64_t clock_hz) {
  for (Port& p : ports_) {
    std::stable_sort(p.changes.begin(), p.changes.end(), [](const InputChange& a, const InputChange& b) {
      return a.nanoseconds < b.nanoseconds;
    });
    p.start = p.constant;
    p.steps.clear();
    for (const InputChange& change : p.changes) {
      const std::uint64_t tstate = tstate_at(change.nanoseconds, clock_hz);
      if (tstate == 0) {
        p.start = change.value;
      } else if (!p.steps.empty() && p.steps.back().tstate == tstate) {
        p.steps.back().value = change.value;
      } else {
        p.steps.push_back({tstate, change.value});
      }
    }
    p.next = 0;
    p.value = p.start;
  }
}

}  // namespace basz80::board
