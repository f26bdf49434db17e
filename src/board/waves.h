// Waveforms of a run: a value change dump for GTKWave and an SVG timing chart.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/inputs.h"

namespace basz80::board {

/// Keeps what the waveforms need: each OUT that changes its port's value (the first OUT
/// to a port always does), and which input ports the program read.
class WaveRecorder : public BoardListener {
 public:
  WaveRecorder() { last_.fill(-1); }
  void output(const PortEvent& event) override {
    if (last_[event.port] == event.value) return;
    last_[event.port] = event.value;
    changes_.push_back(event);
  }
  void input(const PortEvent& event) override { read_.set(event.port); }

  const std::vector<PortEvent>& changes() const { return changes_; }
  bool was_read(std::uint8_t port) const { return read_.test(port); }

 private:
  std::array<int, 256> last_;
  std::vector<PortEvent> changes_;
  std::bitset<256> read_;
};

/// What a chart shows: the recorded outputs, the input ports (read by the program or given
/// a value, after InputPorts::prepare) up to `end_tstate`.
struct WaveSource {
  const WaveRecorder& outputs;
  const InputPorts& inputs;
  std::uint64_t clock_hz = 0;
  std::uint64_t end_tstate = 0;
};

/// The VCD text: timescale 1 ns; per output port an 8-bit signal "uscita_N" and 1-bit
/// signals "uscita_N_bitB"; per input port an 8-bit signal "ingresso_N".
std::string vcd_text(const WaveSource& source);
/// The SVG text: one row per output-port bit that ever changed, one step row per input port,
/// a time axis in milliseconds.
std::string svg_text(const WaveSource& source);

}  // namespace basz80::board
