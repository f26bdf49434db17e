#include "board/report.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "board/clock.h"
#include "text/console_write.h"

namespace basz80::board {

LedStyle led_style_from_environment() {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && *no_color != '\0') return LedStyle::digits;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos
               ? LedStyle::lights
               : LedStyle::digits;
  }
  return LedStyle::digits;
}

std::string format_leds(std::uint8_t value, LedStyle style) {
  std::string out;
  for (int bit = 7; bit >= 0; --bit) {
    const bool on = ((value >> bit) & 1U) != 0;
    if (style == LedStyle::lights) {
      out += on ? "\u25CF" : "\u25CB";
    } else {
      out += on ? '1' : '0';
    }
  }
  return out;
}

std::string format_output_line(const PortEvent& event, std::uint64_t clock_hz, LedStyle style) {
  const std::uint64_t ms = time_of(event.tstate, clock_hz, 1000);
  char text[96];
  std::snprintf(text, sizeof text, "%5llu.%03llu s  porta %3u  valore %3u  %02Xh  %s  ",
                static_cast<unsigned long long>(ms / 1000), static_cast<unsigned long long>(ms % 1000),
                static_cast<unsigned>(event.port), static_cast<unsigned>(event.value),
                static_cast<unsigned>(event.value), format_leds(event.value, LedStyle::digits).c_str());
  return text + format_leds(event.value, style);
}

std::string format_csv_line(const PortEvent& event, std::uint64_t clock_hz) {
  const std::uint64_t ns = time_of(event.tstate, clock_hz, kNanosecondsPerSecond);
  char text[96];
  std::snprintf(text, sizeof text, "%llu,%llu.%09llu,%u,%u", static_cast<unsigned long long>(event.tstate),
                static_cast<unsigned long long>(ns / kNanosecondsPerSecond),
                static_cast<unsigned long long>(ns % kNanosecondsPerSecond),
                static_cast<unsigned>(event.port), static_cast<unsigned>(event.value));
  return text;
}

void ChangesOnly::output(const PortEvent& event) {
  if (!started_) {
    last_.fill(-1);
    started_ = true;
  }
  if (last_[event.port] == event.value) return;
  last_[event.port] = event.value;
  next_.output(event);
}

void CheckedStream::check(bool written) {
  if (!written || std::ferror(file_) != 0) error_ = errno != 0 ? errno : EIO;
}

void CheckedStream::write(std::string_view text) {
  if (error_ != 0) return;
  errno = 0;
  check(write_text(file_, text));
}

void CheckedStream::line(std::string_view text) {
  write(text);
  write("\n");
}

void CheckedStream::flush() {
  if (error_ != 0) return;
  errno = 0;
  check(std::fflush(file_) == 0);
}

void PrintOutputs::output(const PortEvent& event) { out_.line(format_output_line(event, clock_hz_, style_)); }

PrintCsv::PrintCsv(CheckedStream& out, std::uint64_t clock_hz) : out_(out), clock_hz_(clock_hz) {
  out_.line(kCsvHeader);
}

void PrintCsv::output(const PortEvent& event) { out_.line(format_csv_line(event, clock_hz_)); }

}  // namespace basz80::board
