// Waveforms of a run: a value change dump for GTKWave and an SVG timing chart, kept in
// memory that does not grow with the run's length.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/inputs.h"

namespace basz80::board {

/// What a WaveRecorder keeps: every change, for a VCD; the chart's marks, for an SVG.
struct WaveKinds {
  bool vcd = true;
  bool svg = true;
};

/// Keeps what the waveforms need of each OUT that changes its port's value (the first OUT to
/// a port always does), and which input ports the program read. The changes go to an
/// anonymous temporary file for the VCD once they pass a few thousand, and into the chart's
/// marks, merged to the chart's resolution, so memory stays bounded however long the run.
class WaveRecorder : public BoardListener {
 public:
  /// Changes of one port merged into one point of the chart.
  struct Mark {
    std::uint64_t tstate = 0;     ///< of the first change
    std::uint8_t first = 0;       ///< the port's value after the first change
    std::uint8_t last = 0;        ///< after the last change
    std::uint8_t toggled = 0;     ///< bits that changed from the first change to the last
    std::uint8_t toggled_2x = 0;  ///< bits that changed at least twice in that time
  };
  /// Most marks a port keeps: past this, its cells double in width and merge in pairs.
  static constexpr std::size_t kMaxMarks = 4096;

  explicit WaveRecorder(WaveKinds kinds = {});
  ~WaveRecorder() override;
  WaveRecorder(const WaveRecorder&) = delete;
  WaveRecorder& operator=(const WaveRecorder&) = delete;

  void output(const PortEvent& event) override;
  void input(const PortEvent& event) override { read_.set(event.port); }
  /// True once a change could not be kept: the temporary file could not be created or
  /// written, or memory ran out.
  bool write_failed() const override { return trouble_ != Trouble::none; }
  /// What went wrong, as the message says it ("errore di scrittura sul file temporaneo
  /// delle forme d'onda: disco pieno"); empty when nothing did.
  std::string failure() const;

  bool was_read(std::uint8_t port) const { return read_.test(port); }
  /// True for a port the program wrote to.
  bool was_written(std::uint8_t port) const { return last_[port] >= 0; }
  /// The bits of the port that took both values.
  std::uint8_t changing_bits(std::uint8_t port) const { return ports_[port].changing; }

  /// After the run: calls `visit` with each change kept for the VCD, in time order, until it returns
  /// false. Throws CompileError (no line) when the temporary file cannot be read back.
  void each_change(const std::function<bool(const PortEvent&)>& visit) const;

  /// The port's marks in time order: the changes in one cell of mark_width() T-states,
  /// cells counted from T-state 0, share a mark. The width starts at 1 and doubles only
  /// while it stays under half a pixel of any chart that ends at or after the last change.
  const std::vector<Mark>& marks(std::uint8_t port) const { return ports_[port].marks; }
  std::uint64_t mark_width(std::uint8_t port) const { return ports_[port].width; }

 private:
  enum class Trouble { none, create, write, memory };
  struct Port {
    std::vector<Mark> marks;
    std::uint64_t width = 1;
    std::uint8_t first = 0;
    std::uint8_t changing = 0;
  };
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  void keep_for_vcd(const PortEvent& event);
  void keep_for_svg(Port& port, const PortEvent& event);
  void spill();

  WaveKinds kinds_;
  std::array<int, 256> last_;  // -1 before the port's first OUT
  std::bitset<256> read_;
  std::array<Port, 256> ports_;
  std::vector<unsigned char> pending_;  // changes not yet in the file, kRecord bytes each
  std::unique_ptr<std::FILE, CloseFile> spilled_;
  std::uint64_t spilled_records_ = 0;
  Trouble trouble_ = Trouble::none;
  int error_ = 0;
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
/// a time axis in milliseconds. The changes of a port that fall within one pixel are drawn
/// as one: a step, or a vertical bar over both levels where the bit went and came back.
std::string svg_text(const WaveSource& source);

/// vcd_text and svg_text written as the whole of `target` (through OutputFile), a piece at
/// a time. Throws CompileError (no line) when the file cannot be written.
void write_vcd(const std::string& target, const WaveSource& source);
void write_svg(const std::string& target, const WaveSource& source);

}  // namespace basz80::board
