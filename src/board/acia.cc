#include "board/acia.h"

#include <algorithm>
#include <cstdio>

#include "board/clock.h"
#include "board/shown.h"
#include "text/diagnostic.h"

namespace basz80::board {

namespace {

constexpr std::uint8_t kMasterReset = 0x03;  // control bits 1-0 both set

}  // namespace

Acia::Acia(std::uint8_t control_port, std::uint8_t data_port, std::uint32_t baud, std::uint64_t clock_hz)
    : control_port_(control_port),
      data_port_(data_port),
      byte_tstates_((10 * clock_hz + baud - 1) / std::max<std::uint32_t>(baud, 1)) {}

std::vector<SerialByte> Acia::arrive(std::uint64_t tstate, const std::vector<std::uint8_t>& bytes) {
  std::vector<SerialByte> arriving;
  std::uint64_t start = std::max(tstate, line_free_at_);
  for (const std::uint8_t value : bytes) {
    start += byte_tstates_;
    arriving.push_back({start, value});
    incoming_.push_back(arriving.back());
  }
  line_free_at_ = start;
  return arriving;
}

void Acia::shift_out(std::uint8_t value, std::uint64_t start) {
  shifting_until_ = start + byte_tstates_;
  const SerialByte sent{shifting_until_, value};
  sent_.push_back(sent);
  if (on_sent_) on_sent_(sent);
}

// Brings the registers to `tstate`: the held byte moves into a free shift register, and
// every byte whose stop bit has ended lands in the receive register.
void Acia::advance(std::uint64_t tstate) {
  if (holding_ && shifting_until_ <= tstate) {
    shift_out(*holding_, shifting_until_);
    holding_.reset();
  }
  while (!incoming_.empty() && incoming_.front().tstate <= tstate) {
    if (full_) {
      overrun_ = true;
      ++overruns_;
    } else {
      received_ = incoming_.front().value;
      full_ = true;
    }
    incoming_.pop_front();
  }
}

std::uint8_t Acia::read(std::uint8_t port, std::uint64_t tstate) {
  advance(tstate);
  if (port == control_port_) {
    std::uint8_t status = 0;
    if (full_) status |= kReceiveFull;
    if (!holding_) status |= kTransmitEmpty;
    if (overrun_) status |= kOverrun;
    return status;
  }
  full_ = false;
  overrun_ = false;
  return received_;
}

void Acia::write(std::uint8_t port, std::uint8_t value, std::uint64_t tstate) {
  advance(tstate);
  if (port == control_port_) {
    if ((value & kMasterReset) == kMasterReset) {
      holding_.reset();
      full_ = false;
      overrun_ = false;
    }
    return;
  }
  if (shifting_until_ <= tstate) {
    shift_out(value, tstate);
  } else {
    // A program that did not wait for the empty flag overwrites the byte waiting.
    holding_ = value;
  }
}

void SerialLines::add(const SerialByte& byte) {
  if (pending_.empty()) first_tstate_ = byte.tstate;
  if (byte.value != '\n') {
    pending_.push_back(static_cast<char>(byte.value));
    return;
  }
  if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
  const std::uint64_t ms = time_of(first_tstate_, clock_hz_, 1000);
  char time[48];
  std::snprintf(time, sizeof time, "%5llu.%03llu s  seriale  ", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  sink_(time + quoted(escape_control_bytes(pending_)));
  pending_.clear();
}

void SerialLines::finish() {
  if (!pending_.empty()) add({first_tstate_, '\n'});
}

}  // namespace basz80::board
