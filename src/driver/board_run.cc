#include "driver/board_run.h"

#include <cstdio>
#include <optional>
#include <span>

#include "board/acia.h"
#include "board/board.h"
#include "board/clock.h"
#include "board/inputs.h"
#include "board/panel.h"
#include "board/report.h"
#include "board/serial_input.h"
#include "board/waves.h"
#include "driver/messages.h"
#include "driver/platform.h"
#include "text/failure.h"
#include "text/interrupts.h"
#include "text/output_file.h"

namespace basz80 {

namespace {

// Hands what `stream` holds to the system; a write that failed, then or before, ends the
// run with the message naming `name`.
void check_written(board::CheckedStream& stream, const char* name) {
  stream.flush();
  if (stream.error() != 0)
    throw CompileError(std::string("errore di scrittura su ") + name + ": " + describe_errno(stream.error()),
                       kNoLine);
}

// Passes everything on but the OUTs to a device's ports, which the device shows its own way.
class WithoutDevicePorts : public board::BoardListener {
 public:
  WithoutDevicePorts(board::BoardListener& next, const board::PortDevice& device)
      : next_(next), device_(device) {}
  void output(const board::PortEvent& event) override {
    if (!device_.decodes(event.port)) next_.output(event);
  }
  void input(const board::PortEvent& event) override { next_.input(event); }
  void fault(const board::Fault& fault) override { next_.fault(fault); }
  void tick(std::uint64_t tstate) override { next_.tick(tstate); }
  bool write_failed() const override { return next_.write_failed(); }

 private:
  board::BoardListener& next_;
  const board::PortDevice& device_;
};

// With --realtime, what is typed arrives on the board's serial line as it is typed.
class KeyboardToSerial : public board::BoardListener {
 public:
  explicit KeyboardToSerial(board::Acia& acia) : acia_(acia) {}
  void output(const board::PortEvent&) override {}
  void tick(std::uint64_t tstate) override {
    const std::string keys = keys_.typed();
    if (!keys.empty()) acia_.arrive(tstate, std::vector<std::uint8_t>(keys.begin(), keys.end()));
  }

 private:
  board::Acia& acia_;
  KeyboardKeys keys_;
};

}  // namespace

board::BoardConfig board_config(const ToolchainOptions& options) {
  board::BoardConfig config;
  config.clock_mhz = options.clock_mhz;
  config.time_limit_seconds = options.time_seconds;
  if (const auto entry = options.profile().monitor_entry)
    config.monitor_entry = static_cast<std::uint16_t>(*entry);
  return config;
}

void feed_inputs(board::Board& board, const ToolchainOptions& options) {
  for (const std::string& setting : options.port_values) {
    const auto [port, value] = board::parse_port_setting(setting);
    board.inputs().set_constant(port, value);
  }
  if (!options.scenario.empty()) board.inputs().add(board::read_scenario(options.scenario));
}

int run_board(const ToolchainOptions& options, const AssembledProgram& program, MessagePrinter& printer) {
  if (options.realtime && !is_terminal(stdout))
    throw CompileError(
        "--realtime ridisegna i LED sul terminale: l'uscita non è un terminale (usare --run senza "
        "--realtime, o --csv)");
  board::BoardConfig config = board_config(options);
  config.keep_going = options.keep_going;
  config.realtime = options.realtime;
  // Ctrl-C, SIGTERM and SIGHUP stop the run at the next slice, with its summary line.
  const DeferredInterrupts deferred;
  config.stop = pending_interrupt_flag();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(program.image.data());
  board::Board board(program.map, std::span<const std::uint8_t>(bytes, program.image.size()), config);
  feed_inputs(board, options);

  const board::LedStyle style = board::led_style_from_environment();
  board::CheckedStream out(stdout);
  board::PrintOutputs lines(out, board.clock_hz(), style);
  std::optional<board::PrintCsv> csv;
  std::optional<board::LedPanel> panel;
  board::BoardListener* shown = &lines;
  if (options.csv) {
    csv.emplace(out, board.clock_hz());
    shown = &*csv;
  } else if (options.realtime) {
    panel.emplace(out, style, board.clock_hz());
    shown = &*panel;
    printer.divert([&panel](const std::string& line) { panel->note(line); });
  }
  // The board's serial chip: what the program sends is shown as text, what it receives
  // comes from the serial scenario.
  std::optional<board::Acia> acia;
  std::optional<board::SerialLines> serial_lines;
  std::optional<WithoutDevicePorts> without_serial;
  if (const auto& chip = options.profile().serial_chip) {
    acia.emplace(chip->control_port, chip->data_port, options.profile().line.baud, board.clock_hz());
    board.add_device(*acia);
    // The waveforms show each received byte on the data port from the moment it is there.
    std::vector<board::InputChange> received;
    if (!options.serial.empty())
      for (const board::SerialText& text : board::read_serial_scenario(options.serial))
        for (const board::SerialByte& byte :
             acia->arrive(board::tstate_at(text.nanoseconds, board.clock_hz()), text.bytes))
          received.push_back({board::time_of(byte.tstate, board.clock_hz(), board::kNanosecondsPerSecond),
                              chip->data_port, byte.value});
    board.inputs().add(received);
    if (!options.csv) {
      serial_lines.emplace(board.clock_hz(), [&out, &panel](const std::string& line) {
        if (panel)
          panel->note(line);
        else
          out.line(line);
      });
      acia->on_sent([&serial_lines](const board::SerialByte& byte) { serial_lines->add(byte); });
      without_serial.emplace(*shown, *acia);
      shown = &*without_serial;
    }
  }
  std::optional<KeyboardToSerial> keyboard;
  if (acia && options.realtime) {
    keyboard.emplace(*acia);
    board.add_listener(*keyboard);
  }
  board::ChangesOnly changes(*shown);
  board.add_listener(options.changes ? static_cast<board::BoardListener&>(changes) : *shown);
  board::ReportFaults faults(printer);
  board.add_listener(faults);
  board::WaveRecorder waves({!options.vcd.empty(), !options.svg.empty()});
  if (!options.vcd.empty() || !options.svg.empty()) board.add_listener(waves);

  const board::RunResult result = board.run();
  if (acia) acia->advance_to(result.tstates);
  if (serial_lines) serial_lines->finish();
  printer.divert({});
  if (panel) panel->finish();
  // A run whose lines were lost leaves the waveforms of an older run as they were.
  check_written(out, "standard output");
  if (waves.write_failed()) throw CompileError(waves.failure(), kNoLine);

  const board::WaveSource source{waves, board.inputs(), result.clock_hz, result.tstates};
  if (!options.vcd.empty()) board::write_vcd(options.vcd, source);
  if (!options.svg.empty()) board::write_svg(options.svg, source);
  board::CheckedStream errors(stderr);
  board::CheckedStream& summary = options.csv ? errors : out;
  std::string summary_text = board::format_summary(result);
  // A board named on the command line: the summary says which, at what clock.
  if (options.board != nullptr)
    summary_text +=
        " (scheda " + std::string(options.board->name) + " a " + profiles::clock_text(result.clock_hz) + ")";
  summary.line(summary_text);
  check_written(summary, options.csv ? "standard error" : "standard output");
  // Stopped by a signal: the status the shell gives a program it ends, 130 for Ctrl-C.
  if (result.reason == board::StopReason::interrupted) return 128 + pending_interrupt();
  // --keep-going reports the faults and keeps the status of a run that ends well.
  return result.has_errors() && !options.keep_going ? 1 : 0;
}

}  // namespace basz80
