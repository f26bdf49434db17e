// A 6850 ACIA on the board's I/O bus, as the RC2014 Serial I/O module wires it: the
// control register (written) and the status register (read) at one port, the transmit
// (written) and receive (read) data registers at the other. The line is 8N1: a byte takes
// ten bit times, at the profile's baud rate and the board's clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"

namespace basz80::board {

/// A byte on the serial line and the T-state its stop bit ends.
struct SerialByte {
  std::uint64_t tstate = 0;
  std::uint8_t value = 0;
  bool operator==(const SerialByte&) const = default;
};

class Acia : public PortDevice {
 public:
  /// Status register bits.
  static constexpr std::uint8_t kReceiveFull = 0x01;
  static constexpr std::uint8_t kTransmitEmpty = 0x02;
  static constexpr std::uint8_t kOverrun = 0x20;

  Acia(std::uint8_t control_port, std::uint8_t data_port, std::uint32_t baud, std::uint64_t clock_hz);

  /// T-states one byte takes on the line: ten bit times, rounded up.
  std::uint64_t byte_tstates() const { return byte_tstates_; }

  /// Text that arrives on the receive line from `tstate` on, byte after byte, each after the
  /// one before has ended (also one of an earlier call). Calls come in time order. Returns
  /// the bytes with the T-states their stop bits end.
  std::vector<SerialByte> arrive(std::uint64_t tstate, const std::vector<std::uint8_t>& bytes);
  /// Told of each byte the program sends, with the T-state its stop bit will end.
  void on_sent(std::function<void(const SerialByte&)> listener) { on_sent_ = std::move(listener); }
  /// Brings the chip to `tstate` (the end of a run): a byte still held goes out.
  void advance_to(std::uint64_t tstate) { advance(tstate); }
  /// Every byte sent so far.
  const std::vector<SerialByte>& sent() const { return sent_; }
  /// Bytes lost because the program had not read the one before.
  std::uint64_t overruns() const { return overruns_; }

  bool decodes(std::uint8_t port) const override { return port == control_port_ || port == data_port_; }
  std::uint8_t read(std::uint8_t port, std::uint64_t tstate) override;
  void write(std::uint8_t port, std::uint8_t value, std::uint64_t tstate) override;

 private:
  void advance(std::uint64_t tstate);
  void shift_out(std::uint8_t value, std::uint64_t start);

  std::uint8_t control_port_;
  std::uint8_t data_port_;
  std::uint64_t byte_tstates_;
  // Transmit: the byte waiting in the data register while the shift register is busy.
  std::optional<std::uint8_t> holding_;
  std::uint64_t shifting_until_ = 0;
  std::vector<SerialByte> sent_;
  std::function<void(const SerialByte&)> on_sent_;
  // Receive: bytes on their way, the data register and its flags.
  std::deque<SerialByte> incoming_;
  std::uint64_t line_free_at_ = 0;
  std::uint8_t received_ = 0;
  bool full_ = false;
  bool overrun_ = false;
  std::uint64_t overruns_ = 0;
};

/// What the program sends, as lines of text: "    0.001 s  seriale  \"CIAO\"", the time the
/// line's first byte ended rounded down to the millisecond, control bytes escaped. A line
/// ends at LF (a CR before it is dropped); finish() hands on the rest.
class SerialLines {
 public:
  SerialLines(std::uint64_t clock_hz, std::function<void(const std::string&)> sink)
      : clock_hz_(clock_hz), sink_(std::move(sink)) {}
  void add(const SerialByte& byte);
  void finish();

 private:
  std::uint64_t clock_hz_;
  std::function<void(const std::string&)> sink_;
  std::string pending_;
  std::uint64_t first_tstate_ = 0;
};

}  // namespace basz80::board
