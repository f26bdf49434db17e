#include "upload/upload.h"

#include <algorithm>
#include <cstdio>

#include "text/failure.h"
#include "text/interrupts.h"

namespace basz80::upload {

namespace {

using Clock = std::chrono::steady_clock;

// An answer in quotes, without the line ends around it, cut to 60 bytes; a monitor speaks
// ASCII, so every other byte (noise at a wrong speed) is written as \xhh.
std::string shown(std::string_view text) {
  const std::size_t begin = text.find_first_not_of("\r\n ");
  if (begin == std::string_view::npos) return "\"\"";
  text = text.substr(begin, text.find_last_not_of("\r\n ") - begin + 1);
  const bool cut = text.size() > 60;
  std::string result = "\"";
  for (const char c : text.substr(0, 60)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      result += "\\r";
    } else if (c == '\n') {
      result += "\\n";
    } else if (byte >= 0x20 && byte < 0x7F) {
      result += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      result += hex;
    }
  }
  return result + (cut ? "...\"" : "\"");
}

std::string seconds_text(std::chrono::milliseconds time) {
  char text[32];
  if (time.count() % 1000 == 0)
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(time.count() / 1000));
  else
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(time.count()) / 1000.0);
  return text;
}

bool blank(std::string_view text) { return text.find_first_not_of("\r\n ") == std::string_view::npos; }

// What the monitor has said so far, read as it comes.
class Answers {
 public:
  explicit Answers(SerialPort& port) : port_(port) {}
  // Reads until `wanted` has arrived or `timeout` has passed; true when it has.
  bool wait_for(std::string_view wanted, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (text_.find(wanted) == std::string::npos) {
      throw_if_interrupted();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      text_ += port_.read(left);
    }
    return true;
  }
  // Whatever arrives within `time`.
  void collect(std::chrono::milliseconds time) {
    const auto deadline = Clock::now() + time;
    for (;;) {
      throw_if_interrupted();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return;
      text_ += port_.read(left);
    }
  }
  void clear() { text_.clear(); }
  // Takes what has arrived up to the end of `wanted` (all of it when absent).
  std::string take_through(std::string_view wanted) {
    const std::size_t at = text_.find(wanted);
    const std::size_t end = at == std::string::npos ? text_.size() : at + wanted.size();
    std::string taken = text_.substr(0, end);
    text_.erase(0, end);
    return taken;
  }
  const std::string& text() const { return text_; }

 private:
  SerialPort& port_;
  std::string text_;
};

std::string hex4(std::uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFFU));
  return text;
}

}  // namespace

std::vector<std::string> hex_records(std::string_view hex) {
  std::vector<std::string> records;
  while (!hex.empty()) {
    const std::size_t end = hex.find_first_of("\r\n");
    const std::string_view line = hex.substr(0, end);
    if (!line.empty()) records.emplace_back(line);
    if (end == std::string_view::npos) break;
    hex.remove_prefix(end + 1);
  }
  return records;
}

std::string upload_program(SerialPort& port, const std::string& port_name, const Monitor& monitor,
                           std::string_view hex, std::uint32_t start, const AnswerTimes& times,
                           const std::function<void(std::size_t, std::size_t)>& progress) {
  const std::vector<std::string> records = hex_records(hex);
  const std::string quiet = "la scheda su \"" + port_name + "\" non risponde da " +
                            seconds_text(times.answer) + ": è accesa? " + monitor.waiting_hint +
                            "? la velocità della linea è quella della scheda?";
  Answers answers(port);
  const auto unexpected = [&](const std::string& when, const std::string& expected) {
    return CompileError("risposta inattesa di " + monitor.name + " " + when + ": " + shown(answers.text()) +
                            " invece di " + shown(expected) +
                            "; la velocità della linea è quella della scheda?",
                        kNoLine);
  };

  // The monitor answers a bare line end with its prompt.
  if (!monitor.prompt.empty()) {
    port.write("\r");
    if (!answers.wait_for(monitor.prompt, times.answer)) {
      if (blank(answers.text())) throw CompileError(quiet, kNoLine);
      throw unexpected("a un a capo", monitor.prompt);
    }
    answers.collect(times.settle);
    answers.clear();
  }

  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string& record = records[i];
    const bool last = i + 1 == records.size();
    port.write(record + "\r\n");
    const std::string where = "il record " + std::to_string(i + 1) + " di " + std::to_string(records.size()) +
                              " (" + shown(record) + ")";
    if (monitor.echoes_records) {
      if (!answers.wait_for(record, times.answer)) {
        if (blank(answers.text())) throw CompileError(quiet, kNoLine);
        throw CompileError(monitor.name + " ha rifiutato " + where + ": ha risposto " + shown(answers.text()),
                           kNoLine);
      }
      const std::string echo = answers.take_through(record);
      if (!blank(echo.substr(0, echo.size() - record.size())))
        throw CompileError(monitor.name + " ha rifiutato " + where + ": ha risposto " + shown(echo), kNoLine);
    }
    if (!last) {
      // Past the echo the monitor says nothing while it takes a record: anything it says
      // in the pause is a complaint about this one.
      answers.collect(std::max(monitor.line_pause, times.settle));
      if (!blank(answers.text()))
        throw CompileError(monitor.name + " ha rifiutato " + where + ": ha risposto " + shown(answers.text()),
                           kNoLine);
      answers.clear();
    }
    if (progress) progress(i + 1, records.size());
  }

  // After the end record the monitor says the program is loaded.
  if (!answers.wait_for(monitor.loaded, times.answer)) {
    if (blank(answers.text())) throw CompileError(quiet, kNoLine);
    throw unexpected("dopo l'ultimo record", monitor.loaded);
  }
  const std::string before = answers.take_through(monitor.loaded);
  if (!blank(before.substr(0, before.size() - monitor.loaded.size())))
    throw CompileError(
        monitor.name + " ha risposto " + shown(before) + " al file HEX: un record è stato rifiutato",
        kNoLine);
  if (monitor.start_command) port.write("g " + hex4(start) + "\r");
  return answers.take_through(answers.text());
}

}  // namespace basz80::upload
