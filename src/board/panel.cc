#include "board/panel.h"

#include <cstdio>

namespace basz80::board {

namespace {

// The cursor up by `rows` lines.
std::string rows_up(int rows) { return "\x1b[" + std::to_string(rows) + "A"; }

}  // namespace

void LedPanel::output(const PortEvent& event) {
  if (values_[event.port] == event.value) return;
  values_[event.port] = event.value;
  dirty_ = true;
}

void LedPanel::tick(std::uint64_t tstate) {
  // 20 ms: fifty redraws a second at real speed, as much as the eye follows.
  if (!dirty_ || tstate - drawn_at_ < clock_hz_ / 50) return;
  drawn_at_ = tstate;
  draw();
}

void LedPanel::note(const std::string& line) {
  if (rows_ > 0) out_.write(rows_up(rows_));
  out_.write("\r\x1b[2K");
  out_.line(line);
  rows_ = 0;
  draw();
}

void LedPanel::draw() {
  dirty_ = false;
  if (rows_ > 0) out_.write(rows_up(rows_));
  rows_ = 0;
  for (int port = 0; port < 256; ++port) {
    if (values_[port] < 0) continue;
    const auto value = static_cast<std::uint8_t>(values_[port]);
    char row[24];
    std::snprintf(row, sizeof row, "\r\x1b[2Kporta %3d  ", port);
    out_.write(row);
    out_.line(format_leds(value, style_) + "  (" + std::to_string(values_[port]) + ")");
    ++rows_;
  }
  out_.flush();
}

}  // namespace basz80::board
