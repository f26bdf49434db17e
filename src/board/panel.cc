#include "board/panel.h"

namespace basz80::board {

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
  if (rows_ > 0) std::fprintf(out_, "\x1b[%dA", rows_);
  std::fprintf(out_, "\r\x1b[2K%s\n", line.c_str());
  rows_ = 0;
  draw();
}

void LedPanel::draw() {
  dirty_ = false;
  if (rows_ > 0) std::fprintf(out_, "\x1b[%dA", rows_);
  rows_ = 0;
  for (int port = 0; port < 256; ++port) {
    if (values_[port] < 0) continue;
    const auto value = static_cast<std::uint8_t>(values_[port]);
    std::fprintf(out_, "\r\x1b[2Kporta %3d  %s  (%d)\n", port, format_leds(value, style_).c_str(),
                 values_[port]);
    ++rows_;
  }
  std::fflush(out_);
}

}  // namespace basz80::board
