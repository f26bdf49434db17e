// The LED rows of a realtime run, redrawn in place on a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "board/report.h"

namespace basz80::board {

/// One row per output port, "porta   1  ○○○○○○○●  (1)", redrawn with ANSI cursor movement at
/// most every 20 ms of simulated time while values change. Message lines go above the rows
/// (note).
/// For a terminal only: the driver checks that `out` is one.
class LedPanel : public BoardListener {
 public:
  LedPanel(CheckedStream& out, LedStyle style, std::uint64_t clock_hz)
      : out_(out), style_(style), clock_hz_(clock_hz) {
    values_.fill(-1);
  }
  void output(const PortEvent& event) override;
  void tick(std::uint64_t tstate) override;
  bool write_failed() const override { return out_.error() != 0; }
  /// Prints `line` above the rows and redraws them.
  void note(const std::string& line);
  /// Draws the last values; call once the run is over.
  void finish() { draw(); }

 private:
  void draw();

  CheckedStream& out_;
  LedStyle style_;
  std::uint64_t clock_hz_;
  std::array<int, 256> values_;  // -1 for a port never written
  int rows_ = 0;                 // rows on the screen below the cursor's line
  bool dirty_ = false;
  std::uint64_t drawn_at_ = 0;
};

}  // namespace basz80::board
