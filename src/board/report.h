// What the user reads of a run: one line per OUT, CSV rows, faults as they happen.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "board/board.h"

namespace basz80::board {

/// How the eight bits are drawn: ● and ○, or 1 and 0 where UTF-8 or colour is not wanted.
enum class LedStyle { lights, digits };
/// digits when NO_COLOR is set or the locale (LC_ALL, LC_CTYPE, LANG, the first one set)
/// does not name UTF-8; otherwise lights.
LedStyle led_style_from_environment();

/// "   0.004 s  porta   1  valore   5  05h  00000101  ○○○○○●○●": the time rounded down to
/// the millisecond, the port, the value in decimal, hexadecimal and binary, the LEDs (bit 7
/// on the left). No line end.
std::string format_output_line(const PortEvent& event, std::uint64_t clock_hz, LedStyle style);
/// The eight LEDs of `value`, bit 7 first.
std::string format_leds(std::uint8_t value, LedStyle style);

/// The CSV header, "tstates,seconds,port,value".
inline constexpr const char* kCsvHeader = "tstates,seconds,port,value";
/// "4000,0.001000000,1,5": the seconds exact to the nanosecond (rounded down).
std::string format_csv_line(const PortEvent& event, std::uint64_t clock_hz);

/// A stream whose every write is checked. After the first failure nothing more is written,
/// and the errno of that failure is kept for the message.
class CheckedStream {
 public:
  explicit CheckedStream(std::FILE* file) : file_(file) {}
  /// `text` as it stands.
  void write(std::string_view text);
  /// `text` and a line end.
  void line(std::string_view text);
  /// Hands what the stream holds to the system, checked like a write.
  void flush();
  /// The errno of the first write that failed; 0 while every one went through.
  int error() const { return error_; }

 private:
  void check(bool written);

  std::FILE* file_;
  int error_ = 0;
};

/// Passes on only the OUTs that change their port's value (the first OUT to a port always
/// does); everything else goes through.
class ChangesOnly : public BoardListener {
 public:
  explicit ChangesOnly(BoardListener& next) : next_(next) {}
  void output(const PortEvent& event) override;
  void input(const PortEvent& event) override { next_.input(event); }
  void fault(const Fault& fault) override { next_.fault(fault); }
  void tick(std::uint64_t tstate) override { next_.tick(tstate); }
  bool write_failed() const override { return next_.write_failed(); }

 private:
  BoardListener& next_;
  std::array<int, 256> last_;  // -1 before the first OUT
  bool started_ = false;
};

/// Prints each OUT as format_output_line, one line each, as it happens.
class PrintOutputs : public BoardListener {
 public:
  PrintOutputs(CheckedStream& out, std::uint64_t clock_hz, LedStyle style)
      : out_(out), clock_hz_(clock_hz), style_(style) {}
  void output(const PortEvent& event) override;
  bool write_failed() const override { return out_.error() != 0; }

 private:
  CheckedStream& out_;
  std::uint64_t clock_hz_;
  LedStyle style_;
};

/// Prints the CSV header at once, then one row per OUT.
class PrintCsv : public BoardListener {
 public:
  PrintCsv(CheckedStream& out, std::uint64_t clock_hz);
  void output(const PortEvent& event) override;
  bool write_failed() const override { return out_.error() != 0; }

 private:
  CheckedStream& out_;
  std::uint64_t clock_hz_;
};

/// Hands each fault and warning to `sink` as a message record, as it happens.
class ReportFaults : public BoardListener {
 public:
  explicit ReportFaults(DiagnosticSink& sink) : sink_(sink) {}
  void output(const PortEvent&) override {}
  void fault(const Fault& fault) override { sink_.report(fault_diagnostic(fault)); }

 private:
  DiagnosticSink& sink_;
};

}  // namespace basz80::board
